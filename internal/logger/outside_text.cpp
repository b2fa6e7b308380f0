#include "internal/logger/outside_text.h"

#include <algorithm>

#include <fmt/format.h>

namespace kandro::logger {

namespace {

// The length of the UTF-8 sequence that starts with `lead` (1 for anything
// that is not a valid lead byte, so that invalid bytes go one at a time).
size_t sequenceLength(unsigned char lead) {
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  return 1;
}

}  // namespace

std::string_view controlEscape(unsigned char c, char (&buf)[5]) {
  switch (c) {
    case '\n':
      return "\\n";
    case '\r':
      return "\\r";
    case '\t':
      return "\\t";
    default:
      break;
  }
  if (c >= 0x20 && c != 0x7F) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  buf[0] = '\\';
  buf[1] = 'x';
  buf[2] = kHex[c >> 4];
  buf[3] = kHex[c & 0xF];
  buf[4] = '\0';
  return {buf, 4};
}

std::string boundedOutsideText(std::string_view text, size_t limit) {
  std::string out;
  out.reserve(std::min(text.size(), limit) + 32);
  size_t i = 0;
  while (i < text.size()) {
    char buf[5];
    const auto c = static_cast<unsigned char>(text[i]);
    std::string_view escaped = controlEscape(c, buf);
    size_t n = escaped.empty() ? std::min(sequenceLength(c), text.size() - i) : 1;
    std::string_view piece = escaped.empty() ? text.substr(i, n) : escaped;
    if (out.size() + piece.size() > limit) break;
    out.append(piece);
    i += n;
  }
  if (i < text.size()) out += fmt::format("...[cut, {} bytes]", text.size());
  return out;
}

}  // namespace kandro::logger
