// The e-mail addresses the loopback service accepts for a registration or a
// change of address: one "@" between a non-empty local part and a domain of
// dot-separated labels (letters, digits and "-", neither at either end of a
// label; a single label such as "localhost" is a host of this machine's
// world), no blank or control character anywhere, at most 254 characters.
// Anything else is answered "email_invalid".
//
// Thread safety: a pure function; safe from any thread.
#pragma once

#include <string_view>

namespace kandro::testing {

bool looksLikeEmailAddress(std::string_view address);

}  // namespace kandro::testing
