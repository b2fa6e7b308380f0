#include "app/text/emoji.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace kandro::text {
namespace {

// The scalars of `utf8`; none when it is not valid UTF-8.
std::optional<std::vector<char32_t>> scalars(std::string_view utf8) {
  std::vector<char32_t> out;
  const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
  const auto length = static_cast<int32_t>(utf8.size());
  int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(s, i, length, c);
    if (c < 0) return std::nullopt;
    out.push_back(static_cast<char32_t>(c));
  }
  return out;
}

bool isTag(char32_t c) { return c >= 0xE0020 && c <= 0xE007F; }

}  // namespace

bool isValidUtf8(std::string_view utf8) { return scalars(utf8).has_value(); }

std::size_t graphemeCount(std::string_view utf8) {
  if (utf8.empty() || !scalars(utf8)) return 0;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status) || !it) return 0;
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  it->setText(text);
  std::size_t count = 0;
  it->first();
  while (it->next() != icu::BreakIterator::DONE) ++count;
  return count;
}

std::string graphemePrefix(std::string_view utf8, std::size_t count) {
  if (!scalars(utf8)) return {};
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status) || !it) return {};
  const icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  it->setText(text);
  int32_t end = it->first();
  for (std::size_t i = 0; i < count; ++i) {
    const int32_t next = it->next();
    if (next == icu::BreakIterator::DONE) return std::string(utf8);
    end = next;
  }
  std::string out;
  text.tempSubString(0, end).toUTF8String(out);
  return out;
}

bool hasNonEmojiScalar(std::string_view utf8, std::initializer_list<char32_t> allowed) {
  const auto all = scalars(utf8);
  if (!all) return true;
  for (const char32_t c : *all) {
    const bool passes = u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EMOJI) ||
                        std::find(allowed.begin(), allowed.end(), c) != allowed.end() || isTag(c);
    if (!passes) return true;
  }
  return false;
}

bool hasEmojiPresentation(std::string_view utf8) {
  const auto all = scalars(utf8);
  if (!all) return false;
  return std::any_of(all->begin(), all->end(), [](char32_t c) {
    return c == 0xFE0F || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_EMOJI_PRESENTATION);
  });
}

bool isSingleEmoji(std::string_view utf8) {
  return !utf8.empty() && utf8.size() <= 32 && graphemeCount(utf8) == 1 &&
         !hasNonEmojiScalar(utf8, kEmojiCompanions) && hasEmojiPresentation(utf8);
}

}  // namespace kandro::text
