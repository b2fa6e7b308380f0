// What the editor's core reads and changes: a text document, the selection in
// it and the format that typed text takes. The text field on screen adapts
// its TextEdit to this; `DocumentSurface` keeps all three itself, for editing
// off screen and in tests.
//
// Positions and lengths count UTF-16 units of the document's text, a line
// break being one unit.
//
// Thread safety: main thread only, like the documents behind them.
#pragma once

#include <QObject>
#include <QTextCharFormat>
#include <QTextDocument>

namespace kandro::text::editor {

struct TextRange {
  int location = 0;
  int length = 0;

  int end() const { return location + length; }
  friend bool operator==(const TextRange&, const TextRange&) = default;
};

class RichTextSurface : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // None when the view has no document (the core then edits an empty one).
  virtual QTextDocument* textStorage() = 0;
  virtual TextRange selectedRange() const = 0;
  virtual void setSelectedRange(TextRange range) = 0;
  virtual QTextCharFormat typingAttributes() const = 0;
  virtual void setTypingAttributes(const QTextCharFormat& format) = 0;
};

// A surface that owns its document, selection and typing format.
class DocumentSurface : public RichTextSurface {
  Q_OBJECT

 public:
  explicit DocumentSurface(QObject* parent = nullptr);

  QTextDocument* textStorage() override { return &document_; }
  TextRange selectedRange() const override { return selection_; }
  void setSelectedRange(TextRange range) override;
  QTextCharFormat typingAttributes() const override { return typing_; }
  void setTypingAttributes(const QTextCharFormat& format) override { typing_ = format; }

  // Types `text` over the selection as a user would: it takes the typing
  // format and the caret ends after it.
  void type(const QString& text);

 private:
  QTextDocument document_;
  TextRange selection_;
  QTextCharFormat typing_;
};

}  // namespace kandro::text::editor
