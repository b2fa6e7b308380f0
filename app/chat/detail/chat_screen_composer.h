// `ChatScreenComposer`: the open chat's composer as the screen holds it
// (`ChatDetailState::composer`): its attachments (chat_screen_draft.h), the
// quote waiting in it (chat_screen_quote.h), the edit sheet's message
// (chat_screen_editing.h), the field's keyboard focus, the typing and
// recording signals towards the peer and the sends (chat_send_draft.h).
//
// Thread safety: main thread only, like the screen that owns it.
#pragma once

#include <optional>
#include <vector>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>

#include "app/chat/detail/chat_screen_draft.h"
#include "app/chat/detail/chat_screen_editing.h"
#include "app/chat/detail/chat_screen_quote.h"
#include "app/media/prep/draft_files.h"
#include "app/store/row_types.h"
#include "app/text/rich_text_value.h"

namespace kandro::media {
class FilePicker;
}  // namespace kandro::media

namespace kandro::chat {

class ScreenChat;
class ChatScreenCapabilities;
class ChatScreenSelection;

class ChatScreenComposer : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("The composer of a ChatDetailState")
  // The attachments: the draft files, the chooser, drops and the oversized
  // video's alert.
  Q_PROPERTY(kandro::chat::ChatScreenDraft* draft READ draft CONSTANT)
  // The quote waiting in the composer.
  Q_PROPERTY(kandro::chat::ChatScreenQuote* quote READ quote CONSTANT)
  // The edit sheet's message and its save.
  Q_PROPERTY(kandro::chat::ChatScreenEditing* editing READ editing CONSTANT)
  Q_PROPERTY(
      bool isInputFocused READ isInputFocused WRITE setInputFocused NOTIFY isInputFocusedChanged)

 public:
  // `capabilities` and `selection` are the screen's and outlive this part.
  ChatScreenComposer(const ScreenChat& screen, QObject* parent,
                     const ChatScreenCapabilities& capabilities, ChatScreenSelection& selection);

  // The composer as a new screen has it (another chat on the screen).
  void reset();

  ChatScreenDraft* draft() const { return draft_; }
  ChatScreenQuote* quote() const { return quote_; }
  ChatScreenEditing* editing() const { return editing_; }
  // Keyboard focus of the message field.
  bool isInputFocused() const { return inputFocused_; }
  void setInputFocused(bool v);

  // Tests answer the screen's file dialogs themselves (choosing attachments,
  // saving a message's file); null: the desktop's dialogs.
  void setFilePicker(media::FilePicker* picker) { filePicker_ = picker; }
  media::FilePicker* filePicker() const { return filePicker_; }

  // The composer's text changed: the typing signal towards the peer is sent
  // (throttled) or, for an empty text, ended by the app state. Channels get
  // no typing signals.
  Q_INVOKABLE void composerTextChanged(const QString& text);
  // A send is about to happen: the typing signal towards the peer ends.
  Q_INVOKABLE void endTyping();
  // The composer's recorder started (`recording`) or stopped recording a
  // note of `kind` ("voice" or "videoNote"): the peer is told, again every
  // 3.5 s until it stops.
  Q_INVOKABLE void recordingChanged(bool recording, const QString& kind);

  // Composed text with draft files and, from the post composer, a poll
  // leaves the open chat (see chat_send_draft.h); nothing without a chat.
  void sendDraft(const text::RichTextValue& value, const std::vector<media::PostDraftFile>& files,
                 const std::optional<store::PollPayload>& poll);
  // The composer's send button and submit key: the composer's text goes out
  // through `sendDraft` and the composer is emptied.
  Q_INVOKABLE void sendFromComposer();

 signals:
  void isInputFocusedChanged();

 private:
  const ScreenChat& screen_;
  ChatScreenDraft* draft_;
  ChatScreenQuote* quote_;
  ChatScreenEditing* editing_;
  bool inputFocused_ = false;
  media::FilePicker* filePicker_ = nullptr;
};

}  // namespace kandro::chat
