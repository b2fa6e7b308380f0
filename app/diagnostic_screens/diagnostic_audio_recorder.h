// `DiagnosticAudioRecorder`: the recording half of the microphone test.
//
// Captures from the microphone, brings the input to 48 kHz mono and keeps it
// as 16-bit samples (raw PCM mode) or as one Opus packet per 960-sample frame
// (Opus mode, the frame size of a call). While recording it publishes the
// duration (counted in 0.1 s timer steps) and up to 80 recent input levels;
// when it stops it publishes a one-line summary in `statusMessage`. Nothing is
// written to disk or sent.
//
// Thread safety: lives on the main thread. The input's tap copies each buffer
// and hands it to the main thread; everything else runs there.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include "app/media/audio/audio_input.h"
#include "app/media/audio/capture_resampler.h"
#include "app/media/audio/opus_codec.h"

namespace kandro::diagnostics {

class DiagnosticAudioRecorder : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
  Q_PROPERTY(double recordingDuration READ recordingDuration NOTIFY recordingDurationChanged)
  Q_PROPERTY(int pcmSampleCount READ pcmSampleCount NOTIFY pcmSamplesChanged)
  Q_PROPERTY(int opusPayloadCount READ opusPayloadCount NOTIFY opusPayloadsChanged)
  Q_PROPERTY(bool hasStatusMessage READ hasStatusMessage NOTIFY statusMessageChanged)
  Q_PROPERTY(QString statusMessage READ statusMessageText NOTIFY statusMessageChanged)
  Q_PROPERTY(QList<float> liveLevels READ liveLevels NOTIFY liveLevelsChanged)

 public:
  enum class Mode { rawPCM = 0, opus = 1 };
  Q_ENUM(Mode)

  static constexpr std::size_t kTapBufferFrames = 1920;
  static constexpr std::size_t kFrameSamples = 960;
  static constexpr std::size_t kPacketBytes = 4096;
  static constexpr int kMaxLevels = 80;

  struct Deps {
    // A new microphone input for each recording.
    std::function<std::unique_ptr<media::AudioInput>()> makeInput;
    media::MicrophonePermission* permission = nullptr;  // granted when null
  };
  // The system's default microphone through Qt Multimedia.
  static Deps appDefaults();

  explicit DiagnosticAudioRecorder(Deps deps = appDefaults(), QObject* parent = nullptr);
  // Stops a running recording first.
  ~DiagnosticAudioRecorder() override;

  // True when a recording started or a permission prompt was opened (the
  // recording then starts by itself once allowed); false when already
  // recording, when access is denied or when the input cannot be set up.
  Q_INVOKABLE bool startRecording(Mode mode);
  Q_INVOKABLE bool startRecording(int mode) { return startRecording(static_cast<Mode>(mode)); }
  Q_INVOKABLE void stopRecording();

  bool isRecording() const { return isRecording_; }
  double recordingDuration() const { return recordingDuration_; }
  const std::vector<int16_t>& pcmSamples() const { return pcmSamples_; }
  const std::vector<std::vector<uint8_t>>& opusPayloads() const { return opusPayloads_; }
  int pcmSampleCount() const { return static_cast<int>(pcmSamples_.size()); }
  int opusPayloadCount() const { return static_cast<int>(opusPayloads_.size()); }
  const std::optional<QString>& statusMessage() const { return statusMessage_; }
  bool hasStatusMessage() const { return statusMessage_.has_value(); }
  QString statusMessageText() const { return statusMessage_.value_or(QString()); }
  Q_INVOKABLE void clearStatusMessage() { setStatusMessage(std::nullopt); }
  void setStatusMessage(std::optional<QString> message);
  const QList<float>& liveLevels() const { return liveLevels_; }

  // One captured buffer in the main thread's order (the tap's hand-over).
  void processCapturedBuffer(const media::AudioBuffer& buffer, Mode mode);
  // Clamped to [-1, 1], times 32767, truncated toward zero.
  static std::vector<int16_t> int16Samples(const float* samples, std::size_t count);
  // RMS of the samples ÷ 32768, times 4, at most 1.
  static float level(const std::vector<int16_t>& samples);
  QString resultSummary() const;
  // One step of the duration timer (0.1 s).
  void durationTick();

 signals:
  void isRecordingChanged();
  void recordingDurationChanged();
  void pcmSamplesChanged();
  void opusPayloadsChanged();
  void statusMessageChanged();
  void liveLevelsChanged();

 private:
  std::vector<int16_t> convertBuffer(const media::AudioBuffer& buffer);
  void encodeFrames();

  Deps deps_;
  media::GrantedMicrophonePermission granted_;
  bool isRecording_ = false;
  double recordingDuration_ = 0;
  std::vector<int16_t> pcmSamples_;
  std::vector<std::vector<uint8_t>> opusPayloads_;
  std::optional<QString> statusMessage_;
  QList<float> liveLevels_;
  QTimer timer_;
  std::unique_ptr<media::AudioInput> input_;
  std::unique_ptr<media::CaptureResampler> converter_;
  std::optional<media::AudioFormat> inputFormat_;
  std::vector<int16_t> pcmAccumulator_;
  std::unique_ptr<media::OpusEncoder> opusEncoder_;
};

}  // namespace kandro::diagnostics
