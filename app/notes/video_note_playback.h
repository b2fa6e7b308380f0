// VideoNotePlayback: plays one video note file and publishes what the note
// views draw: whether it plays, the position and length in seconds and the
// progress ring's fraction. No playlist, looping, muting or speed.
//
// A note never starts while a call is in any state but idle, and starting
// one stops the voice player; both are checked only when a player is made,
// so a paused note resumes even during a call. At the end the note goes
// back to 0 and `onEnd` runs once.
//
// Made from QML, it plays through QMediaPlayer into `videoSink` (the
// surface's), with the call state and the voice player of `notes`.
//
// Thread safety: a main-thread object; the media's end report and the 50 ms
// position timer run there.
#pragma once

#include <functional>
#include <memory>

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QVideoSink>

#include "app/notes/note_services.h"

namespace kandro::notes {

class VoicePlayer;

// The media player as the playback drives it (QMediaPlayer in the app).
class VideoNoteMedia {
 public:
  virtual ~VideoNoteMedia() = default;
  // Called on the main thread when the media reaches its end.
  std::function<void()> onEnd;
  virtual void play() = 0;
  virtual void pause() = 0;
  virtual void seek(double seconds) = 0;
  virtual double position() const = 0;
  // The item's length; 0, negative or not finite while unknown.
  virtual double duration() const = 0;
  // Where the picture goes from now on; none: nowhere.
  virtual void setVideoSink(QVideoSink* sink) = 0;
};

// QMediaPlayer with an audio output on the default device.
std::unique_ptr<VideoNoteMedia> makeQtVideoNoteMedia(const QString& path, QObject* videoSink);

class VideoNotePlayback : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(bool hasPlayer READ hasPlayer NOTIFY stateChanged)
  Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY stateChanged)
  Q_PROPERTY(double currentTime READ currentTime NOTIFY timeChanged)
  Q_PROPERTY(double duration READ duration NOTIFY timeChanged)
  Q_PROPERTY(double progress READ progress NOTIFY timeChanged)
  // Where the picture goes; a new sink shows the same player.
  Q_PROPERTY(QVideoSink* videoSink READ videoSink WRITE setVideoSink NOTIFY videoSinkChanged)
  // The call state and voice player a note made from QML follows.
  Q_PROPERTY(kandro::notes::NoteServices* notes READ notes WRITE setNotes NOTIFY notesChanged)

 public:
  static constexpr int kTickMs = 50;

  struct Deps {
    // QMediaPlayer into `videoSink` when unset.
    std::function<std::unique_ptr<VideoNoteMedia>(const QString& path)> makeMedia;
    std::function<bool()> callIsIdle = [] { return true; };
    VoicePlayer* voicePlayer = nullptr;  // not owned; may be null
  };

  // Plays through QMediaPlayer, with the call state and voice player of
  // `notes` once given (any call counts as idle before).
  explicit VideoNotePlayback(QObject* parent = nullptr);
  explicit VideoNotePlayback(Deps deps, QObject* parent = nullptr);
  ~VideoNotePlayback() override;

  std::function<void()> onEnd;

  bool hasPlayer() const { return media_ != nullptr; }
  bool isPlaying() const { return isPlaying_; }
  double currentTime() const { return currentTime_; }
  double duration() const { return duration_; }
  // currentTime / duration capped at 1; 0 while the length is unknown.
  double progress() const;
  QVideoSink* videoSink() const { return videoSink_; }
  void setVideoSink(QVideoSink* sink);
  NoteServices* notes() const { return notes_; }
  void setNotes(NoteServices* services);

  // Starts `path`, or pauses or resumes the note already loaded (the path
  // is then ignored).
  Q_INVOKABLE void toggle(const QString& path);
  Q_INVOKABLE void stop();
  Q_INVOKABLE void seek(double seconds);
  // The position timer's step.
  void tick();

 signals:
  void stateChanged();
  void timeChanged();
  void videoSinkChanged();
  // The media reached its end (after `onEnd`).
  void finished();
  void notesChanged();

 private:
  void ended();
  void setPlaying(bool v);

  Deps deps_;
  QPointer<QVideoSink> videoSink_;
  QPointer<NoteServices> notes_;
  std::unique_ptr<VideoNoteMedia> media_;
  QTimer timer_;
  bool isPlaying_ = false;
  double currentTime_ = 0;
  double duration_ = 0;
};

}  // namespace kandro::notes
