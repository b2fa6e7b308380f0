#include "internal/filenames/shown_file_name.h"

#include <array>
#include <cstdint>
#include <utility>

namespace kandro::filenames {

namespace {

struct Range {
  char32_t first, last;
};

// Invisible format characters (general category Cf, without the joiners and
// the prepended concatenation marks, which show as signs).
constexpr std::array<Range, 16> kRemoved{{
    {0x00AD, 0x00AD},    // soft hyphen
    {0x061C, 0x061C},    // Arabic letter mark
    {0x180E, 0x180E},    // Mongolian vowel separator
    {0x200B, 0x200B},    // zero-width space
    {0x200E, 0x200F},    // left-to-right and right-to-left marks
    {0x202A, 0x202E},    // embeddings, pop, overrides
    {0x2060, 0x2064},    // word joiner, invisible operators
    {0x2066, 0x2069},    // isolates
    {0x206A, 0x206F},    // deprecated shaping and digit controls
    {0xFEFF, 0xFEFF},    // zero-width no-break space (byte order mark)
    {0xFFF9, 0xFFFB},    // interlinear annotation
    {0x13430, 0x1343F},  // Egyptian hieroglyph format controls
    {0x1BCA0, 0x1BCA3},  // shorthand format controls
    {0x1D173, 0x1D17A},  // musical symbol format controls
    {0xE0001, 0xE0001},  // language tag
    {0xE0020, 0xE007F},  // tags
}};

bool removed(char32_t c) {
  if (c < kRemoved.front().first) return false;
  for (const Range& r : kRemoved) {
    if (c >= r.first && c <= r.last) return true;
  }
  return false;
}

// C0, DEL, C1, and the line and paragraph separators.
bool breaks(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// The scalar at the front of `s` and its length in bytes; length 0 when the
// bytes there are not well-formed UTF-8.
std::pair<char32_t, size_t> decode(std::string_view s) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = b(0);
  if (lead < 0x80) return {lead, 1};
  size_t n = 0;
  char32_t c = 0, min = 0;
  if ((lead & 0xE0) == 0xC0) {
    n = 2, c = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    n = 3, c = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    n = 4, c = lead & 0x07, min = 0x10000;
  } else {
    return {0, 0};
  }
  if (s.size() < n) return {0, 0};
  for (size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return {0, 0};
    c = c << 6 | (b(i) & 0x3F);
  }
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {0, 0};
  return {c, n};
}

}  // namespace

std::string shownFileName(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  while (!utf8.empty()) {
    const auto [c, n] = decode(utf8);
    if (n == 0) {
      out.push_back(utf8.front());
      utf8.remove_prefix(1);
      continue;
    }
    if (breaks(c)) {
      out.push_back('_');
    } else if (!removed(c)) {
      out.append(utf8.substr(0, n));
    }
    utf8.remove_prefix(n);
  }
  return out;
}

}  // namespace kandro::filenames
