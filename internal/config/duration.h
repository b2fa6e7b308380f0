// Duration texts: an optional sign followed by one or more decimal numbers,
// each with an optional fraction and a unit (ns, us, µs, ms, s, m, h), as in
// "300ms", "-1.5h" or "2h45m"; the text "0" alone (with or without a sign) is
// zero.
//
// Thread safety: pure functions.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace kandro::config {

// The duration a text denotes, or nothing when the text is not a valid
// duration or its value does not fit in signed 64-bit nanoseconds.
std::optional<std::chrono::nanoseconds> ParseDuration(std::string_view text);

}  // namespace kandro::config
