#include "app/text/rich_text_value.h"

#include <algorithm>
#include <cstdint>

#include <QVariantMap>

namespace kandro::text {
namespace {

// White space and line breaks trimmed from a composed text: Unicode category
// Z, the tab, U+000A to U+000D and U+0085.
bool isTrimmed(char32_t c) {
  if (c == 0x09 || (c >= 0x0A && c <= 0x0D) || c == 0x85) return true;
  switch (QChar::category(c)) {
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
      return true;
    default:
      return false;
  }
}

// The UTF-16 length of the code point that ends at `end` (exclusive).
qsizetype lastCodePoint(const QString& s, qsizetype end, char32_t* cp) {
  if (end >= 2 && s.at(end - 1).isLowSurrogate() && s.at(end - 2).isHighSurrogate()) {
    *cp = QChar::surrogateToUcs4(s.at(end - 2), s.at(end - 1));
    return 2;
  }
  *cp = s.at(end - 1).unicode();
  return 1;
}

qsizetype firstCodePoint(const QString& s, qsizetype at, char32_t* cp) {
  if (at + 1 < s.size() && s.at(at).isHighSurrogate() && s.at(at + 1).isLowSurrogate()) {
    *cp = QChar::surrogateToUcs4(s.at(at), s.at(at + 1));
    return 2;
  }
  *cp = s.at(at).unicode();
  return 1;
}

}  // namespace

bool RichTextCore::isBlockKind(std::string_view type) {
  return std::find(blockKinds.begin(), blockKinds.end(), type) != blockKinds.end();
}

bool RichTextCore::isKnownKind(std::string_view type) {
  return std::find(allKinds.begin(), allKinds.end(), type) != allKinds.end();
}

const RichTextValue& RichTextValue::empty() {
  static const RichTextValue value;
  return value;
}

RichTextValue RichTextValue::trimmed() const {
  qsizetype start = 0;
  qsizetype end = text.size();
  while (start < end) {
    char32_t cp = 0;
    const qsizetype n = firstCodePoint(text, start, &cp);
    if (!isTrimmed(cp)) break;
    start += n;
  }
  while (end > start) {
    char32_t cp = 0;
    const qsizetype n = lastCodePoint(text, end, &cp);
    if (!isTrimmed(cp)) break;
    end -= n;
  }
  if (start == end) return empty();

  RichTextValue out;
  out.text = text.mid(start, end - start);
  const std::int64_t len = end - start;
  for (const TextEntity& e : entities) {
    // Wide arithmetic: stored offsets and lengths may be anything.
    __extension__ typedef __int128 Wide;
    const Wide newStart = std::max<Wide>(0, Wide{e.offset} - start);
    const Wide newEnd = std::min<Wide>(len, Wide{e.offset} + e.length - start);
    if (newEnd - newStart < 1) continue;
    TextEntity kept = e;
    kept.offset = static_cast<std::int64_t>(newStart);
    kept.length = static_cast<std::int64_t>(newEnd - newStart);
    out.entities.push_back(std::move(kept));
  }
  return out;
}

QVariantList entitiesToVariant(const std::vector<TextEntity>& entities) {
  QVariantList out;
  for (const TextEntity& e : entities) {
    // Literal keys share their text: every row's list holds these maps.
    QVariantMap m{{QStringLiteral("type"), QString::fromStdString(e.type)},
                  {QStringLiteral("offset"), static_cast<qlonglong>(e.offset)},
                  {QStringLiteral("length"), static_cast<qlonglong>(e.length)}};
    if (e.url) m.insert(QStringLiteral("url"), QString::fromStdString(*e.url));
    out.push_back(m);
  }
  return out;
}

std::vector<TextEntity> entitiesFromVariant(const QVariantList& list) {
  std::vector<TextEntity> out;
  for (const QVariant& item : list) {
    const QVariantMap m = item.toMap();
    const QString type = m.value("type").toString();
    bool offsetOk = false;
    bool lengthOk = false;
    const qlonglong offset = m.value("offset").toLongLong(&offsetOk);
    const qlonglong length = m.value("length").toLongLong(&lengthOk);
    if (type.isEmpty() || !offsetOk || !lengthOk) continue;
    TextEntity e{type.toStdString(), offset, length, std::nullopt};
    if (m.contains("url")) e.url = m.value("url").toString().toStdString();
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace kandro::text
