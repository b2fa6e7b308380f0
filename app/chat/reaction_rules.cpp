#include "app/chat/reaction_rules.h"

#include <algorithm>
#include <array>
#include <utility>

#include <QList>
#include <QString>
#include <QTextBoundaryFinder>

namespace kandro::chat {
namespace {

using Range = std::pair<char32_t, char32_t>;

// Scalars shown as emoji by default (the Emoji_Presentation property), by the
// blocks and single points where they occur.
constexpr std::array<Range, 40> kPresentation{{
    {0x231A, 0x231B},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},   {0x23F3, 0x23F3},
    {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},
    {0x2693, 0x2693},   {0x26A1, 0x26A1},   {0x26AA, 0x26AB},   {0x26BD, 0x26BE},
    {0x26C4, 0x26C5},   {0x26CE, 0x26CE},   {0x26D4, 0x26D4},   {0x26EA, 0x26EA},
    {0x26F2, 0x26F3},   {0x26F5, 0x26F5},   {0x26FA, 0x26FA},   {0x26FD, 0x26FD},
    {0x2705, 0x2705},   {0x270A, 0x270B},   {0x2728, 0x2728},   {0x274C, 0x274C},
    {0x274E, 0x274E},   {0x2753, 0x2755},   {0x2757, 0x2757},   {0x2795, 0x2797},
    {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},
    {0x2B55, 0x2B55},   {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E},
    {0x1F191, 0x1F19A}, {0x1F1E6, 0x1F1FF}, {0x1F300, 0x1F64F}, {0x1F680, 0x1FAFF},
}};

// Scalars that may be part of an emoji at all (the Emoji property, roughly):
// the presentation set, the text-default symbols and the keycap bases.
constexpr std::array<Range, 12> kEmojiScalars{{
    {0x0023, 0x0023},
    {0x002A, 0x002A},
    {0x0030, 0x0039},
    {0x00A9, 0x00A9},
    {0x00AE, 0x00AE},
    {0x203C, 0x2049},
    {0x2122, 0x2139},
    {0x2194, 0x21AA},
    {0x2300, 0x23FF},
    {0x24C2, 0x27BF},
    {0x2934, 0x2B55},
    {0x1F000, 0x1FAFF},
}};

bool inRanges(char32_t c, const auto& ranges) {
  return std::any_of(ranges.begin(), ranges.end(),
                     [c](const Range& r) { return c >= r.first && c <= r.second; });
}

}  // namespace

bool isSingleReactionEmoji(const std::string& text) {
  if (text.empty() || text.size() > 32) return false;
  const QString q = QString::fromStdString(text);
  QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, q);
  int clusters = 0;
  while (graphemes.toNextBoundary() != -1) ++clusters;
  if (clusters != 1) return false;
  bool presentation = false;
  for (const char32_t c : q.toUcs4()) {
    const bool allowed = c == 0x200D || c == 0xFE0F || c == 0x20E3;
    const bool tag = c >= 0xE0020 && c <= 0xE007F;
    const bool skinTone = c >= 0x1F3FB && c <= 0x1F3FF;
    if (!allowed && !tag && !skinTone && !inRanges(c, kEmojiScalars)) return false;
    if (c == 0xFE0F || inRanges(c, kPresentation)) presentation = true;
  }
  return presentation;
}

}  // namespace kandro::chat
