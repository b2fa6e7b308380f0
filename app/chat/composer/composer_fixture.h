// Test-only: a real chat view model for the composer screens, over a store in
// a temporary folder and an SDK client stand-in that records what is sent.
//
// Thread safety: main thread only; the recording client is safe from the view
// model's send threads.
#pragma once

#include <memory>

#include <QObject>
#include <QStringList>
#include <QTemporaryDir>

#include "app/chat/chat_view_model.h"
#include "app/chat/composer/send_key_setting.h"
#include "app/media/audio/hand_audio_devices.h"
#include "app/notes/message_recorder.h"
#include "app/store/storage_service.h"

namespace kandro::chat::testing {

class ScreenViewModel;

class ComposerFixture : public QObject {
  Q_OBJECT
  Q_PROPERTY(kandro::chat::ChatViewModel* chatViewModel READ chatViewModel CONSTANT)
  // The view model's session: `connected` and the own id.
  Q_PROPERTY(kandro::chat::SessionView* session READ session CONSTANT)
  // The chat screen's recorder over the view model, on a hand-driven
  // microphone and a manual clock.
  Q_PROPERTY(kandro::notes::MessageRecorder* recorder READ recorder CONSTANT)

 public:
  ComposerFixture();
  ~ComposerFixture() override;

  ChatViewModel* chatViewModel();
  SessionView* session();
  notes::MessageRecorder* recorder() const { return recorder_.get(); }
  // The send-key setting the screens' engine is given.
  SendKeySetting& sendKey() { return *sendKey_; }

  // Signs in as `user` with an issued session; `connected` turns true later.
  Q_INVOKABLE void connectAs(const QString& user);
  // Ends the session without keeping its cursors; `connected` turns false
  // later.
  Q_INVOKABLE void disconnect();
  // The texts handed to the SDK so far, in order.
  Q_INVOKABLE QStringList sentTexts() const;
  Q_INVOKABLE void setSendWithReturn(bool on);
  // The microphone gives `seconds` of a tone and the clock moves as far.
  Q_INVOKABLE void speak(double seconds);
  // The media payloads handed to the SDK so far (JSON texts), in order.
  Q_INVOKABLE QStringList sentMedia() const;
  // Writes an animated GIF (folder "gif" or "gif-saved") or a PNG (any other
  // folder), coloured after `name`, to Media/`folder`/`name`; its path.
  Q_INVOKABLE QString putLibraryFile(const QString& folder, const QString& name);
  // Has the emoji catalogue made ahead, as the app does at its start; true
  // once it is.
  Q_INVOKABLE bool emojiCatalogueLoadedAhead();

 private:
  QTemporaryDir dir_;
  std::shared_ptr<store::ModelContext> context_;
  store::StorageService storage_;
  std::unique_ptr<ScreenViewModel> screen_;
  media::testing::HandMicrophone* mic_ = nullptr;  // owned by the recorder's recording
  double clock_ = 1000;
  std::unique_ptr<notes::MessageRecorder> recorder_;
  std::unique_ptr<SendKeySetting> sendKey_ = std::make_unique<SendKeySetting>(nullptr);
};

}  // namespace kandro::chat::testing
