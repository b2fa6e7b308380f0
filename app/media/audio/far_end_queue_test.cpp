#include "app/media/audio/far_end_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace kandro::media {
namespace {

constexpr size_t kFarFrame = 480;

std::vector<float> farFrameOf(float value) { return std::vector<float>(kFarFrame, value); }

// What one drain hands over: each frame's value, and whether each frame was
// whole (every sample the same).
struct Drained {
  std::vector<float> values;
  bool whole = true;
  void take(FarEndQueue& q) {
    q.drain([this](std::span<const float> f) {
      values.push_back(f.empty() ? -1.0f : f.front());
      if (f.size() != kFarFrame) whole = false;
      for (float s : f) {
        if (s != f.front()) whole = false;
      }
    });
  }
};

// The frames come out oldest first, the last second of them once more came
// than that; a frame of another size is ignored.
TEST(FarEndQueueTest, HandsTheFramesOverOldestFirstAndKeepsTheLastSecond) {
  struct Case {
    const char* name;
    int pushed;
    bool otherSizesBetween;  // frames one sample short and one over between them
    std::vector<float> expected;
  };
  const auto values = [](int from, int to) {
    std::vector<float> v;
    for (int i = from; i < to; ++i) v.push_back(static_cast<float>(i));
    return v;
  };
  const std::vector<Case> cases{
      {"nothing pushed", 0, false, {}},
      {"three frames", 3, false, values(0, 3)},
      {"three frames and others of another size", 3, true, values(0, 3)},
      {"exactly full", 100, false, values(0, 100)},
      {"past full: the oldest went", 120, false, values(20, 120)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FarEndQueue q(kFarFrame);
    for (int i = 0; i < c.pushed; ++i) {
      q.push(farFrameOf(static_cast<float>(i)));
      if (c.otherSizesBetween) {
        q.push(std::vector<float>(kFarFrame - 1, -1.0f));
        q.push(std::vector<float>(kFarFrame + 1, -2.0f));
      }
    }
    Drained d;
    d.take(q);
    EXPECT_EQ(d.values, c.expected);
    EXPECT_TRUE(d.whole);
    // Drained: the next drain hands over only what came since.
    q.push(farFrameOf(500));
    Drained again;
    again.take(q);
    EXPECT_EQ(again.values, std::vector<float>{500});
  }
}

// The speaker's thread pushes while the microphone's drains: every frame
// comes out whole and in the order pushed, and once the pusher is done and
// a last drain ran, nothing was lost that the queue had room for.
TEST(FarEndQueueTest, PushesWhileDrainingComeOutWholeAndInOrder) {
  FarEndQueue q(kFarFrame);
  constexpr int kFrames = 5000;
  std::atomic<int> drainedUpTo{-1};
  std::atomic<bool> done{false};
  std::thread speaker([&] {
    for (int i = 0; i < kFrames; ++i) {
      // Never more than the queue holds ahead of the drains: none is dropped.
      while (i - drainedUpTo.load() > static_cast<int>(FarEndQueue::kCapacityFrames) - 1) {
        std::this_thread::yield();
      }
      q.push(farFrameOf(static_cast<float>(i)));
    }
    done.store(true);
  });
  Drained d;
  for (;;) {
    const bool last = done.load();
    d.take(q);
    if (!d.values.empty()) drainedUpTo.store(static_cast<int>(d.values.back()));
    if (last) break;
  }
  speaker.join();
  ASSERT_EQ(d.values.size(), static_cast<size_t>(kFrames));
  for (int i = 0; i < kFrames; ++i) ASSERT_EQ(d.values[i], static_cast<float>(i)) << i;
  EXPECT_TRUE(d.whole);
}

}  // namespace
}  // namespace kandro::media
