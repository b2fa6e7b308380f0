// `DiagnosticAudioPlayer`: the playback half of the microphone test.
//
// Plays a test recording: 16-bit samples as they are, or Opus packets decoded
// frame by frame first, as a call would. A whole recording is one buffer. It
// publishes whether it is playing and a one-line status.
//
// Each scheduled buffer and each cancel raises a playback token; a buffer's
// completion finishes the playback only while the token is still its own, so
// a late completion after a cancel or a newer buffer changes nothing.
//
// Thread safety: lives on the main thread; the output's completions are handed
// to it there.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

namespace kandro::diagnostics {

// The speaker as the player sees it: 48 kHz mono float buffers played in the
// order they are scheduled, silence while none is.
class DiagnosticAudioOutput {
 public:
  virtual ~DiagnosticAudioOutput() = default;
  // Opens the output; the error's description when it cannot.
  virtual std::optional<std::string> start() = 0;
  virtual void stop() = 0;
  // `consumed` runs, on any thread, once the whole buffer has been played.
  virtual void schedule(std::vector<float> samples, std::function<void()> consumed) = 0;
  // Drops everything scheduled; their completions never run.
  virtual void discardScheduled() = 0;
};

class DiagnosticAudioPlayer : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
  Q_PROPERTY(bool hasPlaybackStatus READ hasPlaybackStatus NOTIFY playbackStatusChanged)
  Q_PROPERTY(QString playbackStatus READ playbackStatusText NOTIFY playbackStatusChanged)

 public:
  using OutputFactory = std::function<std::unique_ptr<DiagnosticAudioOutput>()>;
  // The system's default output through Qt Multimedia.
  static OutputFactory appDefaultOutput();

  explicit DiagnosticAudioPlayer(OutputFactory makeOutput = appDefaultOutput(),
                                 QObject* parent = nullptr);
  ~DiagnosticAudioPlayer() override;

  // Opens the output unless it is open; false when it cannot be opened (a
  // later call tries again).
  Q_INVOKABLE bool prepareEngine();
  Q_INVOKABLE void teardown();
  void playRawPCM(const std::vector<int16_t>& samples);
  void playOpus(const std::vector<std::vector<uint8_t>>& packets);
  Q_INVOKABLE void stopPlayback();

  bool isPlaying() const { return isPlaying_; }
  const std::optional<QString>& playbackStatus() const { return playbackStatus_; }
  bool hasPlaybackStatus() const { return playbackStatus_.has_value(); }
  QString playbackStatusText() const { return playbackStatus_.value_or(QString()); }
  // The screen's stop-recording action ends a playback state it started.
  void setPlaying(bool playing);
  void setPlaybackStatus(std::optional<QString> status);

  void playbackFinished(std::int64_t token);

 signals:
  void isPlayingChanged();
  void playbackStatusChanged();

 private:
  OutputFactory makeOutput_;
  std::unique_ptr<DiagnosticAudioOutput> output_;
  bool isPlaying_ = false;
  std::optional<QString> playbackStatus_;
  std::int64_t playback_ = 0;
};

}  // namespace kandro::diagnostics
