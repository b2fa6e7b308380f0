// The microphone test: recorder and player against a synthetic input and a
// recording output, with the real Opus encoder and decoder between them.
#include <array>
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "app/diagnostic_screens/diagnostic_audio_player.h"
#include "app/diagnostic_screens/diagnostic_audio_recorder.h"

namespace kandro::diagnostics {
namespace {

using Mode = DiagnosticAudioRecorder::Mode;

void drainEvents() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

struct InputLog {
  media::AudioInput::Tap tap;
  int removed = 0;
};

class FakeInput final : public media::AudioInput {
 public:
  FakeInput(media::AudioFormat format, std::shared_ptr<InputLog> log,
            std::optional<std::string> error)
      : format_(format), log_(std::move(log)), error_(std::move(error)) {}
  media::AudioFormat inputFormat() const override { return format_; }
  void installTap(size_t, Tap tap) override { log_->tap = std::move(tap); }
  void removeTap() override {
    log_->tap = nullptr;
    ++log_->removed;
  }
  bool isRunning() const override { return static_cast<bool>(log_->tap); }
  std::optional<std::string> startError() const override { return error_; }

 private:
  media::AudioFormat format_;
  std::shared_ptr<InputLog> log_;
  std::optional<std::string> error_;
};

class FakePermission final : public media::MicrophonePermission {
 public:
  media::RecordPermission state = media::RecordPermission::granted;
  std::function<void(bool)> pending;
  media::RecordPermission current() const override { return state; }
  void request(std::function<void(bool)> answer) override { pending = std::move(answer); }
};

class RecorderTest : public ::testing::Test {
 protected:
  std::unique_ptr<DiagnosticAudioRecorder> make(media::AudioFormat format = {48000, 1},
                                                std::optional<std::string> error = {}) {
    DiagnosticAudioRecorder::Deps deps;
    deps.makeInput = [this, format, error] {
      return std::make_unique<FakeInput>(format, log_, error);
    };
    deps.permission = &permission_;
    return std::make_unique<DiagnosticAudioRecorder>(std::move(deps));
  }
  // Hands the recorder `count` frames of `value` on every channel.
  void feed(std::size_t count, float value, media::AudioFormat format = {48000, 1}) {
    std::vector<float> samples(count * static_cast<std::size_t>(format.channels), value);
    ASSERT_TRUE(log_->tap);
    log_->tap(media::AudioBufferView{format, samples.data(), count});
  }

  std::shared_ptr<InputLog> log_ = std::make_shared<InputLog>();
  FakePermission permission_;
};

TEST_F(RecorderTest, OpusModeKeepsOnePacketPerWholeFrame) {
  auto recorder = make();
  ASSERT_TRUE(recorder->startRecording(Mode::opus));
  // 3 × 960 + 959 samples in uneven buffers: three packets, 959 dropped.
  for (std::size_t n : {1000u, 1000u, 1000u, 839u}) feed(n, 0.25f);
  drainEvents();
  EXPECT_EQ(recorder->opusPayloads().size(), 3u);
  EXPECT_TRUE(recorder->pcmSamples().empty());
  recorder->stopRecording();
  std::size_t bytes = 0;
  for (const auto& p : recorder->opusPayloads()) bytes += p.size();
  EXPECT_EQ(recorder->statusMessageText(), QString("Encoded 3 Opus frames (%1 bytes)").arg(bytes));
  EXPECT_EQ(recorder->liveLevels().size(), 4);
}

TEST_F(RecorderTest, RawModeKeepsEverySampleAndSummarises) {
  auto recorder = make();
  ASSERT_TRUE(recorder->startRecording(Mode::rawPCM));
  for (int i = 0; i < 50; ++i) feed(1920, 0.5f);
  drainEvents();
  EXPECT_FALSE(recorder->startRecording(Mode::rawPCM));  // already recording: nothing reset
  EXPECT_EQ(recorder->pcmSamples().size(), 96000u);
  EXPECT_EQ(recorder->pcmSamples().front(), 16383);
  recorder->stopRecording();
  EXPECT_EQ(recorder->statusMessageText(), "Recorded 96000 raw PCM samples (100.0 frames)");
  // Stopping again changes nothing.
  recorder->setStatusMessage(QStringLiteral("kept"));
  recorder->stopRecording();
  EXPECT_EQ(recorder->statusMessageText(), "kept");
}

TEST_F(RecorderTest, ConvertsFloatsToSixteenBitsAndMeasuresLevels) {
  const std::array<std::pair<float, int16_t>, 6> samples{{{1.0f, 32767},
                                                          {-1.0f, -32767},
                                                          {1.5f, 32767},
                                                          {-2.0f, -32767},
                                                          {0.5f, 16383},
                                                          {-0.5f, -16383}}};
  for (const auto& [in, out] : samples) {
    SCOPED_TRACE(in);
    EXPECT_EQ(DiagnosticAudioRecorder::int16Samples(&in, 1).front(), out);
  }
  struct LevelCase {
    const char* name;
    std::vector<int16_t> samples;
    float level;
  };
  const std::array<LevelCase, 4> levels{{
      {"full scale", {32767, -32767, 32767, -32767}, 1.0f},
      {"RMS 0.1", {3277, -3277, 3277, -3277}, 0.4f},
      {"quiet", {328, -328}, 0.04f},
      {"silence", {0, 0, 0}, 0.0f},
  }};
  for (const auto& c : levels) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(DiagnosticAudioRecorder::level(c.samples), c.level, 1e-3);
  }
}

TEST_F(RecorderTest, KeepsTheLastEightyLevels) {
  auto recorder = make();
  ASSERT_TRUE(recorder->startRecording(Mode::rawPCM));
  feed(480, 1.0f);  // the one level that falls out
  for (int i = 0; i < 80; ++i) feed(480, 0.1f);
  drainEvents();
  ASSERT_EQ(recorder->liveLevels().size(), 80);
  EXPECT_NEAR(recorder->liveLevels().front(), 0.4f, 1e-3);
}

TEST_F(RecorderTest, OtherInputFormatsGoThroughTheConverter) {
  const media::AudioFormat stereo{44100, 2};
  auto recorder = make(stereo);
  ASSERT_TRUE(recorder->startRecording(Mode::rawPCM));
  for (int i = 0; i < 10; ++i) feed(4410, 0.5f, stereo);
  drainEvents();
  recorder->stopRecording();
  // One second at 44.1 kHz is about one second at 48 kHz (less the resampler's delay).
  EXPECT_GT(recorder->pcmSamples().size(), 47000u);
  EXPECT_LE(recorder->pcmSamples().size(), 48000u);
}

TEST_F(RecorderTest, BuffersQueuedAtAStopAreDropped) {
  auto recorder = make();
  ASSERT_TRUE(recorder->startRecording(Mode::rawPCM));
  feed(960, 0.5f);
  drainEvents();
  feed(960, 0.5f);  // still queued for the main thread
  recorder->stopRecording();
  drainEvents();
  EXPECT_EQ(recorder->statusMessageText(), "Recorded 960 raw PCM samples (1.0 frames)");
}

TEST_F(RecorderTest, PermissionAndStartFailures) {
  auto recorder = make();
  permission_.state = media::RecordPermission::denied;
  EXPECT_FALSE(recorder->startRecording(Mode::rawPCM));
  EXPECT_EQ(recorder->statusMessageText(),
            "Microphone access denied — go to Settings → Kandro → Microphone and enable it");

  permission_.state = media::RecordPermission::undetermined;
  EXPECT_TRUE(recorder->startRecording(Mode::opus));
  EXPECT_FALSE(recorder->isRecording());
  EXPECT_EQ(recorder->statusMessageText(), "Requesting microphone access…");
  permission_.state = media::RecordPermission::granted;
  permission_.pending(true);
  drainEvents();
  EXPECT_TRUE(recorder->isRecording());
  EXPECT_EQ(recorder->statusMessageText(), "Requesting microphone access…");
  feed(960, 0.5f);
  drainEvents();
  EXPECT_EQ(recorder->opusPayloads().size(), 1u);  // the remembered mode
  recorder->stopRecording();

  auto failing = make({48000, 1}, std::string("no audio input device"));
  EXPECT_FALSE(failing->startRecording(Mode::rawPCM));
  EXPECT_FALSE(failing->isRecording());
  EXPECT_EQ(failing->statusMessageText(), "Failed to start audio engine: no audio input device");

  auto noConverter = make({48000, 0});
  EXPECT_FALSE(noConverter->startRecording(Mode::rawPCM));
  EXPECT_EQ(noConverter->statusMessageText(), "Failed to create audio converter");
}

TEST_F(RecorderTest, DestroyingARecordingRecorderStopsTheInput) {
  auto recorder = make();
  ASSERT_TRUE(recorder->startRecording(Mode::rawPCM));
  auto tap = log_->tap;
  recorder.reset();
  EXPECT_EQ(log_->removed, 1);
  // A buffer the input was already delivering finds no recorder.
  std::vector<float> samples(960, 0.5f);
  tap(media::AudioBufferView{{48000, 1}, samples.data(), 960});
  drainEvents();
}

struct OutputLog {
  std::vector<std::vector<float>> scheduled;
  std::vector<std::function<void()>> consumed;
  int discarded = 0;
  int made = 0;
};

class FakeOutput final : public DiagnosticAudioOutput {
 public:
  FakeOutput(std::shared_ptr<OutputLog> log, std::optional<std::string> error)
      : log_(std::move(log)), error_(std::move(error)) {}
  std::optional<std::string> start() override { return error_; }
  void stop() override {}
  void schedule(std::vector<float> samples, std::function<void()> consumed) override {
    log_->scheduled.push_back(std::move(samples));
    log_->consumed.push_back(std::move(consumed));
  }
  void discardScheduled() override { ++log_->discarded; }

 private:
  std::shared_ptr<OutputLog> log_;
  std::optional<std::string> error_;
};

class PlayerTest : public ::testing::Test {
 protected:
  std::unique_ptr<DiagnosticAudioPlayer> make(std::optional<std::string> error = {}) {
    auto player = std::make_unique<DiagnosticAudioPlayer>([this, error] {
      ++log_->made;
      return std::make_unique<FakeOutput>(log_, error);
    });
    return player;
  }
  std::shared_ptr<OutputLog> log_ = std::make_shared<OutputLog>();
};

TEST_F(PlayerTest, PlaysSamplesAndFinishesOnlyOnTheLatestBuffer) {
  auto player = make();
  ASSERT_TRUE(player->prepareEngine());
  ASSERT_TRUE(player->prepareEngine());
  EXPECT_EQ(log_->made, 1);

  player->playRawPCM({});
  EXPECT_FALSE(player->isPlaying());
  EXPECT_FALSE(player->hasPlaybackStatus());

  player->playRawPCM({-32768, 16384, 32767});
  EXPECT_TRUE(player->isPlaying());
  EXPECT_EQ(player->playbackStatusText(), "Playing Raw PCM (3 samples)");
  ASSERT_EQ(log_->scheduled.size(), 1u);
  EXPECT_EQ(log_->scheduled[0][0], -1.0f);
  EXPECT_EQ(log_->scheduled[0][1], 0.5f);
  EXPECT_FLOAT_EQ(log_->scheduled[0][2], 32767.0f / 32768.0f);

  player->playRawPCM({1, 2});  // queued behind the first
  log_->consumed[0]();
  drainEvents();
  EXPECT_TRUE(player->isPlaying());
  log_->consumed[1]();
  drainEvents();
  EXPECT_FALSE(player->isPlaying());
  EXPECT_EQ(player->playbackStatusText(), "Playback finished");
}

TEST_F(PlayerTest, CancelOutlivesTheCancelledBuffersCompletion) {
  auto player = make();
  ASSERT_TRUE(player->prepareEngine());
  player->playRawPCM({1, 2, 3});
  player->stopPlayback();
  EXPECT_FALSE(player->isPlaying());
  EXPECT_EQ(log_->discarded, 1);
  log_->consumed[0]();
  drainEvents();
  EXPECT_EQ(player->playbackStatusText(), "Playback cancelled by user");
}

TEST_F(PlayerTest, AnOutputThatCannotStartIsNotReady) {
  auto player = make(std::string("no audio output device"));
  EXPECT_FALSE(player->prepareEngine());
  EXPECT_EQ(player->playbackStatusText(), "Failed to start audio engine: no audio output device");
  EXPECT_FALSE(player->prepareEngine());  // tries again
  EXPECT_EQ(log_->made, 2);
  player->playRawPCM({1, 2, 3});
  EXPECT_FALSE(player->isPlaying());
  EXPECT_TRUE(log_->scheduled.empty());
  EXPECT_EQ(player->playbackStatusText(), "ERROR: audio output is not available");
}

TEST(MicrophoneTest, OpusRecordingPlaysBackToTheEnd) {
  auto input = std::make_shared<InputLog>();
  DiagnosticAudioRecorder::Deps deps;
  deps.makeInput = [input] {
    return std::make_unique<FakeInput>(media::AudioFormat{48000, 1}, input, std::nullopt);
  };
  DiagnosticAudioRecorder recorder(std::move(deps));
  ASSERT_TRUE(recorder.startRecording(Mode::opus));
  std::vector<float> tone(9600);
  for (std::size_t i = 0; i < tone.size(); ++i) {
    tone[i] = 0.5f * std::sin(2 * 3.14159265f * 440.0f * static_cast<float>(i) / 48000.0f);
  }
  input->tap(media::AudioBufferView{{48000, 1}, tone.data(), tone.size()});
  drainEvents();
  recorder.stopRecording();
  ASSERT_EQ(recorder.opusPayloads().size(), 10u);

  auto output = std::make_shared<OutputLog>();
  DiagnosticAudioPlayer player(
      [output] { return std::make_unique<FakeOutput>(output, std::nullopt); });
  ASSERT_TRUE(player.prepareEngine());
  auto packets = recorder.opusPayloads();
  packets.insert(packets.begin() + 3, std::vector<uint8_t>{0xff, 0xff, 0xff});  // damaged
  // One byte is a whole packet: a 20 ms frame with nothing coded in it.
  packets.push_back({0xf8});
  player.playOpus(packets);
  EXPECT_EQ(player.playbackStatusText(), "Playing Raw PCM (10560 samples)");
  ASSERT_EQ(output->scheduled.size(), 1u);
  EXPECT_EQ(output->scheduled[0].size(), 10560u);
  output->consumed[0]();
  drainEvents();
  EXPECT_EQ(player.playbackStatusText(), "Playback finished");

  player.playOpus({{0xff, 0xff, 0xff}, {}});
  EXPECT_FALSE(player.isPlaying());
  EXPECT_EQ(player.playbackStatusText(), "ERROR: All 2 frames failed to decode");
}

}  // namespace
}  // namespace kandro::diagnostics
