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
#include "app/notes/recording_strip_rules.h"
#include "app/notes/video_note_capture.h"
#include "app/notes/video_note_playback.h"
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
  Q_PROPERTY(double elapsed READ elapsed NOTIFY elapsedChanged)
  Q_PROPERTY(float level READ level NOTIFY levelChanged)
  Q_PROPERTY(QList<float> liveLevels READ liveLevels NOTIFY levelChanged)
  Q_PROPERTY(bool starting READ starting NOTIFY startingChanged)
  Q_PROPERTY(QString error READ error WRITE setError NOTIFY errorChanged)
  Q_PROPERTY(bool hasPrepared READ hasPrepared NOTIFY preparedChanged)
  Q_PROPERTY(QString preparedPath READ preparedPath NOTIFY preparedChanged)
  Q_PROPERTY(QString preparedType READ preparedType NOTIFY preparedChanged)
  // The strip's texts and the voice preview's media.
  // The recording strip's items, left to right (see stripItems).
  Q_PROPERTY(QStringList stripItems READ stripItemNames NOTIFY stripChanged)
  Q_PROPERTY(QString elapsedText READ elapsedText NOTIFY elapsedChanged)
  Q_PROPERTY(double liveDotOpacity READ liveDotOpacity NOTIFY levelChanged)
  Q_PROPERTY(QString preparedFileId READ preparedFileId NOTIFY preparedChanged)
  Q_PROPERTY(qint64 preparedDurationMs READ preparedDurationMs NOTIFY preparedChanged)
  Q_PROPERTY(QByteArray preparedThumb READ preparedThumb NOTIFY preparedChanged)
  // The playback of a finished video note's preview.
  Q_PROPERTY(kandro::notes::VideoNotePlayback* videoPreview READ videoPreview CONSTANT)

 public:
  static constexpr double kVoiceLimitSeconds = 600;
  static constexpr double kVideoLimitSeconds = 120;
  static constexpr int64_t kShortestVoiceMs = 500;
  static constexpr int kLiveLevelCount = 36;
  static constexpr int kTickMs = 100;
  static constexpr const char* kKindKey = "composerRecordKind";

  struct Deps {
    // A new microphone input for each voice note.
    std::function<std::unique_ptr<media::AudioInput>()> makeVoiceInput;
    std::shared_ptr<media::MicrophonePermission> permission =
        std::make_shared<media::GrantedMicrophonePermission>();
    std::function<bool()> callIsIdle = [] { return true; };
    VoicePlayer* player = nullptr;      // not owned; may be null
    MediaChain* chain = nullptr;        // not owned; may be null
    VideoNoteCapture* video = nullptr;  // not owned; null: no camera here
    // Stops the preview's playback; the recorder's videoPreview when unset.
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
  double elapsed() const { return elapsed_; }
  float level() const { return level_; }
  QList<float> liveLevels() const { return liveLevels_; }
  bool starting() const { return starting_; }
  QString error() const { return error_; }
  void setError(const QString& text);
  const std::optional<media::PreparedMedia>& prepared() const { return prepared_; }
  bool hasPrepared() const { return prepared_.has_value(); }
  QString preparedPath() const { return prepared_ ? prepared_->fileURL : QString(); }
  QString preparedType() const {
    return prepared_ ? QString::fromStdString(prepared_->payload.type) : QString();
  }
  QString fileId() const { return fileId_; }
  QStringList stripItemNames() const;
  QString elapsedText() const { return noteTime(elapsed_); }
  double liveDotOpacity() const { return notes::liveDotOpacity(level_); }
  QString preparedFileId() const;
  qint64 preparedDurationMs() const;
  QByteArray preparedThumb() const;
  VideoNotePlayback* videoPreview() const { return videoPreview_.get(); }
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
  void receiveLevel(float level);

 signals:
  void phaseChanged();
  void kindChanged();
  void elapsedChanged();
  void levelChanged();
  void startingChanged();
  void errorChanged();
  void preparedChanged();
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
  void setPrepared(std::optional<media::PreparedMedia> p);
  void writeLog(const QString& line);
  double now() const;
  // Runs `block` later on the main thread while the recorder exists.
  void later(std::function<void()> block);

  Deps deps_;
  std::unique_ptr<VoiceRecorder> voice_;
  QTimer timer_;
  RecorderPhase phase_ = RecorderPhase::idle;
  double elapsed_ = 0;
  float level_ = 0;
  QList<float> liveLevels_;
  std::optional<media::PreparedMedia> prepared_;
  QString error_;
  bool starting_ = false;
  QString fileId_;
  std::optional<QString> voiceURL_;
  std::optional<QString> rawVideoURL_;
  std::unique_ptr<VideoNotePlayback> videoPreview_;
  double startedAt_ = 0;
};

}  // namespace kandro::notes
