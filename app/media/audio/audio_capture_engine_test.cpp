#include "app/media/audio/audio_capture_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>

#include "app/media/audio/audio_test_support.h"

namespace kandro::media {
namespace {

using testing::fixture;
using testing::readWav;

class ManualClock final : public MediaClock {
 public:
  double nowMs() const override { return now; }
  double now = 5000;
};

// Tasks queued for the owner thread run when the test drains them.
struct ManualOwnerQueue {
  std::deque<std::function<void()>> tasks;
  OwnerQueue queue() {
    return [this](std::function<void()> t) { tasks.push_back(std::move(t)); };
  }
  void drain() {
    while (!tasks.empty()) {
      auto t = std::move(tasks.front());
      tasks.pop_front();
      t();
    }
  }
};

class FakeInput final : public AudioInput {
 public:
  explicit FakeInput(AudioFormat f) : format(f) {}
  AudioFormat inputFormat() const override { return format; }
  void installTap(size_t bufferFrames, Tap t) override {
    requestedFrames = bufferFrames;
    tap = std::move(t);
    ++installs;
  }
  void removeTap() override {
    tap = nullptr;
    ++removals;
  }
  bool isRunning() const override { return true; }

  // Delivers `frames` frames of interleaved samples starting at frame `at`.
  void deliver(const std::vector<float>& samples, size_t at, size_t frames) {
    if (!tap) return;
    tap(AudioBufferView{format, samples.data() + at * static_cast<size_t>(format.channels),
                        frames});
  }

  AudioFormat format;
  Tap tap;
  size_t requestedFrames = 0;
  int installs = 0;
  int removals = 0;
};

class ScriptedPort final : public CallMediaPort {
 public:
  struct Sent {
    uint32_t stream;
    uint32_t pts;
    std::vector<uint8_t> packet;
  };
  bool sendAudioFrame(uint32_t stream, uint32_t pts, std::span<const uint8_t> p) override {
    sent.push_back({stream, pts, {p.begin(), p.end()}});
    return true;
  }
  int64_t videoTarget() override { return target; }
  void setAudioBitrateRange(int32_t bps) override { ranges.push_back(bps); }

  std::vector<Sent> sent;
  int64_t target = -1;
  std::vector<int32_t> ranges;
};

class FakePermission final : public MicrophonePermission {
 public:
  RecordPermission current() const override { return state; }
  void request(std::function<void(bool)> answer) override { pending = std::move(answer); }
  RecordPermission state = RecordPermission::granted;
  std::function<void(bool)> pending;
};

int64_t packedTarget(int lossPercent, int kbps) {
  return static_cast<int64_t>(static_cast<uint64_t>(lossPercent) << 48 | static_cast<uint64_t>(kbps)
                                                                             << 56);
}

opus_int32 encoderGet(const AudioCaptureEngine& e, int request) {
  opus_int32 v = -1;
  EXPECT_EQ(opus_encoder_ctl_int(e.encoder()->handle(), request, reinterpret_cast<intptr_t>(&v)),
            OPUS_OK);
  return v;
}

class AudioCaptureEngineTest : public ::testing::Test {
 protected:
  AudioCaptureEngineTest() {
    engine = std::make_unique<AudioCaptureEngine>(
        AudioCaptureEngine::Deps{owner.queue(), &clock, permission});
    engine->logHandler = [this](const std::string& line) { lines.push_back(line); };
    engine->onSustainedSilenceStateChanged = [this](bool on) { silenceCalls.push_back(on); };
  }

  void startOn(FakeInput& input, uint32_t stream = 7) {
    bool completed = false;
    engine->start(stream, port, &input, [&] { completed = true; });
    ASSERT_TRUE(completed);
  }

  // Sends `count` 20 ms frames of a tone (or of near-silence) through the tap.
  void frames(FakeInput& input, int count, float amplitude = 0.3f, double stepMs = 20) {
    std::vector<float> buf(960);
    for (int k = 0; k < count; ++k) {
      for (size_t i = 0; i < buf.size(); ++i) {
        buf[i] = amplitude * static_cast<float>(std::sin(0.05 * static_cast<double>(phase_++)));
      }
      input.deliver(buf, 0, buf.size());
      owner.drain();
      clock.now += stepMs;
    }
  }

  size_t linesContaining(const std::string& needle) const {
    size_t n = 0;
    for (const auto& l : lines) n += l.find(needle) != std::string::npos;
    return n;
  }

  // Declared before the engine, which removes its tap when it goes.
  std::deque<FakeInput> inputs;
  FakeInput& makeInput(AudioFormat f) { return inputs.emplace_back(f); }
  ManualClock clock;
  ManualOwnerQueue owner;
  std::shared_ptr<FakePermission> permission = std::make_shared<FakePermission>();
  std::shared_ptr<ScriptedPort> port = std::make_shared<ScriptedPort>();
  std::unique_ptr<AudioCaptureEngine> engine;
  std::vector<std::string> lines;
  std::vector<bool> silenceCalls;
  uint64_t phase_ = 0;
};

TEST(Pcm16FromFloatTest, ClampsAndTruncates) {
  const std::pair<float, int16_t> cases[] = {{1.5f, 32767},
                                             {-1.5f, -32767},
                                             {0.5f, 16383},
                                             {-0.5f, -16383},
                                             {1.0f, 32767},
                                             {-1.0f, -32767},
                                             {0.0f, 0},
                                             {1e-6f, 0},
                                             {std::numeric_limits<float>::quiet_NaN(), 0},
                                             {std::numeric_limits<float>::infinity(), 32767},
                                             {-std::numeric_limits<float>::infinity(), -32767}};
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(pcm16FromFloat(in), out);
  }
}

TEST_F(AudioCaptureEngineTest, SpeechInputsOfEveryShapeBecome960SampleFrames) {
  struct Case {
    const char* file;
    bool resampled;
  };
  const Case cases[] = {{"speech_48k_mono.wav", false},
                        {"speech_44k1_stereo.wav", true},
                        {"speech_48k_4ch.wav", true}};
  const auto reference = readWav(fixture("speech_48k_mono.wav"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto wav = readWav(fixture(c.file));
    ASSERT_GT(wav.frames(), 0u);
    FakeInput& input = makeInput(wav.format);
    port->sent.clear();
    startOn(input);
    EXPECT_EQ(engine->hasResampler(), c.resampled);
    EXPECT_EQ(input.requestedFrames, AudioCaptureEngine::kTapBufferFrames);
    for (size_t at = 0; at < wav.frames(); at += 1920) {
      input.deliver(wav.samples, at, std::min<size_t>(1920, wav.frames() - at));
      owner.drain();
      if (at == 0 && !c.resampled) {
        EXPECT_EQ(port->sent.size(), 2u);
      }
      clock.now += 40;
    }
    // Every 960 samples at 48 kHz make one packet; a part frame waits.
    const auto expected = static_cast<int64_t>(reference.frames() / 960);
    EXPECT_NEAR(static_cast<int64_t>(port->sent.size()), expected, 2);

    // The packets carry the speech at its level, whatever the input's shape.
    auto dec = OpusDecoder::create(48000, 1);
    double energy = 0;
    size_t samples = 0;
    for (const auto& s : port->sent) {
      EXPECT_EQ(s.stream, 7u);
      const auto pcm = dec->decode(std::span<const uint8_t>(s.packet), 960);
      ASSERT_TRUE(pcm.has_value());
      ASSERT_EQ(pcm->size(), 960u);
      for (int16_t v : *pcm) energy += static_cast<double>(v) * v;
      samples += pcm->size();
    }
    double refEnergy = 0;
    for (float v : reference.samples)
      refEnergy += static_cast<double>(v * 32767.0f) * (v * 32767.0f);
    const double ratioDb = 10 * std::log10((energy / static_cast<double>(samples)) /
                                           (refEnergy / static_cast<double>(reference.frames())));
    EXPECT_NEAR(ratioDb, 0.0, 3.0);
    engine->stop();
  }
}

TEST_F(AudioCaptureEngineTest, TimestampsRunOnTheMediaClockThroughAMute) {
  FakeInput& input = makeInput({48000, 1});
  startOn(input);
  frames(input, 1);
  ASSERT_EQ(port->sent.size(), 1u);
  EXPECT_EQ(port->sent[0].pts, 0u);
  clock.now += 1500 - 20;
  frames(input, 1);
  EXPECT_EQ(port->sent.back().pts, 1500u);
  const uint32_t beforeMute = port->sent.back().pts;

  engine->pauseTap();
  EXPECT_EQ(engine->state(), (AudioCaptureEngine::State{AudioCaptureEngine::Paused{7, 0}}));
  EXPECT_FALSE(input.tap);
  clock.now += 10000;
  engine->resumeTap();
  EXPECT_EQ(engine->state(), (AudioCaptureEngine::State{AudioCaptureEngine::Capturing{7, 0}}));
  frames(input, 1);
  EXPECT_NEAR(static_cast<double>(port->sent.back().pts), beforeMute + 10000.0 + 20, 1.0);
}

TEST_F(AudioCaptureEngineTest, RateControlFollowsTheCallsMediaTarget) {
  FakeInput& input = makeInput({48000, 1});
  startOn(input);
  engine->setTargetBitrateBitsPerSecond(24000);
  EXPECT_EQ(port->ranges, std::vector<int32_t>{24000});
  EXPECT_EQ(encoderGet(*engine, OPUS_GET_BITRATE_REQUEST), 24000);

  struct Step {
    const char* name;
    int64_t target;
    opus_int32 bitrate;
    opus_int32 fec;
    opus_int32 loss;
  };
  const Step steps[] = {
      {"ceiling 16 kbit/s lowers the encoder", packedTarget(0, 16), 16000, 0, 0},
      {"ceiling 40 kbit/s keeps the target", packedTarget(0, 40), 24000, 0, 0},
      {"loss 7 turns error correction on", packedTarget(7, 40), 24000, 1, 7},
      {"unchanged loss sets nothing", packedTarget(7, 40), 24000, 1, 7},
      {"loss 0 turns it off", packedTarget(0, 40), 24000, 0, 0},
      {"no ceiling sets nothing", packedTarget(0, 0), 12345, 0, 0},
      {"an unknown client sets nothing", -1, 12345, 0, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    port->target = s.target;
    if (s.bitrate == 12345) {
      opus_encoder_ctl_int(engine->encoder()->handle(), OPUS_SET_BITRATE_REQUEST, 12345);
    }
    if (std::string(s.name) == "unchanged loss sets nothing") {
      opus_encoder_ctl_int(engine->encoder()->handle(), OPUS_SET_PACKET_LOSS_PERC_REQUEST, 7);
    }
    frames(input, 50);
    EXPECT_EQ(encoderGet(*engine, OPUS_GET_BITRATE_REQUEST), s.bitrate);
    EXPECT_EQ(encoderGet(*engine, OPUS_GET_INBAND_FEC_REQUEST), s.fec);
    EXPECT_EQ(encoderGet(*engine, OPUS_GET_PACKET_LOSS_PERC_REQUEST), s.loss);
  }

  // The same target again re-applies it, and the next poll the ceiling.
  port->target = packedTarget(0, 16);
  frames(input, 50);
  EXPECT_EQ(encoderGet(*engine, OPUS_GET_BITRATE_REQUEST), 16000);
  engine->setTargetBitrateBitsPerSecond(24000);
  EXPECT_EQ(encoderGet(*engine, OPUS_GET_BITRATE_REQUEST), 24000);
  EXPECT_EQ(port->ranges, (std::vector<int32_t>{24000, 24000}));
  frames(input, 50);
  EXPECT_EQ(encoderGet(*engine, OPUS_GET_BITRATE_REQUEST), 16000);
}

TEST_F(AudioCaptureEngineTest, SustainedNearEmptyPacketsWarnOnceAndClear) {
  FakeInput& input = makeInput({48000, 1});
  startOn(input);
  // Hard CBR at 500 bit/s makes one-byte packets.
  auto tiny = [&](bool on) {
    opus_encoder_ctl_int(engine->encoder()->handle(), OPUS_SET_VBR_REQUEST, on ? 0 : 1);
    opus_encoder_ctl_int(engine->encoder()->handle(), OPUS_SET_BITRATE_REQUEST, on ? 500 : 24000);
  };
  tiny(true);
  frames(input, 49);
  EXPECT_TRUE(silenceCalls.empty());
  frames(input, 1);
  EXPECT_EQ(silenceCalls, std::vector<bool>{true});
  EXPECT_EQ(linesContaining("WARNING: 50 consecutive near-empty Opus frames (streamID=7)"), 1u);
  frames(input, 30);
  EXPECT_EQ(silenceCalls.size(), 1u);
  tiny(false);
  frames(input, 1);
  EXPECT_EQ(silenceCalls, (std::vector<bool>{true, false}));
  EXPECT_EQ(linesContaining("mic capture recovered after 80 consecutive near-empty Opus frames"),
            1u);
  tiny(true);
  frames(input, 50);
  engine->stop();
  EXPECT_EQ(silenceCalls, (std::vector<bool>{true, false, true, false}));
}

TEST_F(AudioCaptureEngineTest, StartRefusalsAndPermission) {
  FakeInput& input = makeInput({48000, 1});
  int completions = 0;
  auto start = [&] { engine->start(7, port, &input, [&] { ++completions; }); };

  permission->state = RecordPermission::denied;
  start();
  EXPECT_EQ(linesContaining("microphone permission DENIED \u2014 check Settings"), 1u);
  permission->state = RecordPermission::restricted;
  start();
  EXPECT_EQ(linesContaining("microphone permission unknown state: "), 1u);
  EXPECT_EQ(completions, 0);
  EXPECT_EQ(engine->state(), AudioCaptureEngine::State{AudioCaptureEngine::Idle{}});

  permission->state = RecordPermission::undetermined;
  start();
  ASSERT_TRUE(permission->pending);
  permission->pending(false);
  owner.drain();
  EXPECT_EQ(linesContaining("microphone permission DENIED by user"), 1u);
  start();
  permission->state = RecordPermission::granted;
  permission->pending(true);
  owner.drain();
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(engine->state(), (AudioCaptureEngine::State{AudioCaptureEngine::Capturing{7, 0}}));

  start();  // already capturing
  engine->pauseTap();
  start();  // paused
  EXPECT_EQ(completions, 1);
  EXPECT_EQ(input.installs, 1);
}

TEST_F(AudioCaptureEngineTest, WorkQueuedBeforeAStopOrTheEndDoesNothing) {
  FakeInput& input = makeInput({48000, 1});
  startOn(input);
  std::vector<float> buf(1920, 0.2f);
  input.deliver(buf, 0, 1920);
  engine->stop();
  EXPECT_EQ(input.removals, 1);
  owner.drain();
  EXPECT_TRUE(port->sent.empty());
  EXPECT_EQ(linesContaining("DIAG: tap buffer dropped \u2014 state is not .capturing: idle"), 1u);

  startOn(input);
  input.deliver(buf, 0, 1920);
  engine.reset();
  owner.drain();
  EXPECT_TRUE(port->sent.empty());
}

// A microphone that delivers 10 ms at a time wakes the owner thread once per
// 20 ms frame, not once per buffer; every sample is encoded, also across a
// route change that reinstalls the tap half-way through a frame.
TEST_F(AudioCaptureEngineTest, TenMillisecondBuffersReachTheOwnerOncePerFrameAndNoneIsLost) {
  FakeInput& input = makeInput({48000, 1});
  startOn(input);
  std::vector<float> buf(480, 0.25f);
  for (int k = 0; k < 10; ++k) input.deliver(buf, 0, buf.size());
  EXPECT_EQ(owner.tasks.size(), 5u);
  owner.drain();
  EXPECT_EQ(port->sent.size(), 5u);

  // Half a frame before the reinstall and half after make one frame, sent
  // as soon as its second half came.
  input.deliver(buf, 0, buf.size());
  EXPECT_TRUE(owner.tasks.empty());
  engine->reinstallTap();
  EXPECT_EQ(input.installs, 2);
  input.deliver(buf, 0, buf.size());
  owner.drain();
  EXPECT_EQ(port->sent.size(), 6u);

  // A mute drops the part frame, as it empties what waits for the encoder.
  input.deliver(buf, 0, buf.size());
  engine->pauseTap();
  engine->resumeTap();
  input.deliver(buf, 0, buf.size());
  owner.drain();
  EXPECT_EQ(port->sent.size(), 6u);
  input.deliver(buf, 0, buf.size());
  owner.drain();
  EXPECT_EQ(port->sent.size(), 7u);
}

TEST_F(AudioCaptureEngineTest, WithoutAClientPacketsAreEncodedAndDropped) {
  FakeInput& input = makeInput({48000, 1});
  bool completed = false;
  engine->start(3, nullptr, &input, [&] { completed = true; });
  ASSERT_TRUE(completed);
  frames(input, 60);
  EXPECT_EQ(linesContaining("sending first encoded audio frame: streamID=3"), 1u);
  EXPECT_EQ(linesContaining("client=NIL"), 1u);
  EXPECT_EQ(linesContaining("opus size histogram (last 50 frames)"), 1u);
}

TEST_F(AudioCaptureEngineTest, RouteChangesReconfigureTheCapturePath) {
  FakeInput& input = makeInput({48000, 1});
  startOn(input);
  EXPECT_FALSE(engine->hasResampler());
  input.format = {44100, 2};
  engine->reinstallTap();
  EXPECT_TRUE(engine->hasResampler());
  EXPECT_EQ(input.installs, 2);
  EXPECT_EQ(linesContaining("capture path: RESAMPLE via AVAudioConverter (native=44100Hz/2ch"), 1u);
  // A buffer in the old format no longer matches the converter: dropped.
  std::vector<float> buf(1920, 0.2f);
  input.format = {48000, 1};
  input.deliver(buf, 0, 1920);
  owner.drain();
  EXPECT_TRUE(port->sent.empty());
}

}  // namespace
}  // namespace kandro::media
