#include "app/chat/detail/chat_screen_composer.h"

#include "app/chat/chat_view_model.h"
#include "app/chat/detail/chat_send_draft.h"
#include "app/chat/detail/screen_chat.h"
#include "app/state/app_view_model.h"

namespace kandro::chat {

ChatScreenComposer::ChatScreenComposer(const ScreenChat& screen, QObject* parent,
                                       const ChatScreenCapabilities& capabilities,
                                       ChatScreenSelection& selection)
    : QObject(parent),
      screen_(screen),
      draft_(new ChatScreenDraft(screen, parent, capabilities, [this] { return filePicker_; })),
      quote_(new ChatScreenQuote(screen, parent, selection, [this] { setInputFocused(true); })),
      editing_(new ChatScreenEditing(screen, parent, capabilities)) {}

void ChatScreenComposer::reset() {
  draft_->reset();
  inputFocused_ = false;
  emit isInputFocusedChanged();
}

void ChatScreenComposer::setInputFocused(bool v) {
  if (inputFocused_ == v) return;
  inputFocused_ = v;
  emit isInputFocusedChanged();
}

void ChatScreenComposer::composerTextChanged(const QString& text) {
  const store::ChatPtr& chat = screen_.chat();
  state::AppViewModel* app = screen_.appViewModel();
  // Nobody is told that the user is writing a channel post.
  if (!chat || !app || chat->kind() == store::ChatKind::channel) return;
  app->activity().scheduleTypingStop(text.toStdString(), chat->peerKandroId());
}

void ChatScreenComposer::endTyping() {
  const store::ChatPtr& chat = screen_.chat();
  state::AppViewModel* app = screen_.appViewModel();
  if (!chat || !app) return;
  app->activity().stopTyping(chat->peerKandroId());
}

void ChatScreenComposer::recordingChanged(bool recording, const QString& kind) {
  const store::ChatPtr& chat = screen_.chat();
  state::AppViewModel* app = screen_.appViewModel();
  if (!chat || !app) return;
  if (!recording) {
    app->activity().stopRecordingSignal(chat->peerKandroId());
    return;
  }
  const auto activity = kind == QLatin1String("voice") ? app::PeerActivity::recordingAudio
                                                       : app::PeerActivity::recordingVideo;
  app->activity().startRecordingSignal(activity, chat->peerKandroId());
}

void ChatScreenComposer::sendDraft(const text::RichTextValue& value,
                                   const std::vector<media::PostDraftFile>& files,
                                   const std::optional<store::PollPayload>& poll) {
  ChatViewModel* vm = screen_.chatViewModel();
  const store::ChatPtr& chat = screen_.chat();
  if (vm && chat) chat::sendDraft(*vm, *chat, value, files, poll);
}

void ChatScreenComposer::sendFromComposer() {
  ChatViewModel* vm = screen_.chatViewModel();
  const store::ChatPtr& chat = screen_.chat();
  if (!vm || !chat) return;
  // Sending hands the draft's files on: they are no longer the draft's to
  // delete.
  chat::sendFromComposer(*vm, *chat, draft_->takeDraft());
}

}  // namespace kandro::chat
