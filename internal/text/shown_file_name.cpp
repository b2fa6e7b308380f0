#include "internal/text/shown_file_name.h"

#include <array>

#include "internal/text/utf8.h"

namespace kandro::text {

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

}  // namespace

std::string shownFileName(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t pos = 0; pos < utf8.size();) {
    size_t len = 0;
    const char32_t c = decodeUtf8(utf8, pos, len);
    if (c == kNotUtf8) {
      out.push_back(utf8[pos]);
    } else if (breaks(c)) {
      out.push_back('_');
    } else if (!removed(c)) {
      out.append(utf8.substr(pos, len));
    }
    pos += len;
  }
  return out;
}

}  // namespace kandro::text
