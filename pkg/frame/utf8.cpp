#include "pkg/frame/utf8.h"

namespace kandro::frame {

namespace {

bool isContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

}  // namespace

size_t utf8SequenceLength(std::string_view s) {
  const auto b0 = static_cast<uint8_t>(s[0]);
  if (b0 < 0x80) return 1;
  size_t need = 0;
  // The allowed range of the second byte narrows for E0, ED, F0 and F4 so that
  // overlong forms, surrogates and values above U+10FFFF are rejected.
  uint8_t lo = 0x80;
  uint8_t hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (s.size() < need) return 0;
  const auto b1 = static_cast<uint8_t>(s[1]);
  if (b1 < lo || b1 > hi) return 0;
  for (size_t i = 2; i < need; ++i) {
    if (!isContinuation(static_cast<uint8_t>(s[i]))) return 0;
  }
  return need;
}

size_t utf8CodePointCount(std::string_view s) {
  size_t count = 0;
  while (!s.empty()) {
    size_t n = utf8SequenceLength(s);
    s.remove_prefix(n == 0 ? 1 : n);
    ++count;
  }
  return count;
}

}  // namespace kandro::frame
