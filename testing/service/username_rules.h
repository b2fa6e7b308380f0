// The user-name rules the loopback service applies to registrations: the
// allowed characters and length, the reserved names and prefixes, and the
// blocked words (also behind look-alike digits, repeated letters and
// underscores).
//
// Thread safety: pure functions; safe from any thread.
#pragma once

#include <string>

namespace kandro::testing {

// Why `name` cannot be registered: "not_allowed" (length, characters,
// underscores at the ends, or a blocked word), "reserved", or "" when it may.
std::string usernameRefusal(const std::string& name);

}  // namespace kandro::testing
