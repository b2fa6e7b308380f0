#include "app/text/editor/editor_controller.h"

#include <algorithm>

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QQuickTextDocument>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>

#include "app/text/editor/document_runs.h"

namespace kandro::text::editor {

namespace {

// Whether a pasted text is words rather than nothing or a lone link with a
// scheme.
bool carriesWords(const QString& pasted) {
  const QString text = pasted.trimmed();
  if (text.isEmpty()) return false;
  for (const QChar c : text) {
    if (c.isSpace()) return true;
  }
  const QUrl url(text, QUrl::StrictMode);
  return !url.isValid() || url.scheme().isEmpty();
}

}  // namespace

// The TextEdit as the core's surface: its document and selection, and a
// typing format kept here (the TextEdit has none the core could set).
class TextEditSurface : public RichTextSurface {
 public:
  explicit TextEditSurface(QQuickItem* edit) : edit_(edit) {}

  QTextDocument* textStorage() override {
    if (!edit_) return nullptr;
    auto* doc = edit_->property("textDocument").value<QQuickTextDocument*>();
    return doc ? doc->textDocument() : nullptr;
  }
  TextRange selectedRange() const override {
    if (!edit_) return {};
    const int start = edit_->property("selectionStart").toInt();
    const int end = edit_->property("selectionEnd").toInt();
    return {start, std::max(0, end - start)};
  }
  void setSelectedRange(TextRange range) override {
    if (!edit_) return;
    if (range.length == 0) {
      QMetaObject::invokeMethod(edit_.data(), "deselect");
      edit_->setProperty("cursorPosition", range.location);
    } else {
      QMetaObject::invokeMethod(edit_.data(), "select", Q_ARG(int, range.location),
                                Q_ARG(int, range.end()));
    }
  }
  QTextCharFormat typingAttributes() const override { return typing_; }
  void setTypingAttributes(const QTextCharFormat& format) override { typing_ = format; }

 private:
  QPointer<QQuickItem> edit_;
  QTextCharFormat typing_ = RichTextCore::typingAttributes();
};

namespace {

// Marks the controller busy for the scope: document signals raised meanwhile
// are our own edits.
class Busy {
 public:
  explicit Busy(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
  ~Busy() { flag_ = was_; }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;

 private:
  bool& flag_;
  bool was_;
};

QString normalizedLineBreaks(QString text) {
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  text.replace(u'\r', u'\n');
  text.replace(QChar(0x2028), u'\n');
  text.replace(QChar(0x2029), u'\n');
  return text;
}

}  // namespace

EditorController::EditorController(QObject* parent) : QObject(parent) {
  core_.onChange = [this](const RichTextValue& v) { publish(v); };
}

EditorController::~EditorController() = default;

void EditorController::setTextEdit(QQuickItem* item) {
  if (item == textEdit_) return;
  if (textEdit_) textEdit_->disconnect(this);
  QObject::disconnect(documentConnection_);
  textEdit_ = item;
  surface_ = item ? std::make_unique<TextEditSurface>(item) : nullptr;
  core_.surface = surface_.get();
  if (item) {
    for (const char* signal : {SIGNAL(cursorPositionChanged()), SIGNAL(selectionStartChanged()),
                               SIGNAL(selectionEndChanged())}) {
      connect(item, signal, this, SLOT(onSelectionChange()));
    }
    if (QTextDocument* doc = surface_->textStorage()) {
      documentConnection_ =
          connect(doc, &QTextDocument::contentsChange, this, &EditorController::onContentsChange);
      Busy b(busy_);
      RichTextCore::load(*doc, bound_);
    }
  }
  emit textEditChanged();
}

void EditorController::setEditing(bool on) {
  if (on == editing_) return;
  editing_ = on;
  emit editingChanged();
}

void EditorController::onContentsChange(int position, int removed, int added) {
  if (busy_) return;
  contentChanged_ = true;
  if (!undoing_ && added > 0) {
    if (!typed_) {
      typed_ = TextRange{position, added};
    } else {
      // Keeps one span over consecutive typing; later text shifts with the
      // change.
      int end = typed_->end();
      if (end > position) end = std::max(position + added, end + added - removed);
      const int start = std::min(typed_->location, position);
      end = std::max(end, position + added);
      typed_ = TextRange{start, end - start};
    }
  }
  schedule();
}

void EditorController::onSelectionChange() {
  if (busy_) return;
  selectionChanged_ = true;
  schedule();
}

void EditorController::schedule() {
  if (scheduled_) return;
  scheduled_ = true;
  QTimer::singleShot(0, this, [this] { flush(); });
}

void EditorController::typingFromText() {
  QTextDocument* doc = surface_ ? surface_->textStorage() : nullptr;
  if (!doc) return;
  QTextCursor cursor(doc);
  cursor.setPosition(std::clamp(surface_->selectedRange().location, 0, textLength(*doc)));
  surface_->setTypingAttributes(
      RichTextCore::typingAttributes(RichTextCore::ownAttributes(cursor.charFormat())));
}

void EditorController::flush() {
  if (!scheduled_) return;
  scheduled_ = false;
  QTextDocument* doc = surface_ ? surface_->textStorage() : nullptr;
  if (!doc) return;
  Busy b(busy_);
  if (contentChanged_) {
    contentChanged_ = false;
    const std::optional<TextRange> typed = typed_;
    typed_.reset();
    QTextCursor cursor(doc);
    cursor.joinPreviousEditBlock();
    if (typed && typed->length > 0) {
      const QTextCharFormat own = RichTextCore::ownAttributes(surface_->typingAttributes());
      const int length = textLength(*doc);
      const int from = std::clamp(typed->location, 0, length);
      const int to = std::clamp(typed->end(), from, length);
      changeRuns(*doc, {from, to - from}, [&](const QTextCharFormat& f) {
        QTextCharFormat next = f;
        for (const auto kind : RichTextCore::allKinds) {
          next.clearProperty(RichTextCore::keyOf(kind));
        }
        next.merge(own);
        return next;
      });
    } else {
      typingFromText();
    }
    core_.restyleSurface();
    cursor.endEditBlock();
    publish(core_.currentValue());
  } else if (selectionChanged_) {
    typingFromText();
  }
  selectionChanged_ = false;
  core_.dropTypingLink();
  tick();
}

void EditorController::publish(const RichTextValue& value) {
  published_ = value;
  if (value == bound_) return;
  bound_ = value;
  emit edited(value.text, entitiesToVariant(value.entities));
}

void EditorController::tick() {
  ++selectionTick_;
  emit selectionTickChanged();
}

void EditorController::setValue(const QString& text, const QVariantList& entities) {
  flush();
  const RichTextValue b{text, entitiesFromVariant(entities)};
  bound_ = b;
  QTextDocument* doc = surface_ ? surface_->textStorage() : nullptr;
  if (!doc) return;
  if (RichTextCore::read(*doc) == b) return;
  if (editing_ && !b.text.isEmpty() && published_ && *published_ == b) return;
  {
    Busy busy(busy_);
    RichTextCore::load(*doc, b);
    surface_->setTypingAttributes(RichTextCore::typingAttributes());
    surface_->setSelectedRange({textLength(*doc), 0});
  }
  tick();
}

QString EditorController::currentText() const { return core_.currentValue().text; }

QVariantList EditorController::currentEntities() const {
  return entitiesToVariant(core_.currentValue().entities);
}

bool EditorController::isBlank() const { return core_.currentValue().trimmed().text.isEmpty(); }

bool EditorController::isActive(const QString& kind) { return core_.isActive(kind.toStdString()); }

void EditorController::toggle(const QString& kind) {
  flush();
  {
    Busy b(busy_);
    core_.toggle(kind.toStdString());
  }
  tick();
}

void EditorController::setBlock(const QString& kind) {
  flush();
  {
    Busy b(busy_);
    core_.setBlock(kind.toStdString());
  }
  tick();
}

void EditorController::toggleList(bool numbered) {
  flush();
  {
    Busy b(busy_);
    core_.toggleList(numbered);
  }
  tick();
}

bool EditorController::handleNewline() {
  flush();
  if (!surface_) return false;
  const TextRange sel = surface_->selectedRange();
  if (sel.length > 0) return false;
  bool handled = false;
  {
    Busy b(busy_);
    handled = core_.handleNewline(sel.location);
  }
  if (handled) tick();
  return handled;
}

void EditorController::insertLineBreak() {
  flush();
  if (!surface_) return;
  const TextRange sel = surface_->selectedRange();
  if (sel.length == 0 && handleNewline()) return;
  {
    Busy b(busy_);
    core_.insert(AttributedText::plain(QStringLiteral("\n"),
                                       RichTextCore::ownAttributes(surface_->typingAttributes())));
  }
  tick();
}

QVariant EditorController::linkSelection() {
  flush();
  const auto sel = core_.linkSelection();
  if (!sel) return {};
  QVariantMap m{{"start", sel->range.location}, {"length", sel->range.length}};
  if (sel->address) m.insert("address", *sel->address);
  return m;
}

void EditorController::setLink(const QString& address, int start, int length) {
  flush();
  {
    Busy b(busy_);
    core_.setLink(address, {start, length});
  }
  tick();
}

void EditorController::insertPlain(const QString& text) {
  flush();
  {
    Busy b(busy_);
    core_.insert(AttributedText::plain(text));
  }
  tick();
}

void EditorController::paste() {
  flush();
  const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
  if (!mime || !surface_) return;
  if (acceptsFiles_ && mime->hasUrls()) {
    QList<QUrl> files;
    for (const QUrl& url : mime->urls()) {
      if (url.isLocalFile()) files.push_back(url);
    }
    if (!files.isEmpty()) {
      emit pastedFiles(files);
      return;
    }
  }
  // A picture copied as such is an attachment like a picture file where the
  // screen takes files (it becomes a draft with the send sheet), unless words
  // came with it, which paste as text. A lone link is no words: it is where a
  // copied picture came from.
  if (acceptsFiles_ && mime->hasImage() && !carriesWords(mime->text())) {
    emit pastedFiles({});
    return;
  }
  if (mime->hasImage()) {
    const QImage image = qvariant_cast<QImage>(mime->imageData());
    QByteArray png;
    QBuffer buffer(&png);
    if (!image.isNull() && buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG")) {
      emit pastedImages({png});
    }
    return;
  }
  std::optional<AttributedText> content;
  if (mime->hasHtml()) {
    const QByteArray html = mime->html().toUtf8();
    content = RichTextCore::pasteContent(nullptr, &html);
  }
  if (!content || content->text.isEmpty()) {
    const QString text = normalizedLineBreaks(mime->text());
    if (text.isEmpty()) return;
    content =
        AttributedText::plain(text, RichTextCore::ownAttributes(surface_->typingAttributes()));
  }
  {
    Busy b(busy_);
    core_.insert(*content);
  }
  tick();
}

void EditorController::undo() {
  flush();
  QTextDocument* doc = surface_ ? surface_->textStorage() : nullptr;
  if (!doc) return;
  Busy b(undoing_);
  doc->undo();
  flush();
}

void EditorController::redo() {
  flush();
  QTextDocument* doc = surface_ ? surface_->textStorage() : nullptr;
  if (!doc) return;
  Busy b(undoing_);
  doc->redo();
  flush();
}

}  // namespace kandro::text::editor
