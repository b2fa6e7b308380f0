#include "app/media/audio/tap_batch.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace kandro::media {
namespace {

constexpr double kFrameSeconds = 0.02;

struct Handed {
  std::vector<AudioBuffer> buffers;
  TapBatch::Hand hand() {
    return [this](AudioBuffer b) { buffers.push_back(std::move(b)); };
  }
  std::vector<float> samples() const {
    std::vector<float> all;
    for (const auto& b : buffers) all.insert(all.end(), b.samples.begin(), b.samples.end());
    return all;
  }
};

std::vector<float> ramp(size_t n, float from = 0) {
  std::vector<float> v(n);
  std::iota(v.begin(), v.end(), from);
  return v;
}

// Device buffers of every size the inputs deliver, at the rates they run:
// each hand-over carries at least one 20 ms frame (but a buffer larger than
// that goes whole), and the samples come out in order, none lost.
TEST(TapBatchTest, HandsOverAFramesWorthAtATimeInOrderAndWhole) {
  struct Case {
    const char* name;
    AudioFormat format;
    size_t deviceFrames;
    size_t frameFrames;  // 20 ms at the rate
  };
  const Case cases[] = {
      {"10 ms at 48 kHz mono", {48000, 1}, 480, 960},
      {"odd sizes at 48 kHz", {48000, 1}, 333, 960},
      {"a buffer larger than a frame", {48000, 1}, 1920, 960},
      {"10 ms at 44.1 kHz stereo", {44100, 2}, 441, 882},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Handed handed;
    TapBatch batch(kFrameSeconds, handed.hand());
    EXPECT_EQ(batch.framesFor(c.format), c.frameFrames);
    const auto channels = static_cast<size_t>(c.format.channels);
    const std::vector<float> signal = ramp(c.deviceFrames * 25 * channels);
    for (size_t at = 0; at < signal.size(); at += c.deviceFrames * channels) {
      ASSERT_TRUE(batch.add(AudioBufferView{c.format, signal.data() + at, c.deviceFrames}));
    }
    for (const AudioBuffer& b : handed.buffers) {
      EXPECT_EQ(b.format, c.format);
      EXPECT_TRUE(b.hasData);
      EXPECT_GE(b.frames(), c.frameFrames);
      EXPECT_LT(b.frames(), std::max(c.frameFrames, c.deviceFrames) + c.deviceFrames);
    }
    // Fewer hand-overs than device buffers wherever a buffer is short of a frame.
    if (c.deviceFrames < c.frameFrames) {
      EXPECT_LT(handed.buffers.size(), 25u);
    }
    batch.flush();
    EXPECT_EQ(handed.samples(), signal);
    batch.flush();
    EXPECT_EQ(handed.samples(), signal);
  }
}

// A change of format or a buffer without data never mixes with what was
// gathered: that goes first, then the odd buffer on its own. A buffer that
// cannot be copied is refused after the gathered samples went.
TEST(TapBatchTest, AnOddBufferFollowsWhatWasGatheredAndNothingIsMixed) {
  Handed handed;
  TapBatch batch(kFrameSeconds, handed.hand());
  const std::vector<float> a = ramp(480);
  const std::vector<float> b = ramp(882 * 2, 1000);
  ASSERT_TRUE(batch.add(AudioBufferView{{48000, 1}, a.data(), 480}));
  EXPECT_TRUE(handed.buffers.empty());
  ASSERT_TRUE(batch.add(AudioBufferView{{44100, 2}, b.data(), 882}));
  ASSERT_EQ(handed.buffers.size(), 2u);
  EXPECT_EQ(handed.buffers[0].format, (AudioFormat{48000, 1}));
  EXPECT_EQ(handed.buffers[0].samples, a);
  EXPECT_EQ(handed.buffers[1].format, (AudioFormat{44100, 2}));
  EXPECT_EQ(handed.buffers[1].samples, b);

  ASSERT_TRUE(batch.add(AudioBufferView{{48000, 1}, a.data(), 480}));
  ASSERT_TRUE(batch.add(AudioBufferView{{48000, 1}, nullptr, 480}));
  ASSERT_EQ(handed.buffers.size(), 4u);
  EXPECT_EQ(handed.buffers[2].samples, a);
  EXPECT_FALSE(handed.buffers[3].hasData);
  EXPECT_TRUE(handed.buffers[3].samples.empty());

  ASSERT_TRUE(batch.add(AudioBufferView{{48000, 1}, a.data(), 480}));
  EXPECT_FALSE(batch.add(AudioBufferView{{48000, 0}, a.data(), 480}));
  ASSERT_EQ(handed.buffers.size(), 5u);
  EXPECT_EQ(handed.buffers[4].samples, a);

  // What is cleared is dropped, and the next buffer starts afresh.
  ASSERT_TRUE(batch.add(AudioBufferView{{48000, 1}, a.data(), 480}));
  batch.clear();
  batch.flush();
  EXPECT_EQ(handed.buffers.size(), 5u);
}

}  // namespace
}  // namespace kandro::media
