// UTF-8 stepping with the service's rules for bad input: every byte that does
// not start a well-formed sequence (overlong forms, surrogates, values above
// U+10FFFF, cut-off sequences) counts as one invalid code point of its own.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kandro::frame {

// The length of the well-formed sequence at the start of `s` (1 to 4), or 0
// when its first byte does not start one. `s` must not be empty.
size_t utf8SequenceLength(std::string_view s);

// The number of code points in `s`, each invalid byte counted as one.
size_t utf8CodePointCount(std::string_view s);

}  // namespace kandro::frame
