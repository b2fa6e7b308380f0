#include "app/people/profiles/profile_text.h"

#include <functional>
#include <memory>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

namespace kandro::profile {
namespace {

icu::UnicodeString toUnicode(std::string_view utf8) {
  return icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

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

// Calls `fn` with each extended grapheme cluster of `text`, in order.
void forEachGrapheme(std::string_view utf8,
                     const std::function<void(const icu::UnicodeString&)>& fn) {
  if (utf8.empty()) return;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> it(
      icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
  if (U_FAILURE(status) || !it) return;
  const icu::UnicodeString text = toUnicode(utf8);
  it->setText(text);
  int32_t start = it->first();
  for (int32_t end = it->next(); end != icu::BreakIterator::DONE; start = end, end = it->next()) {
    fn(icu::UnicodeString(text, start, end - start));
  }
}

bool isPhoneCharacter(UChar32 c) {
  return (c >= '0' && c <= '9') || c == ' ' || c == '+' || c == '-' || c == '(' || c == ')' ||
         c == '.';
}

std::string strip(std::string_view utf8, bool keepLineFeeds) {
  std::string out;
  out.reserve(utf8.size());
  const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
  const auto length = static_cast<int32_t>(utf8.size());
  int32_t i = 0;
  while (i < length) {
    const int32_t start = i;
    UChar32 c = 0;
    U8_NEXT(s, i, length, c);
    if (c < 0) continue;
    if (!(keepLineFeeds && c == 0x0A)) {
      const auto type = static_cast<UCharCategory>(u_charType(c));
      if (type == U_CONTROL_CHAR || type == U_FORMAT_CHAR || type == U_LINE_SEPARATOR ||
          type == U_PARAGRAPH_SEPARATOR) {
        continue;
      }
    }
    out.append(utf8.substr(static_cast<size_t>(start), static_cast<size_t>(i - start)));
  }
  return out;
}

}  // namespace

bool canonicallyEqual(std::string_view a, std::string_view b) {
  if (a == b) return true;
  if (!validUtf8(a) || !validUtf8(b)) return false;
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status) || nfc == nullptr) return false;
  const icu::UnicodeString na = nfc->normalize(toUnicode(a), status);
  const icu::UnicodeString nb = nfc->normalize(toUnicode(b), status);
  return U_SUCCESS(status) && na == nb;
}

std::string cleanPhone(std::string_view value) {
  icu::UnicodeString kept;
  int32_t count = 0;
  forEachGrapheme(value, [&](const icu::UnicodeString& g) {
    if (count < 32 && g.length() == 1 && isPhoneCharacter(g.char32At(0))) {
      kept.append(g);
      ++count;
    }
  });
  return toUtf8(kept);
}

std::string stripControls(std::string_view text) { return strip(text, false); }

std::string stripControlsKeepingLineFeeds(std::string_view text) { return strip(text, true); }

std::string prefixScalars(std::string_view text, std::size_t n) {
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  for (std::size_t taken = 0; taken < n && i < length; ++taken) {
    UChar32 c = 0;
    U8_NEXT(s, i, length, c);
  }
  return std::string(text.substr(0, static_cast<size_t>(i)));
}

std::size_t numericCharacterCount(std::string_view text) {
  std::size_t count = 0;
  forEachGrapheme(text, [&count](const icu::UnicodeString& g) {
    if (u_getIntPropertyValue(g.char32At(0), UCHAR_NUMERIC_TYPE) != U_NT_NONE) ++count;
  });
  return count;
}

std::string trimmedWhitespace(std::string_view text) {
  icu::UnicodeString u = toUnicode(text);
  int32_t start = 0, end = u.length();
  while (start < end && u_isUWhiteSpace(u.char32At(start))) start = u.moveIndex32(start, 1);
  while (end > start) {
    const int32_t before = u.moveIndex32(end, -1);
    if (!u_isUWhiteSpace(u.char32At(before))) break;
    end = before;
  }
  return toUtf8(icu::UnicodeString(u, start, end - start));
}

}  // namespace kandro::profile
