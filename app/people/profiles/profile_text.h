// The Unicode text rules of profiles, on ICU's character data: canonical
// equality of two texts, the phone-number character filter, the removal of
// invisible characters and cutting to a number of scalars.
//
// Texts are UTF-8. Bytes that are not valid UTF-8 are dropped by the
// filters; two texts of which one is not valid UTF-8 are equal only when
// their bytes are.
//
// Thread safety: pure functions, safe from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kandro::profile {

// Whether `a` and `b` are canonically equivalent (equal after NFC: a
// precomposed letter equals the letter followed by its combining mark).
bool canonicallyEqual(std::string_view a, std::string_view b);

// The phone-number filter of the profile form and of the draft clean-up: the
// user-perceived characters of `value` that are exactly one of "0"-"9", " ",
// "+", "-", "(", ")" or ".", in order, at most the first 32 of them. A digit
// carrying a combining mark and digits of other scripts are dropped.
std::string cleanPhone(std::string_view value);
// The same function under the name the form's phone rows use.
inline std::string filteredPhoneInput(std::string_view value) { return cleanPhone(value); }

// `text` without the scalars of the general categories Cc, Cf, Zl and Zp.
std::string stripControls(std::string_view text);
// The same, except that U+000A (line feed) always stays.
std::string stripControlsKeepingLineFeeds(std::string_view text);

// The first `n` Unicode scalars of `text` (all of it when it has fewer).
std::string prefixScalars(std::string_view text, std::size_t n);

// How many user-perceived characters of `text` begin with a scalar that has
// a numeric type (digits of any script, fractions and other numbers).
std::size_t numericCharacterCount(std::string_view text);

// `text` without leading and trailing white space and line breaks.
std::string trimmedWhitespace(std::string_view text);

}  // namespace kandro::profile
