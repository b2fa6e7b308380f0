// RichTextCore: what arrives from the clipboard.
#include <map>

#include <QFont>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextList>

#include "app/text/editor/document_runs.h"
#include "app/text/editor/rich_text_core.h"
#include "app/text/formatted_text.h"

namespace kandro::text::editor {
namespace {

// A document that never loads a resource: pasted HTML may name pictures and
// style sheets on the network or on disk, and none of them is fetched.
class SealedDocument : public QTextDocument {
 public:
  using QTextDocument::QTextDocument;

 protected:
  QVariant loadResource(int, const QUrl&) override { return {}; }
};

struct Rewrite {
  const char* pattern;
  const char* replacement;  // "\\1" stands for the first capture
  QRegularExpression::PatternOptions options;
};

void rewrite(AttributedText& text, const Rewrite& r) {
  const QRegularExpression re(QString::fromUtf8(r.pattern), r.options);
  if (!re.isValid()) return;
  std::vector<QRegularExpressionMatch> matches;
  for (auto it = re.globalMatch(text.text); it.hasNext();) matches.push_back(it.next());
  for (auto m = matches.rbegin(); m != matches.rend(); ++m) {
    QString with = QString::fromUtf8(r.replacement);
    with.replace(QLatin1String("\\1"), m->captured(1));
    text.replace(static_cast<int>(m->capturedStart()), static_cast<int>(m->capturedLength()), with);
  }
}

}  // namespace

void RichTextCore::insertListMarkers(QTextDocument& document) {
  std::vector<std::pair<int, QString>> noted;
  std::map<const QTextList*, int> counts;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    const QString content = block.text();
    if (content.isEmpty() || content.startsWith(u'\t')) continue;
    const QTextList* list = block.textList();
    if (!list) continue;
    const int n = ++counts[list];
    const QString marker = list->format().style() == QTextListFormat::ListDecimal
                               ? QString::number(n) + QStringLiteral(". ")
                               : QStringLiteral("\u2022 ");
    noted.emplace_back(block.position(), marker);
  }
  QTextCursor cursor(&document);
  for (auto it = noted.rbegin(); it != noted.rend(); ++it) {
    cursor.setPosition(it->first);
    cursor.insertText(it->second, QTextCharFormat());
  }
}

void RichTextCore::normalizeLists(AttributedText& text) {
  using O = QRegularExpression;
  const Rewrite rewrites[] = {
      {"\r\n?|\u2028|\u2029", "\n", O::NoPatternOption},
      {"(?m)^\t*[\u2022\u25E6\u25AA\u2043\u2219]\t+", "\u2022 ", O::NoPatternOption},
      // Digits of every script, as the document may write them.
      {"(?m)^\t*(\\d+)[.)]\t+", "\\1. ", O::UseUnicodePropertiesOption},
      {"\n+\\z", "", O::NoPatternOption},
  };
  for (const auto& r : rewrites) rewrite(text, r);
}

std::optional<AttributedText> RichTextCore::pasteContent(const QByteArray* /*rtf*/,
                                                         const QByteArray* html) {
  if (!html || html->isEmpty()) return std::nullopt;
  SealedDocument doc;
  doc.setHtml(QString::fromUtf8(*html));
  insertListMarkers(doc);
  const int bold = keyOf("bold");
  const int italic = keyOf("italic");
  const int link = keyOf("link");
  AttributedText out;
  const QString raw = doc.toRawText();
  for (const auto& run : formatRuns(doc, 0, textLength(doc))) {
    QTextCharFormat own;
    if (run.format.fontWeight() >= QFont::DemiBold) own.setProperty(bold, true);
    if (run.format.fontItalic()) own.setProperty(italic, true);
    if (run.format.isAnchor()) {
      const QString href = run.format.anchorHref();
      if (FormattedText::isWebLink(href)) own.setProperty(link, href);
    }
    for (int i = run.range.location; i < run.range.end(); ++i) {
      // Pictures, other embedded objects and the marks of tables and frames
      // are not text.
      const char16_t c = raw.at(i).unicode();
      if (c == QChar::ObjectReplacementCharacter || c == 0xFDD0 || c == 0xFDD1) continue;
      out.text.push_back(raw.at(i));
      out.formats.push_back(own);
    }
  }
  normalizeLists(out);
  return out;
}

void RichTextCore::insert(const AttributedText& text) {
  RichTextSurface* s = surface.data();
  QTextDocument* doc = s ? s->textStorage() : nullptr;
  if (!doc) return;
  const TextRange sel = s->selectedRange();
  QTextCursor cursor(doc);
  cursor.beginEditBlock();
  cursor.setPosition(sel.location);
  cursor.setPosition(sel.end(), QTextCursor::KeepAnchor);
  cursor.removeSelectedText();
  int i = 0;
  const int n = static_cast<int>(text.text.size());
  while (i < n) {
    int j = i + 1;
    while (j < n &&
           text.formats[static_cast<std::size_t>(j)] == text.formats[static_cast<std::size_t>(i)]) {
      ++j;
    }
    cursor.insertText(text.text.mid(i, j - i),
                      typingAttributes(text.formats[static_cast<std::size_t>(i)]));
    i = j;
  }
  cursor.endEditBlock();
  s->setSelectedRange({sel.location + n, 0});
  commit();
}

}  // namespace kandro::text::editor
