// The rich-text editor on screen: it attaches a `RichTextCore` to the
// document of a QML TextEdit and keeps the two in step. Typed text takes the
// typing format, every edit is restyled and read back into a value, and the
// value the screen binds is loaded into the document only when it is not the
// echo of what the editor itself published (so the caret never jumps while
// the user types). Loading a value empties the undo history.
//
// The TextEdit's own edits are processed on the next turn of the event loop;
// every command first finishes that work, so commands always see the typed
// text with its formatting.
//
// Thread safety: a QObject of the main thread.
#pragma once

#include <memory>
#include <optional>

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QUrl>
#include <QVariant>

#include "app/text/editor/rich_text_core.h"

namespace kandro::text::editor {

class TextEditSurface;

class EditorController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // The TextEdit whose document the editor formats.
  Q_PROPERTY(QQuickItem* textEdit READ textEdit WRITE setTextEdit NOTIFY textEditChanged)
  // The text field has the keyboard focus.
  Q_PROPERTY(bool editing READ editing WRITE setEditing NOTIFY editingChanged)
  // Pasted files, and a picture pasted without words, go to `pastedFiles`
  // (the screen reads them from the clipboard) instead of the text.
  Q_PROPERTY(bool acceptsFiles MEMBER acceptsFiles_ NOTIFY acceptsFilesChanged)
  // Raised after every selection change and every edit: the format bar's
  // states depend on it.
  Q_PROPERTY(int selectionTick READ selectionTick NOTIFY selectionTickChanged)

 public:
  explicit EditorController(QObject* parent = nullptr);
  ~EditorController() override;

  QQuickItem* textEdit() const { return textEdit_; }
  void setTextEdit(QQuickItem* item);
  bool editing() const { return editing_; }
  void setEditing(bool on);
  int selectionTick() const { return selectionTick_; }

  RichTextCore& core() { return core_; }

  // The screen's value (its binding changed).
  Q_INVOKABLE void setValue(const QString& text, const QVariantList& entities);
  Q_INVOKABLE QString currentText() const;
  Q_INVOKABLE QVariantList currentEntities() const;
  // No visible character.
  Q_INVOKABLE bool isBlank() const;

  Q_INVOKABLE bool isActive(const QString& kind);
  Q_INVOKABLE void toggle(const QString& kind);
  Q_INVOKABLE void setBlock(const QString& kind);
  Q_INVOKABLE void toggleList(bool numbered);
  // Return at a caret: true when lists or headings took it.
  Q_INVOKABLE bool handleNewline();
  // A line feed in place of the selection (Shift+Return), unless a list
  // continues.
  Q_INVOKABLE void insertLineBreak();
  // {"start", "length", "address"} of the selection, or null at a caret.
  Q_INVOKABLE QVariant linkSelection();
  Q_INVOKABLE void setLink(const QString& address, int start, int length);
  // Unformatted text in place of the selection (the emoji picker).
  Q_INVOKABLE void insertPlain(const QString& text);
  // The clipboard: files, then pictures, then formatted text, then plain text.
  Q_INVOKABLE void paste();
  Q_INVOKABLE void undo();
  // Finishes the TextEdit's edits and selection moves now (after a key).
  Q_INVOKABLE void flush();
  Q_INVOKABLE void redo();

 signals:
  void textEditChanged();
  void editingChanged();
  void acceptsFilesChanged();
  void selectionTickChanged();
  // The user changed the value: the screen's binding takes it.
  void edited(const QString& text, const QVariantList& entities);
  // Pictures from the clipboard, as PNG data, where the screen takes no
  // files.
  void pastedImages(const QVariantList& images);
  void pastedFiles(const QList<QUrl>& urls);

 private slots:
  void onSelectionChange();

 private:
  void onContentsChange(int position, int removed, int added);
  void schedule();
  void publish(const RichTextValue& value);
  void typingFromText();
  void tick();

  RichTextCore core_;
  QPointer<QQuickItem> textEdit_;
  std::unique_ptr<TextEditSurface> surface_;
  bool editing_ = false;
  bool acceptsFiles_ = false;
  int selectionTick_ = 0;
  RichTextValue bound_;
  std::optional<RichTextValue> published_;
  // Work of our own (commands, loading, restyling, undo): the document's
  // change signals are not typing then.
  bool busy_ = false;
  bool undoing_ = false;
  bool scheduled_ = false;
  bool contentChanged_ = false;
  bool selectionChanged_ = false;
  std::optional<TextRange> typed_;
  QMetaObject::Connection documentConnection_;
};

}  // namespace kandro::text::editor
