// The call's player after a stall: what piled up meanwhile arrives at once,
// and the ring comes back to what it held before (the call's delay) through
// the pauses, or by playing speech a little faster, never with a jump.
#include "app/media/audio/playback_ring.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace kandro::media {
namespace playback_ring_test {

constexpr size_t kFrame = 960;  // 20 ms at 48 kHz
constexpr size_t kRead = 480;   // the speaker takes 10 ms at a time
constexpr size_t kPrime = PlaybackRing::kDefaultPrimeSamples;

// One 20 ms frame of a 440 Hz tone (speech) or of silence (a pause), the
// tone's phase going on from `at`, the frame's first sample in the talk.
std::vector<float> frame(bool loud, size_t at) {
  std::vector<float> out(kFrame, 0.0f);
  if (loud) {
    for (size_t i = 0; i < kFrame; ++i) {
      out[i] = static_cast<float>(
          0.3 * std::sin(2.0 * M_PI * 440.0 * static_cast<double>(at + i) / 48000.0));
    }
  }
  return out;
}

size_t loudSamples(const std::vector<float>& x) {
  size_t n = 0;
  for (float s : x) n += std::fabs(s) >= PlaybackRing::kQuietLevel ? 1 : 0;
  return n;
}

struct Talk {
  PlaybackRing ring;
  size_t said = 0;       // loud samples scheduled
  size_t heard = 0;      // loud samples played
  size_t completed = 0;  // buffers whose completion ran
  size_t frames = 0;     // frames scheduled

  void say(bool loud) {
    std::vector<float> f = frame(loud, frames * kFrame);
    said += loudSamples(f);
    ++frames;
    ring.schedule(std::move(f), [this] { ++completed; });
  }
  void play() {
    std::vector<float> out(kRead);
    ring.read(out.data(), out.size());
    heard += loudSamples(out);
  }
  // Real time: one frame said per two reads. Answers the most the ring held
  // at a read over the last second.
  size_t run(size_t turns, bool (*loudAt)(size_t)) {
    size_t most = 0;
    for (size_t t = 0; t < turns; ++t) {
      say(loudAt(frames));
      if (turns - t <= 50) most = std::max(most, ring.queuedSamples());
      play();
      play();
    }
    return most;
  }
  // Plays what is left; answers whether every word said was heard.
  bool everyWordHeard() {
    std::vector<float> rest(ring.queuedSamples());
    ring.read(rest.data(), rest.size());
    return heard + loudSamples(rest) == said;
  }
};

// 40 ms of speech, 20 ms of pause.
bool wordsAndPauses(size_t n) { return n % 3 != 2; }
bool speechOnly(size_t) { return true; }

TEST(PlaybackRingTest, AStallsPileUpComesBackToWhatItHeldBeforeThroughThePauses) {
  struct Case {
    const char* name;
    int stallFrames;
    bool speechSpliced;
  };
  const Case cases[] = {
      // Eight frames come at once: the pauses alone take them out.
      {"a 160 ms stall of the hand-over", 8, false},
      // Past 150 ms over the priming amount speech goes a little faster too.
      {"a 400 ms stall of the hand-over", 20, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Talk talk;
    const size_t before = talk.run(100, wordsAndPauses);
    for (int i = 0; i < c.stallFrames; ++i) talk.say(wordsAndPauses(talk.frames));
    ASSERT_GT(talk.ring.queuedSamples(), before + (c.stallFrames - 2) * kFrame);

    // Within three seconds of talk the ring holds no more than before.
    EXPECT_LE(talk.run(150, wordsAndPauses), before);
    EXPECT_GE(talk.ring.skippedQuiet(), 4 * kFrame);
    EXPECT_EQ(talk.ring.underruns(), 0u);
    if (c.speechSpliced) {
      EXPECT_GT(talk.ring.splicedSpeech(), 0u);
    } else {
      // Only pauses were skipped.
      EXPECT_EQ(talk.ring.splicedSpeech(), 0u);
      EXPECT_TRUE(talk.everyWordHeard());
    }
  }
}

TEST(PlaybackRingTest, APileUpInContinuousSpeechIsPlayedFasterWithoutABreak) {
  struct Case {
    const char* name;
    int stallFrames;
    size_t withinFrames;  // of talk after the stall
  };
  // 3 ms go of every 20 ms played, down to 150 ms over the priming amount
  // (continuous speech has no pause to take the rest): 240 ms of excess
  // take 30 frames once the second's lowest is known (50 frames); 400 ms are
  // known at once (past the ceiling) and take 84.
  const Case cases[] = {
      {"a 240 ms stall", 12, 100},
      {"a 400 ms stall", 20, 150},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Talk talk;
    const size_t before = talk.run(100, speechOnly);
    for (int i = 0; i < c.stallFrames; ++i) talk.say(true);
    ASSERT_GE(talk.ring.queuedSamples(), before + (c.stallFrames - 1) * kFrame);

    // Played on, the voice never steps: a splice is crossfaded, and no read
    // lets go of more than its share.
    std::optional<float> last;
    float steepest = 0.0f;
    size_t mostLetGo = 0;
    size_t held = 0;
    for (size_t t = 0; t < c.withinFrames; ++t) {
      talk.say(true);
      if (c.withinFrames - t <= 50) held = std::max(held, talk.ring.queuedSamples());
      for (int r = 0; r < 2; ++r) {
        std::vector<float> out(kRead);
        const size_t queued = talk.ring.queuedSamples();
        talk.ring.read(out.data(), out.size());
        mostLetGo = std::max(mostLetGo, queued - talk.ring.queuedSamples() - kRead);
        for (float s : out) {
          if (last) steepest = std::max(steepest, std::fabs(s - *last));
          last = s;
        }
      }
    }
    const size_t speechFloor = kPrime + PlaybackRing::kSpeechPastSamples;
    EXPECT_LE(held, speechFloor + kFrame);
    EXPECT_GE(talk.ring.splicedSpeech(),
              before + c.stallFrames * kFrame - speechFloor - 2 * kFrame);
    EXPECT_LE(mostLetGo, kRead * PlaybackRing::kSpeechDropPerFrame / kFrame);
    // The tone's own steepest step is 0.017; a cut between two of its
    // phases would step up to 0.6.
    EXPECT_LT(steepest, 0.05f);
    EXPECT_EQ(talk.ring.skippedQuiet(), 0u);
    EXPECT_EQ(talk.ring.underruns(), 0u);
    // Every buffer let go still reports that it is done.
    talk.ring.clear();
    EXPECT_EQ(talk.completed, talk.frames);
  }
}

TEST(PlaybackRingTest, SteadyTalkLosesNoWordAndNeverRunsDry) {
  for (bool (*loudAt)(size_t) : {wordsAndPauses, speechOnly}) {
    Talk talk;
    const size_t held = talk.run(500, loudAt);
    // It holds no more than the priming amount, and at that it lets
    // nothing go.
    EXPECT_LE(held, kPrime);
    EXPECT_EQ(talk.ring.splicedSpeech(), 0u);
    EXPECT_EQ(talk.ring.underruns(), 0u);
    EXPECT_TRUE(talk.everyWordHeard());
  }
}

// A speaker on a timer of its own takes what the ring says is ready, in one
// read when the ring holds less than the device has room for: that read
// never finds the ring short, also while it lets a pile-up go.
TEST(PlaybackRingTest, WhatItSaysIsReadyIsPlayedWithoutRunningDry) {
  Talk talk;
  EXPECT_EQ(talk.ring.readySamples(), 0u);
  talk.say(true);
  EXPECT_EQ(talk.ring.readySamples(), 0u) << "ready before the priming amount is there";
  talk.say(true);
  EXPECT_EQ(talk.ring.readySamples(), kPrime);

  talk.run(100, wordsAndPauses);
  for (int i = 0; i < 12; ++i) talk.say(wordsAndPauses(talk.frames));
  for (size_t t = 0; t < 300; ++t) {
    talk.say(wordsAndPauses(talk.frames));
    if (t % 7 == 0) {
      const size_t ready = talk.ring.readySamples();
      std::vector<float> out(ready);
      EXPECT_EQ(talk.ring.read(out.data(), out.size()), ready);
      talk.heard += loudSamples(out);
    } else {
      talk.play();
      talk.play();
    }
  }
  EXPECT_GT(talk.ring.skippedQuiet(), 0u);
  EXPECT_EQ(talk.ring.underruns(), 0u);

  // Drained, it is still playing: nothing is ready until the next frame.
  std::vector<float> rest(talk.ring.readySamples());
  talk.ring.read(rest.data(), rest.size());
  EXPECT_EQ(talk.ring.readySamples(), 0u);
  talk.say(true);
  EXPECT_EQ(talk.ring.readySamples(), kFrame);
  EXPECT_EQ(talk.ring.underruns(), 0u);
}

}  // namespace playback_ring_test
}  // namespace kandro::media
