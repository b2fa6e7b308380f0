// NoteServices: the app's one voice player and one play-next chain, made
// once with the app's long-lived models and shared by every chat screen.
//
// The wiring kept here: a received note announced as played ("mediaPlayed")
// is marked heard in the chain; a note that played to its end
// ("mediaFinished") is relayed to the chat screens (`noteFinished`); the
// levels the player works out when it
// first decodes a note are kept with the note's stored messages that have
// none yet, and their chats are told to refresh.
//
// Thread safety: a main-thread object, as the player and chain it owns.
#pragma once

#include <functional>
#include <memory>

#include <QtQml/qqmlregistration.h>
#include <QByteArray>
#include <QObject>
#include <QString>

#include "app/media/audio/audio_output.h"
#include "app/notes/media_chain.h"
#include "app/notes/voice_player.h"

namespace kandro::app {
class AppNotifications;
}

namespace kandro::store {
class StorageService;
}

namespace kandro::notes {

class NoteServices : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made with the app's models")
  Q_PROPERTY(kandro::notes::VoicePlayer* player READ player CONSTANT)
  Q_PROPERTY(kandro::notes::MediaChain* chain READ chain CONSTANT)

 public:
  struct Deps {
    // The speaker the player plays through; owned from here on.
    std::unique_ptr<media::AudioOutput> output;
    // False while a call is in any state but idle.
    std::function<bool()> callIsIdle = [] { return true; };
    // Where a note's levels are kept; none: they are not kept.
    store::StorageService* storage = nullptr;
    // The voice cache folder; the user's when empty.
    QString cacheFolder;
    // Where notes are announced as played and as finished, by the player and
    // by others; must outlive the services. None: the services hear of
    // neither, and the player announces nothing.
    app::AppNotifications* notices = nullptr;
  };

  explicit NoteServices(Deps deps, QObject* parent = nullptr);
  ~NoteServices() override;

  VoicePlayer* player() const { return player_.get(); }
  MediaChain* chain() const { return chain_.get(); }
  // False while a call is in any state but idle.
  bool callIsIdle() const { return !callIsIdle_ || callIsIdle_(); }

  // Keeps `levels` with the voice messages of `fileId` that have no levels
  // yet; true when one was changed.
  bool keepLevels(const QString& fileId, const QByteArray& levels);

 signals:
  // A note played to its end ("mediaFinished").
  void noteFinished(const QString& fileId);

 private:
  std::unique_ptr<media::AudioOutput> output_;
  store::StorageService* storage_ = nullptr;
  std::function<bool()> callIsIdle_;
  std::unique_ptr<MediaChain> chain_;
  std::unique_ptr<VoicePlayer> player_;
};

}  // namespace kandro::notes
