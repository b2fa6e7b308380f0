// Canonical (NFC) forms of texts, for comparing texts the way a user reads
// them: two texts that differ only in how a character is composed (an accent
// as its own scalar or combined) are the same text.
//
// Thread safety: pure functions, safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace kandro::text {

// The canonically composed (NFC) form of a UTF-8 text; a text that is not
// valid UTF-8 comes back unchanged. Comparing two such forms byte by byte
// orders them scalar by scalar.
std::string canonicalForm(std::string_view utf8);

// Whether two texts are canonically equivalent.
bool canonicallyEqual(std::string_view a, std::string_view b);

}  // namespace kandro::text
