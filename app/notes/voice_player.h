// VoicePlayer: the one player of voice notes, shared by the voice bubbles,
// the recording strip's preview and the recorder (which stops it).
//
// A note is decoded once into the voice cache (voice_cache.h) on a worker of
// the player's own pool and then played from memory through the audio output
// at 1, 1.5 or 2 times its speed with its pitch kept. A note played to its
// end posts "mediaFinished" with its file id, once; a stop, pause, seek or new
// note makes every later end report of the abandoned segment harmless (the
// generation counter).
//
// Thread safety: a main-thread object. The decode runs on the pool and hands
// its result back with a queued call; the output's end report does the same.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QtQml/qqmlregistration.h>
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include "app/media/audio/audio_output.h"
#include "app/notes/voice_segment_source.h"

namespace kandro::app {
class AppNotifications;
}

namespace kandro::notes {

class VoicePlayer : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("the app's one voice player")
  Q_PROPERTY(QString fileId READ fileId NOTIFY fileIdChanged)
  Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
  Q_PROPERTY(double position READ position NOTIFY positionChanged)
  Q_PROPERTY(double duration READ duration NOTIFY durationChanged)
  Q_PROPERTY(float rate READ rate NOTIFY rateChanged)

 public:
  static constexpr int kPositionIntervalMs = 50;

  struct Deps {
    // The speaker; not owned, outlives the player.
    media::AudioOutput* output = nullptr;
    // False while a call is in any state but idle: no note starts then.
    std::function<bool()> callIsIdle = [] { return true; };
    // The cache folder; the user's voice cache when empty.
    QString cacheFolder;
    // Where a note's end is announced ("mediaFinished"); must outlive the
    // player. None: nowhere.
    app::AppNotifications* notices = nullptr;
  };

  explicit VoicePlayer(Deps deps, QObject* parent = nullptr);
  // Stops the output and waits for a decode still running.
  ~VoicePlayer() override;

  // Told a freshly decoded note's 64 levels (never for a cached one).
  std::function<void(const QString& fileId, const QByteArray& levels)> onWaveform;

  QString fileId() const { return fileId_; }
  bool isPlaying() const { return isPlaying_; }
  double position() const { return position_; }
  double duration() const { return duration_; }
  float rate() const { return rate_; }
  // The bus it announces on; null without one.
  app::AppNotifications* notices() const { return deps_.notices; }

  // Pauses the playing note `fileId`, resumes it, or loads and plays it from
  // the Ogg Opus file at `path`. Nothing starts while a call is not idle.
  Q_INVOKABLE void toggle(const QString& fileId, const QString& path);
  Q_INVOKABLE void pause();
  // Plays the loaded note from `frame`; nothing past its end.
  void playFrom(int64_t frame);
  // Unloads; the player becomes idle. Posts nothing.
  Q_INVOKABLE void stop();
  // Moves the current note to `fraction` (clamped to 0...1) of its length.
  Q_INVOKABLE void seek(const QString& fileId, double fraction);
  // 1 → 1.5 → 2 → 1, for every note until the app ends.
  Q_INVOKABLE void cycleRate();
  // The share of `fileId` played, 0 when it is not the current note.
  Q_INVOKABLE double progress(const QString& fileId) const;
  // The position timer's step: position from the frames played so far.
  void refreshPosition();

 signals:
  void fileIdChanged();
  void isPlayingChanged();
  void positionChanged();
  void durationChanged();
  void rateChanged();
  // A note was loaded (decoded or taken from the cache) and began to play.
  void loaded(const QString& fileId);

 private:
  void load(const QString& fileId, const QString& path);
  void applyLoad(const QString& fileId, std::shared_ptr<const std::vector<float>> samples,
                 const QByteArray& levels);
  void ended(uint64_t generation);
  void setFileId(const QString& v);
  void setPlaying(bool v);
  void setPosition(double v);
  void setDuration(double v);
  int64_t frameCount() const { return samples_ ? static_cast<int64_t>(samples_->size()) : 0; }

  Deps deps_;
  VoiceSegmentSource source_;
  QThreadPool pool_;
  QTimer timer_;
  QString fileId_;
  bool isPlaying_ = false;
  double position_ = 0;
  double duration_ = 0;
  float rate_ = 1.0f;
  std::shared_ptr<const std::vector<float>> samples_;  // the loaded note ("file")
  int64_t startFrame_ = 0;
  uint64_t generation_ = 0;
};

}  // namespace kandro::notes
