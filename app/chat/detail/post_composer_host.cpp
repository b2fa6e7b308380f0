#include "app/chat/detail/post_composer_host.h"

#include <QUuid>

#include "app/chat/detail/chat_detail_state.h"
#include "app/chat/detail/message_edit.h"
#include "app/chat/polls/poll_maps.h"
#include "app/media/files/file_picker.h"
#include "app/media/files/media_open_panel.h"
#include "app/media/prep/draft_files.h"
#include "app/media/prep/media_folders.h"

namespace kandro::chat {
PostComposerFlags postComposerFlags(store::ChatKind kind) {
  switch (kind) {
    case store::ChatKind::group:
      return {true, true, false};
    case store::ChatKind::channel:
      return {true, false, true};
    case store::ChatKind::direct:
      break;
  }
  return {};
}

PostComposerHost::PostComposerHost(QObject* parent) : QObject(parent) {}

ChatDetailState* PostComposerHost::screenState() const { return state_.data(); }

void PostComposerHost::setScreenState(ChatDetailState* screen) {
  if (screen == state_.data()) return;
  if (state_) {
    disconnect(state_, nullptr, this, nullptr);
    disconnect(state_->composer()->draft(), nullptr, this, nullptr);
  }
  state_ = screen;
  if (state_) {
    connect(state_, &ChatDetailState::chatChanged, this, &PostComposerHost::flagsChanged);
    connect(state_->composer()->draft(), &ChatScreenDraft::postDraftChanged, this,
            &PostComposerHost::filesChanged);
  }
  emit flagsChanged();
  emit filesChanged();
}

void PostComposerHost::setShowPostComposer(bool v) {
  if (v == show_) return;
  show_ = v;
  emit showPostComposerChanged();
}

QVariantList PostComposerHost::files() const {
  return state_ ? state_->composer()->draft()->draftEntries() : QVariantList{};
}

void PostComposerHost::setFiles(const QVariantList& files) {
  if (state_ && files != state_->composer()->draft()->draftEntries())
    state_->composer()->draft()->replaceDraftEntries(files);
}

QVariantList PostComposerHost::stripFiles() const {
  return state_ ? state_->composer()->draft()->postDraftList() : QVariantList{};
}

void PostComposerHost::setPoll(const QVariant& poll) {
  QVariant next;
  if (pollPayloadOf(poll)) next = poll;
  if (next == poll_) return;
  poll_ = next;
  emit pollChanged();
}

PostComposerFlags PostComposerHost::flags() const {
  return state_ && state_->chat() ? postComposerFlags(state_->chat()->kind()) : PostComposerFlags{};
}

void PostComposerHost::setValueTo(const text::RichTextValue& value) {
  if (value == value_) return;
  value_ = value;
  emit valueChanged();
}

QVariantMap PostComposerHost::trimmedValue() const {
  const text::RichTextValue trimmed = value_.trimmed();
  return {{"text", trimmed.text}, {"entities", text::entitiesToVariant(trimmed.entities)}};
}

void PostComposerHost::openPostComposer() {
  auto* vm = state_ ? state_->chatViewModel() : nullptr;
  if (vm) setValueTo(vm->composer()->composerValue());
  setShowPostComposer(true);
}

void PostComposerHost::attach() {
  if (!state_) return;
  // The room left is counted when the panel returns, against the draft as
  // it is then.
  QPointer<ChatDetailState> state(state_);
  media::FilePicker* picker = state_->composer()->filePicker();
  media::presentMediaOpenPanel(picker ? *picker : media::systemFilePicker(),
                               [state](const QStringList& paths) {
                                 if (state) state->composer()->draft()->addChosenDraftFiles(paths);
                               });
}

void PostComposerHost::addGif(const QString& path) {
  if (state_) state_->composer()->draft()->addDraftGIF(path);
}

void PostComposerHost::addSticker(const QString& path) {
  if (!state_ || path.isEmpty()) return;
  media::PostDraftFile draft;
  draft.id = QUuid::createUuid();
  draft.url = path;
  draft.sticker = true;
  state_->composer()->draft()->appendToDraft({draft});
}

void PostComposerHost::removeFile(const QVariantMap& file) {
  const auto gone = draftFileFromVariant(file);
  if (gone && state_) state_->composer()->draft()->removeDraft(*gone);
}

void PostComposerHost::setValue(const QString& text, const QVariantList& entities) {
  setValueTo({text, text::entitiesFromVariant(entities)});
}

void PostComposerHost::postComposerDismissed() {
  // The text first: whatever shows the composer's text once the sheet is
  // gone (the media send sheet's caption) finds it there.
  auto* vm = state_ ? state_->chatViewModel() : nullptr;
  if (vm && (vm->composer()->inputText() != value_.text ||
             vm->composer()->inputEntities() != value_.entities)) {
    vm->composer()->setInput(value_.text, value_.entities);
  }
  setShowPostComposer(false);
}

void PostComposerHost::publishDraftPost() {
  // The draft's files are the send's from here on: the draft lets go of
  // them without deleting them.
  if (state_)
    state_->composer()->sendDraft(value_, state_->composer()->draft()->takeDraft(),
                                  pollPayloadOf(poll_));
  const text::RichTextValue& empty = text::RichTextValue::empty();
  auto* vm = state_ ? state_->chatViewModel() : nullptr;
  if (vm) vm->composer()->setInput(empty.text, empty.entities);
  setValueTo(empty);
  setPoll({});
}

}  // namespace kandro::chat
