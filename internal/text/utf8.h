// Reading UTF-8 one scalar value at a time, shortest forms only.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <string_view>

namespace kandro::text {

// What decodeUtf8 answers for bytes that are not UTF-8.
inline constexpr char32_t kNotUtf8 = 0xFFFFFFFF;

// The scalar value that starts at `pos` of `s`, and its length in bytes in
// `len`. kNotUtf8 and a length of 1 for a byte that does not start a
// well-formed sequence: a stray continuation byte, a cut sequence, an
// overlong form, a surrogate or a value above U+10FFFF.
char32_t decodeUtf8(std::string_view s, size_t pos, size_t& len);

}  // namespace kandro::text
