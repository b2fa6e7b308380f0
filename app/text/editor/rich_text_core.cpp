#include "app/text/editor/rich_text_core.h"

#include <algorithm>
#include <cmath>

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QPalette>
#include <QTextBlock>
#include <QTextCursor>

#include "app/text/editor/document_runs.h"

namespace kandro::text::editor {
namespace {

// Pixel sizes of the body, title-2 and title-3 text styles.
constexpr int kBodySize = 13;
constexpr int kTitle2Size = 17;
constexpr int kTitle3Size = 15;
constexpr double kCodeScale = 0.94;
constexpr double kQuoteIndent = 12;

bool has(const QTextCharFormat& f, std::string_view kind) {
  return f.hasProperty(RichTextCore::keyOf(kind));
}

struct Colours {
  QColor label, secondary, link, codeFill, spoilerFill;
};

Colours colours() {
  const QPalette p = QGuiApplication::palette();
  const bool dark = p.color(QPalette::Window).lightness() < 128;
  return {p.color(QPalette::Text), p.color(QPalette::PlaceholderText), p.color(QPalette::Link),
          QColor(dark ? 0x2C2C2E : 0xE5E5EA), QColor(dark ? 0x48484A : 0xC7C7CC)};
}

}  // namespace

int RichTextCore::keyOf(std::string_view kind) {
  const auto it = std::find(allKinds.begin(), allKinds.end(), kind);
  if (it == allKinds.end()) return -1;
  return QTextFormat::UserProperty + static_cast<int>(it - allKinds.begin());
}

bool RichTextCore::isOwnKey(int property) {
  return property >= QTextFormat::UserProperty &&
         property < QTextFormat::UserProperty + static_cast<int>(allKinds.size());
}

bool RichTextCore::isBlockKey(int property) {
  if (!isOwnKey(property)) return false;
  return isBlockKind(allKinds[static_cast<std::size_t>(property - QTextFormat::UserProperty)]);
}

QTextCharFormat RichTextCore::ownAttributes(const QTextCharFormat& format) {
  QTextCharFormat out;
  for (const auto kind : allKinds) {
    const int key = keyOf(kind);
    if (format.hasProperty(key)) out.setProperty(key, format.property(key));
  }
  return out;
}

QTextCharFormat RichTextCore::styleAttributes(const QTextCharFormat& run) {
  const Colours c = colours();
  QTextCharFormat f;
  f.setForeground(c.label);
  const int level = has(run, "h1") ? 1 : has(run, "h2") ? 2 : 0;
  const int base = level == 1 ? kTitle2Size : level == 2 ? kTitle3Size : kBodySize;
  const bool mono = has(run, "code") || has(run, "pre");
  int weight = has(run, "bold") ? QFont::Bold : QFont::Normal;
  if (level == 2) weight = QFont::DemiBold;
  if (level == 1) weight = QFont::Bold;
  f.setFontWeight(weight);
  f.setProperty(QTextFormat::FontPixelSize,
                mono ? static_cast<int>(std::lround(base * kCodeScale)) : base);
  if (mono) {
    f.setFontFamilies(QFontDatabase::systemFont(QFontDatabase::FixedFont).families());
    f.setFontFixedPitch(true);
  }
  if (has(run, "italic")) f.setFontItalic(true);
  if (has(run, "strike")) f.setFontStrikeOut(true);
  if (mono) f.setBackground(c.codeFill);
  if (has(run, "spoiler")) f.setBackground(c.spoilerFill);
  if (has(run, "link")) {
    f.setForeground(c.link);
    f.setFontUnderline(true);
  }
  if (has(run, "quote")) f.setForeground(c.secondary);
  return f;
}

QTextCharFormat RichTextCore::typingAttributes(const QTextCharFormat& own) {
  QTextCharFormat out = ownAttributes(own);
  out.merge(styleAttributes(out));
  return out;
}

QString RichTextCore::plainText(const QTextDocument& document) {
  QString text = document.toRawText();
  text.replace(QChar(QChar::ParagraphSeparator), u'\n');
  return text;
}

void RichTextCore::load(QTextDocument& document, const RichTextValue& value) {
  const bool undo = document.isUndoRedoEnabled();
  document.setUndoRedoEnabled(false);
  document.setPlainText(value.text);
  const auto n = static_cast<std::int64_t>(value.text.size());
  QTextCursor cursor(&document);
  cursor.beginEditBlock();
  for (const TextEntity& e : value.entities) {
    const int key = keyOf(e.type);
    if (key < 0) continue;
    if (e.length <= 0 || e.offset < 0 || e.offset > n - e.length) continue;
    TextRange r{static_cast<int>(e.offset), static_cast<int>(e.length)};
    if (isBlockKind(e.type)) r = withoutTrailingLineFeeds(value.text, lineRange(value.text, r));
    if (r.length == 0) continue;
    QVariant v = true;
    if (e.type == "link") {
      if (!e.url) continue;
      v = QString::fromStdString(*e.url);
    }
    changeRuns(document, r, [&](QTextCharFormat f) {
      f.setProperty(key, v);
      return f;
    });
  }
  restyle(document);
  cursor.endEditBlock();
  document.setUndoRedoEnabled(undo);
  document.clearUndoRedoStacks();
}

bool RichTextCore::restyle(QTextDocument& document) {
  bool changed = changeRuns(document, {0, textLength(document)}, [](const QTextCharFormat& f) {
    QTextCharFormat desired = ownAttributes(f);
    desired.merge(styleAttributes(f));
    return desired;
  });
  // The quote indent belongs to whole paragraphs.
  QTextCursor cursor(&document);
  const int quote = keyOf("quote");
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    bool quoted = false;
    for (auto it = block.begin(); !it.atEnd() && !quoted; ++it) {
      quoted = it.fragment().charFormat().hasProperty(quote);
    }
    const double want = quoted ? kQuoteIndent : 0;
    if (block.blockFormat().leftMargin() == want) continue;
    QTextBlockFormat bf = block.blockFormat();
    bf.setLeftMargin(want);
    cursor.setPosition(block.position());
    cursor.setBlockFormat(bf);
    changed = true;
  }
  return changed;
}

void RichTextCore::collect(const QVariant& value, TextRange range, std::string_view kind,
                           std::vector<TextEntity>& into) {
  if (range.length <= 0 || !value.isValid()) return;
  std::optional<std::string> url;
  if (kind == "link") {
    if (value.typeId() != QMetaType::QString) return;
    url = value.toString().toStdString();
  }
  if (!into.empty()) {
    TextEntity& last = into.back();
    if (last.type == kind && last.offset + last.length == range.location && last.url == url) {
      last.length += range.length;
      return;
    }
  }
  into.push_back({std::string(kind), range.location, range.length, std::move(url)});
}

RichTextValue RichTextCore::read(const QTextDocument& document) {
  RichTextValue out;
  out.text = plainText(document);
  const auto runs = formatRuns(document, 0, textLength(document));
  for (const auto kind : allKinds) {
    const int key = keyOf(kind);
    for (const auto& run : runs) collect(run.format.property(key), run.range, kind, out.entities);
  }
  return out;
}

RichTextValue RichTextCore::currentValue() const {
  RichTextSurface* s = surface.data();
  QTextDocument* doc = s ? s->textStorage() : nullptr;
  if (!doc) return RichTextValue::empty();
  return read(*doc);
}

void RichTextCore::restyleSurface() {
  RichTextSurface* s = surface.data();
  if (!s) return;
  const TextRange selection = s->selectedRange();
  QTextCharFormat kept = ownAttributes(s->typingAttributes());
  kept.clearProperty(keyOf("link"));
  if (QTextDocument* doc = s->textStorage()) {
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    restyle(*doc);
    cursor.endEditBlock();
  }
  s->setSelectedRange(selection);
  s->setTypingAttributes(typingAttributes(kept));
  afterRestyle();
}

void RichTextCore::dropTypingLink() {
  RichTextSurface* s = surface.data();
  if (!s) return;
  const int link = keyOf("link");
  QTextCharFormat own = ownAttributes(s->typingAttributes());
  if (!own.hasProperty(link)) return;
  own.clearProperty(link);
  s->setTypingAttributes(typingAttributes(own));
}

void RichTextCore::commit() {
  restyleSurface();
  if (surface) onChange(currentValue());
}

}  // namespace kandro::text::editor
