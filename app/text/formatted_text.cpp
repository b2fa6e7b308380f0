#include "app/text/formatted_text.h"

#include <algorithm>
#include <string_view>

#include <QTextBoundaryFinder>
#include <QUrl>

#include "app/store/message_links.h"
#include "app/store/text_entity_json.h"

namespace kandro::text {
namespace {

constexpr char16_t kMask = 0x2592;

bool keptByMask(char16_t u) {
  return u == 0x20 || u == 0x0A || u == 0x0D || u == 0x09 || u == 0xA0;
}

// UTF-16 offset of a UTF-8 byte offset that lies on a code point boundary.
qsizetype utf16Offset(const std::string& utf8, std::size_t byteOffset) {
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(byteOffset)).size();
}

// Per-unit styles while entities are applied; links are kept once each.
struct UnitStyles {
  std::vector<int> intents;
  std::vector<char> code;
  std::vector<char> underline;
  std::vector<int> link;  // index into links, -1 for none
  std::vector<QString> links;

  explicit UnitStyles(qsizetype n)
      : intents(static_cast<std::size_t>(n)),
        code(static_cast<std::size_t>(n)),
        underline(static_cast<std::size_t>(n)),
        link(static_cast<std::size_t>(n), -1) {}

  void setLink(qsizetype start, qsizetype end, const QString& url) {
    const int index = static_cast<int>(links.size());
    links.push_back(url);
    std::fill(link.begin() + start, link.begin() + end, index);
  }

  TextStyle at(std::size_t i) const {
    TextStyle s;
    s.intents = intents[i];
    s.code = code[i] != 0;
    s.underline = underline[i] != 0;
    if (link[i] >= 0) s.link = links[static_cast<std::size_t>(link[i])];
    return s;
  }
};

int intentBit(std::string_view type) {
  if (type == "bold") return intentStronglyEmphasized;
  if (type == "italic") return intentEmphasized;
  if (type == "strike") return intentStrikethrough;
  return 0;
}

}  // namespace

EntityRanges::EntityRanges(const QString& text)
    : text_(text), boundary_(static_cast<std::size_t>(text.size()) + 1, false) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  boundary_.front() = true;
  boundary_.back() = true;
  for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary()) {
    boundary_[static_cast<std::size_t>(at)] = true;
  }
}

std::optional<EntityRange> EntityRanges::resolve(const TextEntity& e) const {
  if (e.offset < 0 || e.length < 1) return std::nullopt;
  std::int64_t end = 0;
  if (__builtin_add_overflow(e.offset, e.length, &end)) return std::nullopt;
  if (end > static_cast<std::int64_t>(text_.size())) return std::nullopt;
  if (!boundary_[static_cast<std::size_t>(e.offset)] || !boundary_[static_cast<std::size_t>(end)]) {
    return std::nullopt;
  }
  return EntityRange{static_cast<qsizetype>(e.offset), static_cast<qsizetype>(end)};
}

TextStyle StyledText::styleAt(qsizetype unit) const {
  for (const StyledRun& r : runs) {
    if (unit >= r.start && unit < r.start + r.length) return r.style;
  }
  return {};
}

StyledText FormattedText::attributedString(const QString& text,
                                           const std::vector<TextEntity>* entities) {
  UnitStyles units(text.size());
  const std::string utf8 = text.toStdString();
  for (const store::LinkRun& found : store::MessageLinks::detect(utf8).links) {
    const qsizetype start = utf16Offset(utf8, found.offset);
    const qsizetype end = utf16Offset(utf8, found.offset + found.length);
    units.setLink(start, end, QString::fromStdString(found.url));
    std::fill(units.underline.begin() + start, units.underline.begin() + end, 1);
  }

  if (entities && !entities->empty()) {
    const EntityRanges ranges(text);
    for (const TextEntity& e : *entities) {
      const auto range = ranges.resolve(e);
      if (!range) continue;
      const auto from = static_cast<std::size_t>(range->start);
      const auto to = static_cast<std::size_t>(range->end);
      if (const int bit = intentBit(e.type)) {
        for (std::size_t i = from; i < to; ++i) units.intents[i] |= bit;
      } else if (e.type == "code") {
        std::fill(units.code.begin() + range->start, units.code.begin() + range->end, 1);
      } else if (e.type == "link") {
        if (!e.url) continue;
        const QString target = QString::fromStdString(*e.url);
        if (!isWebLink(target)) continue;
        units.setLink(range->start, range->end,
                      internalLink(target, text.mid(range->start, range->end - range->start)));
      }
    }
  }

  StyledText out;
  out.text = text;
  for (std::size_t i = 0; i < static_cast<std::size_t>(text.size()); ++i) {
    TextStyle style = units.at(i);
    if (!out.runs.empty() && out.runs.back().style == style) {
      ++out.runs.back().length;
    } else {
      out.runs.push_back({static_cast<qsizetype>(i), 1, std::move(style)});
    }
  }
  return out;
}

DisplayText FormattedText::text(const QString& text, const std::vector<TextEntity>* entities) {
  DisplayText out;
  out.styled = attributedString(text, entities);
  std::vector<EntityRange> spoilers;
  if (entities) {
    const EntityRanges ranges(text);
    for (const TextEntity& e : *entities) {
      if (e.type != "spoiler") continue;
      if (const auto r = ranges.resolve(e)) spoilers.push_back(*r);
    }
  }
  const qsizetype size = text.size();
  if (spoilers.empty()) {
    out.pieces.push_back({0, size, false});
    return out;
  }
  std::stable_sort(spoilers.begin(), spoilers.end(),
                   [](const EntityRange& a, const EntityRange& b) { return a.start < b.start; });
  qsizetype cursor = 0;
  for (const EntityRange& r : spoilers) {
    const qsizetype start = std::max(r.start, cursor);
    if (start >= r.end) continue;
    if (cursor < start) out.pieces.push_back({cursor, start, false});
    out.pieces.push_back({start, r.end, true});
    cursor = r.end;
  }
  if (cursor < size) out.pieces.push_back({cursor, size, false});
  return out;
}

bool FormattedText::hasSpoiler(const std::vector<TextEntity>* entities) {
  if (!entities) return false;
  return std::any_of(entities->begin(), entities->end(),
                     [](const TextEntity& e) { return e.type == "spoiler"; });
}

bool FormattedText::isInvisibleScalar(char32_t c) {
  return (c >= 0x200B && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
         (c >= 0x2060 && c <= 0x2069);
}

QString FormattedText::removingInvisibles(const QString& s) {
  QString out;
  out.reserve(s.size());
  for (qsizetype i = 0; i < s.size(); ++i) {
    const QChar c = s.at(i);
    if (c.isHighSurrogate() && i + 1 < s.size() && s.at(i + 1).isLowSurrogate()) {
      out.append(c).append(s.at(++i));  // outside the basic plane: never invisible
    } else if (!isInvisibleScalar(c.unicode())) {
      out.append(c);
    }
  }
  return out;
}

bool FormattedText::isWebLink(const std::optional<QString>& address) {
  if (!address) return false;
  const QUrl url(removingInvisibles(*address), QUrl::StrictMode);
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) return false;
  return !url.host().isEmpty();
}

QString FormattedText::maskingSpoilers(const QString& text,
                                       const std::optional<std::string>& json) {
  if (!json || json->empty()) return text;
  const auto entities = store::decodeTextEntities(*json);
  if (!entities) return text;
  return maskingSpoilers(text, *entities);
}

QString FormattedText::maskingSpoilers(const QString& text,
                                       const std::vector<TextEntity>& entities) {
  QString out = text;
  const auto size = static_cast<std::int64_t>(out.size());
  for (const TextEntity& e : entities) {
    if (e.type != "spoiler" || e.offset < 0 || e.length < 1) continue;
    std::int64_t end = 0;
    if (__builtin_add_overflow(e.offset, e.length, &end) || end > size) continue;
    for (std::int64_t i = e.offset; i < end; ++i) {
      const auto at = static_cast<qsizetype>(i);
      if (!keptByMask(out.at(at).unicode())) out[at] = QChar(kMask);
    }
  }
  // A range edge inside a surrogate pair leaves a lone half: shown as U+FFFD.
  return QString::fromStdU32String(out.toStdU32String());
}

QString FormattedText::internalLink(const QString& target, const QString& shown) {
  return QStringLiteral("%1://open?u=%2&t=%3")
      .arg(QLatin1String(internalLinkScheme), QString::fromLatin1(QUrl::toPercentEncoding(target)),
           QString::fromLatin1(QUrl::toPercentEncoding(shown)));
}

}  // namespace kandro::text
