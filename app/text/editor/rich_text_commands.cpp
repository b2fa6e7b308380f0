// RichTextCore: the editing commands (inline and block kinds, lists, Return,
// links).
#include <algorithm>

#include <QStringList>
#include <QTextCursor>

#include "app/text/editor/document_runs.h"
#include "app/text/editor/rich_text_core.h"
#include "app/text/formatted_text.h"

namespace kandro::text::editor {
namespace {

const QString kBullet = QStringLiteral("\u2022 ");

QTextCharFormat withoutBlockKeys(QTextCharFormat f) {
  for (const auto kind : RichTextCore::blockKinds) f.clearProperty(RichTextCore::keyOf(kind));
  return f;
}

bool covers(const QTextDocument& doc, TextRange range, int key) {
  for (const auto& run : formatRuns(doc, range.location, range.end())) {
    if (!run.format.hasProperty(key)) return false;
  }
  return true;
}

void selectRange(QTextCursor& cursor, TextRange range) {
  cursor.setPosition(range.location);
  cursor.setPosition(range.end(), QTextCursor::KeepAnchor);
}

bool isTrimmedBlank(QChar c) { return c == u'\t' || c.category() == QChar::Separator_Space; }

}  // namespace

bool RichTextCore::isActive(std::string_view kind) const {
  RichTextSurface* s = surface.data();
  const int key = keyOf(kind);
  if (!s || key < 0) return false;
  const TextRange sel = s->selectedRange();
  if (sel.length > 0) {
    QTextDocument* doc = s->textStorage();
    return doc && covers(*doc, sel, key);
  }
  return s->typingAttributes().hasProperty(key);
}

void RichTextCore::toggle(std::string_view kind) {
  RichTextSurface* s = surface.data();
  // The link kind carries an address: it is set through setLink only.
  if (!s || kind == "link" || isBlockKind(kind) || !isKnownKind(kind)) return;
  const int key = keyOf(kind);
  const bool active = isActive(kind);
  const TextRange sel = s->selectedRange();
  if (sel.length == 0) {
    QTextCharFormat own = ownAttributes(s->typingAttributes());
    if (active) {
      own.clearProperty(key);
    } else {
      own.setProperty(key, true);
    }
    s->setTypingAttributes(typingAttributes(own));
    return;
  }
  QTextDocument* doc = s->textStorage();
  if (!doc) return;
  QTextCursor cursor(doc);
  cursor.beginEditBlock();
  changeRuns(*doc, sel, [&](QTextCharFormat f) {
    if (active) {
      f.clearProperty(key);
    } else {
      f.setProperty(key, true);
    }
    return f;
  });
  cursor.endEditBlock();
  commit();
}

TextRange RichTextCore::blockRange(RichTextSurface& surface) {
  QTextDocument* doc = surface.textStorage();
  if (!doc) return {};
  const QString text = plainText(*doc);
  return withoutTrailingLineFeeds(text, lineRange(text, surface.selectedRange()));
}

void RichTextCore::setBlock(std::string_view kind) {
  RichTextSurface* s = surface.data();
  if (!s || !isBlockKind(kind)) return;
  const int key = keyOf(kind);
  const TextRange r = blockRange(*s);
  QTextDocument* doc = s->textStorage();
  const bool active = r.length > 0 ? covers(*doc, r, key) : s->typingAttributes().hasProperty(key);
  if (r.length > 0) {
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    changeRuns(*doc, r, [&](const QTextCharFormat& f) {
      QTextCharFormat next = withoutBlockKeys(f);
      if (!active) next.setProperty(key, true);
      return next;
    });
    cursor.endEditBlock();
  }
  QTextCharFormat own = withoutBlockKeys(ownAttributes(s->typingAttributes()));
  if (!active) own.setProperty(key, true);
  s->setTypingAttributes(typingAttributes(own));
  commit();
}

std::optional<RichTextCore::ListMarker> RichTextCore::listMarker(const QString& line) {
  if (line.startsWith(kBullet)) return ListMarker{kBullet, kBullet};
  // The longest run of numeric characters, counted as characters.
  int units = 0;
  int characters = 0;
  while (units < line.size()) {
    const char32_t c = line.at(units).isHighSurrogate() && units + 1 < line.size()
                           ? QChar::surrogateToUcs4(line.at(units), line.at(units + 1))
                           : line.at(units).unicode();
    if (!QChar::isNumber(c)) break;
    units += QChar::requiresSurrogates(c) ? 2 : 1;
    ++characters;
  }
  if (characters < 1 || characters > 3) return std::nullopt;
  bool ok = false;
  const int n = line.left(units).toInt(&ok, 10);
  if (!ok || line.mid(units, 2) != QLatin1String(". ")) return std::nullopt;
  return ListMarker{line.left(units + 2), QString::number(n + 1) + QStringLiteral(". ")};
}

void RichTextCore::toggleList(bool numbered) {
  RichTextSurface* s = surface.data();
  QTextDocument* doc = s ? s->textStorage() : nullptr;
  if (!doc) return;
  const QString text = plainText(*doc);
  const TextRange lines = lineRange(text, s->selectedRange());
  QStringList pieces = text.mid(lines.location, lines.length).split(u'\n');
  bool trailing = false;
  if (pieces.size() >= 2 && pieces.back().isEmpty()) {
    pieces.removeLast();
    trailing = true;
  }
  auto marked = [&](const QString& line) {
    const auto m = listMarker(line);
    if (!m) return false;
    return numbered ? m->marker != kBullet : m->marker == kBullet;
  };
  const bool allMarked = std::all_of(pieces.begin(), pieces.end(), marked);
  QStringList rebuilt;
  int i = 1;
  for (const QString& line : pieces) {
    const auto m = listMarker(line);
    const QString content = m ? line.mid(m->marker.size()) : line;
    if (allMarked) {
      rebuilt.push_back(content);
    } else {
      rebuilt.push_back((numbered ? QString::number(i) + QStringLiteral(". ") : kBullet) + content);
    }
    ++i;
  }
  QString replacement = rebuilt.join(u'\n');
  if (trailing) replacement += u'\n';
  const QTextCharFormat attributes = lines.location < text.size()
                                         ? ownAttributes(charFormatAt(*doc, lines.location))
                                         : ownAttributes(s->typingAttributes());
  QTextCursor cursor(doc);
  cursor.beginEditBlock();
  selectRange(cursor, lines);
  cursor.insertText(replacement, typingAttributes(attributes));
  cursor.endEditBlock();
  const int caret = lines.location + static_cast<int>(replacement.size()) - (trailing ? 1 : 0);
  s->setSelectedRange({caret, 0});
  commit();
}

bool RichTextCore::handleNewline(int location) {
  RichTextSurface* s = surface.data();
  QTextDocument* doc = s ? s->textStorage() : nullptr;
  if (!doc) return false;
  const QString text = plainText(*doc);
  const TextRange contentRange = withoutTrailingLineFeeds(text, lineRange(text, {location, 0}));
  const QString line = text.mid(contentRange.location, contentRange.length);
  const QTextCharFormat own = ownAttributes(s->typingAttributes());
  if (const auto m = listMarker(line)) {
    if (line == m->marker) {
      replace(contentRange, QString());
    } else {
      insert(QStringLiteral("\n") + m->next, location, withoutBlockKeys(own));
    }
    return true;
  }
  const bool block = std::any_of(blockKinds.begin(), blockKinds.end(),
                                 [&](auto kind) { return own.hasProperty(keyOf(kind)); });
  if (!block) return false;
  if (own.hasProperty(keyOf("quote")) || own.hasProperty(keyOf("pre"))) return false;
  insert(QStringLiteral("\n"), location, withoutBlockKeys(own));
  return true;
}

void RichTextCore::replace(TextRange range, const QString& text) {
  RichTextSurface* s = surface.data();
  QTextDocument* doc = s ? s->textStorage() : nullptr;
  if (!doc) return;
  QTextCursor cursor(doc);
  cursor.beginEditBlock();
  selectRange(cursor, range);
  cursor.insertText(text);
  cursor.endEditBlock();
  s->setSelectedRange({range.location + static_cast<int>(text.size()), 0});
  commit();
}

void RichTextCore::insert(const QString& text, int location, const QTextCharFormat& attributes) {
  RichTextSurface* s = surface.data();
  QTextDocument* doc = s ? s->textStorage() : nullptr;
  if (!doc) return;
  QTextCursor cursor(doc);
  cursor.beginEditBlock();
  cursor.setPosition(location);
  cursor.insertText(text, typingAttributes(attributes));
  cursor.endEditBlock();
  s->setSelectedRange({location + static_cast<int>(text.size()), 0});
  s->setTypingAttributes(typingAttributes(attributes));
  commit();
}

std::optional<RichTextCore::LinkSelection> RichTextCore::linkSelection() const {
  RichTextSurface* s = surface.data();
  QTextDocument* doc = s ? s->textStorage() : nullptr;
  if (!doc) return std::nullopt;
  const TextRange sel = s->selectedRange();
  if (sel.length == 0) return std::nullopt;
  const QVariant v = charFormatAt(*doc, sel.location).property(keyOf("link"));
  std::optional<QString> address;
  if (v.typeId() == QMetaType::QString) address = v.toString();
  return LinkSelection{sel, address};
}

void RichTextCore::setLink(const QString& address, TextRange range) {
  RichTextSurface* s = surface.data();
  QTextDocument* doc = s ? s->textStorage() : nullptr;
  if (!doc) return;
  if (range.location < 0 || range.length < 0 || range.end() > textLength(*doc)) return;
  qsizetype from = 0;
  qsizetype to = address.size();
  while (from < to && isTrimmedBlank(address.at(from))) ++from;
  while (to > from && isTrimmedBlank(address.at(to - 1))) --to;
  const QString trimmed = address.mid(from, to - from);
  const int key = keyOf("link");
  QTextCursor cursor(doc);
  cursor.beginEditBlock();
  if (trimmed.isEmpty() || trimmed == QLatin1String("https://")) {
    changeRuns(*doc, range, [&](QTextCharFormat f) {
      f.clearProperty(key);
      return f;
    });
  } else if (FormattedText::isWebLink(trimmed)) {
    changeRuns(*doc, range, [&](QTextCharFormat f) {
      f.setProperty(key, trimmed);
      return f;
    });
  }
  cursor.endEditBlock();
  commit();
}

}  // namespace kandro::text::editor
