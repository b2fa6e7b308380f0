// MessageRecorder: the composer's recorder of voice notes and round video
// notes. It owns one recording at a time: the in-call and permission checks,
// the capture, the running time with its automatic stop (600 s for a voice
// note, 120 s for a video note), the live level, the finished note in
// preview, and its hand-over for sending or its removal.
//
// Phases: idle → recording (held, then perhaps locked) → processing →
// preview → idle. A voice note shorter than 500 ms, a video note without a
// picture and a failed preparation go back to idle.
//
// Without a video-note capture (no camera wired in) every recording is a
// voice note and the kind does not switch.
//
// Voice notes are written into the media folder "voice"; raw video captures
// into the app's private temporary folder (owner-only), never the shared
// system temporary folder.
//
// Its parts: the meter (the running time and the live level) and the
// preview (the finished note and its video playback).
//
// Thread safety: a main-thread object. The voice recorder's levels, the
// permission answer and the video-note recorder's answers are moved to the
// main thread with queued calls guarded by a QPointer.
#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QtQml/qqmlregistration.h>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "app/media/audio/audio_input.h"
#include "app/media/prep/media_preparation.h"
#include "app/notes/note_preview.h"
#include "app/notes/recording_meter.h"
#include "app/notes/recording_strip_rules.h"
#include "app/notes/video_note_capture.h"
#include "app/notes/voice_recorder.h"

namespace kandro::notes {

class MediaChain;
class VoicePlayer;

class MessageRecorder : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the chat screen")
  Q_PROPERTY(QString phase READ phaseText NOTIFY phaseChanged)
  Q_PROPERTY(QString kindRaw READ kindRaw NOTIFY kindChanged)
  Q_PROPERTY(bool isVoice READ isVoice NOTIFY kindChanged)
  // Video notes can be captured here (a camera is wired in).
  Q_PROPERTY(bool canRecordVideo READ canRecordVideo CONSTANT)
  Q_PROPERTY(bool starting READ starting NOTIFY startingChanged)
  Q_PROPERTY(QString error READ error WRITE setError NOTIFY errorChanged)
  // The recording strip's items, left to right (see stripItems).
  Q_PROPERTY(QStringList stripItems READ stripItemNames NOTIFY stripChanged)
  Q_PROPERTY(kandro::notes::RecordingMeter* meter READ meter CONSTANT)
  Q_PROPERTY(kandro::notes::NotePreview* preview READ preview CONSTANT)

 public:
  static constexpr double kVoiceLimitSeconds = 600;
  static constexpr double kVideoLimitSeconds = 120;
  static constexpr int64_t kShortestVoiceMs = 500;
  static constexpr int kTickMs = 100;

  struct Deps {
    // A new microphone input for each voice note.
    std::function<std::unique_ptr<media::AudioInput>()> makeVoiceInput;
    std::shared_ptr<media::MicrophonePermission> permission =
        std::make_shared<media::GrantedMicrophonePermission>();
    std::function<bool()> callIsIdle = [] { return true; };
    VoicePlayer* player = nullptr;      // not owned; may be null
    MediaChain* chain = nullptr;        // not owned; may be null
    VideoNoteCapture* video = nullptr;  // not owned; null: no camera here
    // Stops the preview's playback; the preview's video playback when unset.
    std::function<void()> stopVideoPreview;
    // The chat view model's insertOutgoingMediaRow.
    std::function<void(const media::PreparedMedia&, const QString& peer)> insertOutgoingMediaRow;
    // Seconds on a steady clock.
    std::function<double()> now;
    QString voiceFolder;  // the media folder "voice" when empty
    QString rawFolder;    // the private temporary folder when empty
  };

  explicit MessageRecorder(Deps deps, QObject* parent = nullptr);
  ~MessageRecorder() override;

  std::function<void(const QString&)> log;

  RecorderPhase phase() const { return phase_; }
  QString phaseText() const { return phaseName(phase_); }
  // The kind a hold records: the stored choice, or "voice" where no video
  // note can be captured (the stored choice is kept for when one can).
  QString kindRaw() const;
  bool isVoice() const { return kindRaw() == QLatin1String("voice"); }
  bool canRecordVideo() const { return deps_.video != nullptr; }
  bool starting() const { return starting_; }
  QString error() const { return error_; }
  void setError(const QString& text);
  QString fileId() const { return fileId_; }
  QStringList stripItemNames() const;
  // The running time and the live level.
  RecordingMeter* meter() const { return meter_.get(); }
  // The finished note and its video playback.
  NotePreview* preview() const { return preview_.get(); }
  // Shows the camera's live picture in `sink` (none: nowhere).
  Q_INVOKABLE void showCameraIn(QVideoSink* sink);

  Q_INVOKABLE void start();
  Q_INVOKABLE void stop();
  Q_INVOKABLE void cancel();
  Q_INVOKABLE void send(const QString& peer);
  Q_INVOKABLE void toggleKind();
  Q_INVOKABLE void switchCamera();
  // The composer locks a held recording.
  Q_INVOKABLE void lock();
  // The running-time timer's step.
  void tick();

 signals:
  void phaseChanged();
  void kindChanged();
  void startingChanged();
  void errorChanged();
  void stripChanged();

 private:
  void startVoice();
  void startVideo();
  void beginRecording();
  void stopVideo();
  void discardFiles();
  void stopTimer();
  void stopPlayback();
  void setPhase(RecorderPhase p);
  void setStarting(bool v);
  void writeLog(const QString& line);
  double now() const;
  // Runs `block` later on the main thread while the recorder exists.
  void later(std::function<void()> block);

  Deps deps_;
  std::unique_ptr<VoiceRecorder> voice_;
  QTimer timer_;
  RecorderPhase phase_ = RecorderPhase::idle;
  QString error_;
  bool starting_ = false;
  QString fileId_;
  std::optional<QString> voiceURL_;
  std::optional<QString> rawVideoURL_;
  double startedAt_ = 0;
  std::unique_ptr<RecordingMeter> meter_;
  std::unique_ptr<NotePreview> preview_;
};

}  // namespace kandro::notes
