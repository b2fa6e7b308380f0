#include "app/people/profiles/avatar_text.h"

#include <algorithm>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include "app/text/emoji.h"

namespace kandro::profile {

namespace {

bool validUtf8(std::string_view utf8) {
  const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
  const auto length = static_cast<int32_t>(utf8.size());
  int32_t i = 0;
  while (i < length) {
    UChar32 c = 0;
    U8_NEXT(s, i, length, c);
    if (c < 0) return false;
  }
  return true;
}

// The first (or last) extended grapheme cluster of `utf8`.
std::string edgeCharacter(std::string_view utf8, bool last) {
  if (utf8.empty() || !validUtf8(utf8)) return {};
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status) || !it) return {};
  const auto text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  it->setText(text);
  int32_t start = 0;
  int32_t end = 0;
  if (last) {
    end = it->last();
    start = it->previous();
  } else {
    start = it->first();
    end = it->next();
  }
  if (start == icu::BreakIterator::DONE || end == icu::BreakIterator::DONE) return {};
  std::string out;
  icu::UnicodeString(text, start, end - start).toUTF8String(out);
  return out;
}

}  // namespace

std::string avatarInitials(const ProfileDraft& draft, std::string_view kandroId) {
  std::string taken;
  for (const std::string* name : {&draft.givenName.value, &draft.familyName.value}) {
    if (!name->empty()) taken += edgeCharacter(*name, false);
  }
  if (taken.empty()) taken = edgeCharacter(kandroId, false);
  auto text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(taken.data(), static_cast<int32_t>(taken.size())));
  text.toUpper(icu::Locale::getRoot());
  std::string out;
  text.toUTF8String(out);
  return out;
}

AvatarTextSizes avatarTextSizes(double size) { return {size * 0.4, size * 0.55}; }

std::optional<std::size_t> paletteIndex(const std::optional<std::string>& selected) {
  if (!selected) return std::nullopt;
  const auto it = std::find(kAvatarColors.begin(), kAvatarColors.end(), *selected);
  if (it == kAvatarColors.end()) return std::nullopt;
  return static_cast<std::size_t>(it - kAvatarColors.begin());
}

std::string lastCharacter(std::string_view text) { return edgeCharacter(text, true); }

std::string oneEmojiFieldText(std::string_view text) {
  std::string last = lastCharacter(text);
  return text::isSingleEmoji(last) ? last : std::string();
}

}  // namespace kandro::profile
