// Text that came from outside (a server's error message, a peer's name) on
// its way into an error, a callback or a log line: cut to a few KiB and with
// control characters escaped, so that it can neither flood the app nor forge
// a second log line.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace kandro::logger {

// At most this many bytes of outside text are carried on.
inline constexpr size_t kMaxOutsideText = 4096;

// The escaped form of the byte `c` when it is a control character (below
// U+0020, or DEL): \n, \r, \t or \xNN, written into `buf`; empty when `c` is
// kept as it is. Log lines and outside text escape control bytes the same way.
std::string_view controlEscape(unsigned char c, char (&buf)[5]);

// `text` with control characters (below U+0020, and DEL) escaped as \n, \r,
// \t or \xNN. When the escaped text would be longer than `limit` bytes it is
// cut at a character boundary and ends in "...[cut, N bytes]" with N the
// size of the whole original text.
std::string boundedOutsideText(std::string_view text, size_t limit = kMaxOutsideText);

}  // namespace kandro::logger
