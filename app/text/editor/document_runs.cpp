#include "app/text/editor/document_runs.h"

#include <algorithm>

#include <QTextBlock>
#include <QTextCursor>

namespace kandro::text::editor {
namespace {

bool isTerminator(QChar c) {
  const char16_t u = c.unicode();
  return u == u'\n' || u == u'\r' || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// Every run of the document in text order, paragraph breaks as runs of one.
template <typename Visit>
void eachRun(const QTextDocument& document, Visit visit) {
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    for (auto it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment f = it.fragment();
      if (f.isValid()) visit(FormatRun{{f.position(), f.length()}, f.charFormat()});
    }
    const QTextBlock next = block.next();
    if (next.isValid()) {
      visit(FormatRun{{block.position() + block.length() - 1, 1}, next.charFormat()});
    }
  }
}

}  // namespace

int textLength(const QTextDocument& document) { return std::max(0, document.characterCount() - 1); }

std::vector<FormatRun> formatRuns(const QTextDocument& document, int from, int to) {
  std::vector<FormatRun> out;
  eachRun(document, [&](FormatRun run) {
    const int start = std::max(from, run.range.location);
    const int end = std::min(to, run.range.end());
    if (start >= end) return;
    run.range = {start, end - start};
    if (!out.empty() && out.back().range.end() == start && out.back().format == run.format) {
      out.back().range.length += run.range.length;
    } else {
      out.push_back(std::move(run));
    }
  });
  return out;
}

QTextCharFormat charFormatAt(const QTextDocument& document, int position) {
  const auto runs = formatRuns(document, position, position + 1);
  return runs.empty() ? QTextCharFormat() : runs.front().format;
}

bool changeRuns(QTextDocument& document, TextRange range,
                const std::function<QTextCharFormat(const QTextCharFormat&)>& change) {
  std::vector<FormatRun> changed;
  for (auto& run : formatRuns(document, range.location, range.end())) {
    QTextCharFormat next = change(run.format);
    if (next != run.format) changed.push_back({run.range, std::move(next)});
  }
  QTextCursor cursor(&document);
  for (const auto& run : changed) {
    cursor.setPosition(run.range.location);
    cursor.setPosition(run.range.end(), QTextCursor::KeepAnchor);
    cursor.setCharFormat(run.format);
  }
  return !changed.empty();
}

TextRange lineRange(const QString& text, TextRange range) {
  const int size = static_cast<int>(text.size());
  int start = std::clamp(range.location, 0, size);
  while (start > 0 && !isTerminator(text.at(start - 1))) --start;
  // A CR LF pair is one terminator: a line never starts between them.
  int last = std::clamp(range.length > 0 ? range.end() - 1 : range.location, 0, size);
  int end = last;
  while (end < size && !isTerminator(text.at(end))) ++end;
  if (end < size) {
    if (text.at(end) == u'\r' && end + 1 < size && text.at(end + 1) == u'\n') ++end;
    ++end;
  }
  return {start, std::max(0, end - start)};
}

TextRange withoutTrailingLineFeeds(const QString& text, TextRange range) {
  while (range.length > 0 && text.at(range.end() - 1) == u'\n') --range.length;
  return range;
}

}  // namespace kandro::text::editor
