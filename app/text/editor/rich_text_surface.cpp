#include "app/text/editor/rich_text_surface.h"

#include <algorithm>

#include <QTextCursor>

namespace kandro::text::editor {

DocumentSurface::DocumentSurface(QObject* parent) : RichTextSurface(parent) {}

void DocumentSurface::setSelectedRange(TextRange range) {
  const int size = std::max(0, document_.characterCount() - 1);
  range.location = std::clamp(range.location, 0, size);
  range.length = std::clamp(range.length, 0, size - range.location);
  selection_ = range;
}

void DocumentSurface::type(const QString& text) {
  QTextCursor cursor(&document_);
  cursor.setPosition(selection_.location);
  cursor.setPosition(selection_.end(), QTextCursor::KeepAnchor);
  cursor.insertText(text, typing_);
  selection_ = {selection_.location + static_cast<int>(text.size()), 0};
}

}  // namespace kandro::text::editor
