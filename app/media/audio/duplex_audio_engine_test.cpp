// The call's audio engine on devices the test drives by hand, 10 ms at a
// time: the player's ring, the echo canceller between the speaker and the
// microphone, and the microphone's path to the capture engine.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <deque>

#include "app/media/audio/audio_test_support.h"
#include "app/media/audio/duplex_audio_engine.h"
#include "app/media/audio/hand_audio_devices.h"

namespace kandro::media {
namespace {

constexpr size_t kBlock = 480;

using testing::HandMicrophone;
using testing::HandSpeaker;

struct Rig {
  HandMicrophone* mic;
  HandSpeaker* speaker;
  std::unique_ptr<DuplexAudioEngine> engine;
  std::vector<float> sent;
};

Rig makeRig(bool withCanceller, size_t primeSamples = PlaybackRing::kDefaultPrimeSamples) {
  auto mic = std::make_unique<HandMicrophone>();
  auto speaker = std::make_unique<HandSpeaker>();
  Rig rig{mic.get(), speaker.get(), nullptr, {}};
  rig.engine = std::make_unique<DuplexAudioEngine>(
      std::move(mic), std::move(speaker),
      withCanceller ? &makeWebRtcEchoCanceller : std::function<std::unique_ptr<EchoCanceller>()>(),
      primeSamples);
  return rig;
}

double energy(const std::vector<float>& x, size_t from) {
  double e = 0;
  for (size_t i = from; i < x.size(); ++i) e += static_cast<double>(x[i]) * x[i];
  return e;
}

TEST(DuplexAudioEngineTest, FarEndFedBackIntoTheMicrophoneIsCancelled) {
  const testing::Wav speech = testing::readWav(testing::fixture("speech_48k_mono.wav"));
  ASSERT_GT(speech.frames(), 48000u);
  struct Case {
    const char* name;
    bool canceller;
    bool inputSide, outputSide;
    double minDb, maxDb;
  };
  const std::array<Case, 3> cases{{
      {"both sides processed", true, true, true, 10.0, 1e9},
      {"input side only", true, true, false, -1.0, 1.0},
      {"no canceller", false, true, true, -1.0, 1.0},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig = makeRig(c.canceller);
    if (c.outputSide) rig.engine->enableVoiceProcessing(DuplexAudioEngine::Side::output);
    const auto inputResult = rig.engine->enableVoiceProcessing(DuplexAudioEngine::Side::input);
    EXPECT_EQ(inputResult.has_value(), !c.canceller);
    rig.engine->input().installTap(kBlock, [&rig](const AudioBufferView& v) {
      EXPECT_EQ(v.format, (AudioFormat{48000, 1}));
      rig.sent.insert(rig.sent.end(), v.data, v.data + v.frames);
    });
    ASSERT_FALSE(rig.engine->start().has_value());
    rig.engine->playPlayer();

    // The room: the speaker's sound reaches the microphone 40 ms later at −6 dB.
    std::deque<float> room(1920, 0.0f);
    std::vector<float> echo;
    size_t at = 0;
    const size_t blocks = 20 * 100;  // 20 s
    for (size_t b = 0; b < blocks; ++b) {
      if (rig.engine->scheduledSamples() < 6 * kBlock) {
        std::vector<float> next(960);
        for (float& s : next) s = speech.samples[at++ % speech.samples.size()];
        rig.engine->schedule(std::move(next), nullptr);
      }
      const std::vector<float> played = rig.speaker->play(kBlock);
      std::vector<float> heard(kBlock);
      for (size_t i = 0; i < kBlock; ++i) {
        room.push_back(played[i] * 0.5012f);
        heard[i] = room.front();
        room.pop_front();
      }
      echo.insert(echo.end(), heard.begin(), heard.end());
      rig.mic->speak(heard);
    }
    ASSERT_EQ(rig.sent.size(), echo.size());
    // Converged: the last 5 seconds.
    const size_t from = echo.size() - 5 * 48000;
    const double db =
        10.0 * std::log10(energy(echo, from) / std::max(energy(rig.sent, from), 1e-12));
    std::printf("%s: echo %.1f dB weaker in what is sent\n", c.name, db);
    EXPECT_GE(db, c.minDb);
    EXPECT_LE(db, c.maxDb);
  }
}

TEST(DuplexAudioEngineTest, PlayerPlaysInOrderAndLetsBuffersGoWhenStopped) {
  Rig rig = makeRig(false, 0);
  ASSERT_FALSE(rig.engine->start().has_value());
  int consumed = 0;
  rig.engine->schedule({0.1f, 0.2f, 0.3f}, [&consumed] { ++consumed; });
  rig.engine->schedule({0.4f, 0.5f}, [&consumed] { ++consumed; });
  // A player that does not play yet gives silence and keeps its buffers.
  EXPECT_EQ(rig.speaker->play(2), (std::vector<float>{0, 0}));
  EXPECT_EQ(rig.engine->scheduledSamples(), 5u);

  rig.engine->playPlayer();
  EXPECT_EQ(rig.speaker->play(2), (std::vector<float>{0.1f, 0.2f}));
  EXPECT_EQ(consumed, 0);
  EXPECT_EQ(rig.speaker->play(2), (std::vector<float>{0.3f, 0.4f}));
  EXPECT_EQ(consumed, 1) << "the first buffer is done once its last sample played";
  rig.engine->setPlayerVolume(0.0f);
  EXPECT_EQ(rig.speaker->play(3), (std::vector<float>{0, 0, 0}));
  EXPECT_EQ(consumed, 2) << "a muted player keeps the audio flowing";

  rig.engine->setPlayerVolume(1.0f);
  rig.engine->schedule({0.6f}, [&consumed] { ++consumed; });
  rig.engine->stopPlayer();
  EXPECT_EQ(consumed, 3) << "a stopped player lets its buffers go";
  EXPECT_EQ(rig.engine->scheduledSamples(), 0u);
  EXPECT_EQ(rig.speaker->play(1), (std::vector<float>{0}));
}

TEST(DuplexAudioEngineTest, PlayerStartsAndRestartsOnlyOnceItHoldsItsPrimingAmount) {
  Rig rig = makeRig(false, 4);
  ASSERT_FALSE(rig.engine->start().has_value());
  rig.engine->playPlayer();
  rig.engine->schedule({0.1f, 0.2f, 0.3f}, nullptr);
  EXPECT_EQ(rig.speaker->play(2), (std::vector<float>{0, 0})) << "3 of 4 queued: not yet";
  rig.engine->schedule({0.4f, 0.5f}, nullptr);
  EXPECT_EQ(rig.speaker->play(2), (std::vector<float>{0.1f, 0.2f}));
  // Below the priming amount once playing: it plays on until it runs dry.
  EXPECT_EQ(rig.speaker->play(2), (std::vector<float>{0.3f, 0.4f}));
  EXPECT_EQ(rig.speaker->play(2), (std::vector<float>{0.5f, 0}));
  EXPECT_EQ(rig.engine->playerUnderruns(), 1u);
  rig.engine->schedule({0.6f, 0.7f}, nullptr);
  EXPECT_EQ(rig.speaker->play(2), (std::vector<float>{0, 0})) << "dry: primes again";
  rig.engine->schedule({0.8f, 0.9f}, nullptr);
  EXPECT_EQ(rig.speaker->play(4), (std::vector<float>{0.6f, 0.7f, 0.8f, 0.9f}));
  EXPECT_EQ(rig.engine->playerUnderruns(), 1u);
}

TEST(DuplexAudioEngineTest, MicrophoneReachesTheCaptureSideAsFortyEightKilohertzMono) {
  Rig rig = makeRig(false);
  rig.mic->format = {44100, 2};
  size_t frames = 0;
  rig.engine->input().installTap(kBlock, [&frames](const AudioBufferView& v) {
    EXPECT_EQ(v.format, (AudioFormat{48000, 1}));
    EXPECT_EQ(v.frames % kBlock, 0u) << "whole 10 ms frames";
    frames += v.frames;
  });
  EXPECT_TRUE(rig.engine->input().isRunning());
  // One second of 44.1 kHz stereo in 441-frame pieces.
  for (int i = 0; i < 100; ++i) rig.mic->speak(std::vector<float>(882, 0.25f));
  EXPECT_NEAR(static_cast<double>(frames), 48000.0, 2.0 * kBlock);
  rig.engine->input().removeTap();
  EXPECT_FALSE(rig.engine->input().isRunning());
}

}  // namespace
}  // namespace kandro::media
