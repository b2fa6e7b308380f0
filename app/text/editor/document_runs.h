// The character formats of a document as runs over its text, line breaks
// included (the format of a paragraph break is the character format of the
// paragraph after it), and the line ranges the editing commands work on.
//
// Thread safety: main thread only, like the documents.
#pragma once

#include <functional>
#include <vector>

#include <QString>
#include <QTextCharFormat>
#include <QTextDocument>

#include "app/text/editor/rich_text_surface.h"

namespace kandro::text::editor {

struct FormatRun {
  TextRange range;
  QTextCharFormat format;
};

// The runs that overlap [from, to), cut to it, in text order.
std::vector<FormatRun> formatRuns(const QTextDocument& document, int from, int to);
// The format of the unit at `position` (inside the text).
QTextCharFormat charFormatAt(const QTextDocument& document, int position);
// Rewrites every run of `range` for which `change` gives another format;
// true when one changed. The caller wraps it in an edit block.
bool changeRuns(QTextDocument& document, TextRange range,
                const std::function<QTextCharFormat(const QTextCharFormat&)>& change);
// The length of the document's text.
int textLength(const QTextDocument& document);

// The whole lines that `range` touches, terminators included (a caret: its
// line). Terminators: line feed, carriage return (and CR LF), U+0085,
// U+2028, U+2029.
TextRange lineRange(const QString& text, TextRange range);
// `range` shortened from its end while it ends with a line feed.
TextRange withoutTrailingLineFeeds(const QString& text, TextRange range);

}  // namespace kandro::text::editor
