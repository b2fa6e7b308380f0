#include "app/media/view/clip_loop.h"

#include <gtest/gtest.h>

#include <vector>

#include <QTemporaryDir>

#include "app/media/prep/video_test_support.h"
#include "app/media/view/clip_frames_loader.h"
#include "app/media/view/view_test_support.h"

namespace kandro::media {
namespace {

// Takes `room` samples per feed and records what it was given.
class RecordingRenderer : public ClipRenderer {
 public:
  void flush() override {
    ++flushes;
    queued = 0;
  }
  void enqueue(const ClipSample& sample, std::int64_t ptsUs, std::int64_t) override {
    pts.push_back(ptsUs);
    keys.push_back(sample.key);
    ++queued;
  }
  void showStill(const ClipSample&) override { ++stills; }
  bool readyForMore() const override { return queued < room; }
  bool failed() const override { return fails; }
  // The renderer shows what it was given: room for more.
  void drain() { queued = 0; }

  int room = 4;
  int queued = 0;
  int flushes = 0;
  int stills = 0;
  bool fails = false;
  std::vector<std::int64_t> pts;
  std::vector<bool> keys;
};

class RecordingClock : public ClipClock {
 public:
  void setTime(std::int64_t us) override { times.push_back(us); }
  void setRate(double r) override { rate = r; }
  std::vector<std::int64_t> times;
  double rate = -1;
};

// Three samples 100 ms apart in a clip of 300 ms.
std::shared_ptr<const ClipFrames> threeSampleClip() {
  auto frames = std::make_shared<ClipFrames>();
  for (int i = 0; i < 3; ++i) {
    frames->samples.push_back({QByteArray(10, 'x'), i * 100'000, i * 100'000, 100'000, i == 0});
  }
  frames->lengthUs = 300'000;
  frames->bytes = 30;
  return frames;
}

struct Loop {
  RecordingRenderer renderer;
  RecordingClock clock;
  bool lowPower = false;
  ClipLoop loop{renderer, &clock, [this] { return lowPower; }};
};

TEST(ClipLoop, PassesFollowEachOtherWithoutASeam) {
  Loop l;
  EXPECT_EQ(l.loop.state(), ClipLoop::State::loading);
  l.loop.install(threeSampleClip());
  EXPECT_EQ(l.loop.state(), ClipLoop::State::playing);
  EXPECT_EQ(l.clock.times, std::vector<std::int64_t>{0});
  EXPECT_EQ(l.clock.rate, 1.0);
  for (int i = 0; i < 2; ++i) {
    l.renderer.drain();
    l.loop.feed();
  }
  const std::vector<std::int64_t> want{0,       100'000, 200'000, 300'000, 400'000,   500'000,
                                       600'000, 700'000, 800'000, 900'000, 1'000'000, 1'100'000};
  EXPECT_EQ(l.renderer.pts, want);
  EXPECT_EQ(l.renderer.flushes, 1) << "no flush at the seams";
  EXPECT_EQ(l.loop.pass(), 4);
}

TEST(ClipLoop, HidingPausesOnTheFrameUnhidingPlaysFromTheStart) {
  Loop l;
  l.loop.install(threeSampleClip());
  l.renderer.drain();
  l.loop.feed();
  l.loop.setActive(false);
  EXPECT_EQ(l.loop.state(), ClipLoop::State::paused);
  EXPECT_EQ(l.clock.rate, 0);
  const auto flushesBefore = l.renderer.flushes;
  l.renderer.drain();
  l.loop.feed();
  EXPECT_EQ(l.renderer.pts.size(), 8u) << "nothing is fed while paused";
  EXPECT_EQ(l.renderer.flushes, flushesBefore) << "the frame on screen stays";

  l.renderer.pts.clear();
  l.loop.setActive(true);
  EXPECT_EQ(l.loop.state(), ClipLoop::State::playing);
  EXPECT_EQ(l.renderer.pts.front(), 0);
  EXPECT_EQ(l.clock.times.back(), 0);
  EXPECT_EQ(l.clock.rate, 1.0);
}

TEST(ClipLoop, LowPowerShowsTheFirstFrameStillUnlessAlways) {
  Loop l;
  l.lowPower = true;
  l.loop.install(threeSampleClip());
  EXPECT_EQ(l.loop.state(), ClipLoop::State::still);
  EXPECT_EQ(l.renderer.stills, 1);
  EXPECT_TRUE(l.renderer.pts.empty());
  EXPECT_TRUE(l.clock.times.empty()) << "the clock is not touched for a still";

  // Hiding leaves the still as it is.
  l.loop.setActive(false);
  EXPECT_EQ(l.loop.state(), ClipLoop::State::still);

  l.lowPower = false;
  l.loop.powerChanged();
  EXPECT_EQ(l.loop.state(), ClipLoop::State::playing);
  EXPECT_EQ(l.renderer.pts.front(), 0);

  Loop always;
  always.lowPower = true;
  always.loop.setAlways(true);
  always.loop.install(threeSampleClip());
  EXPECT_EQ(always.loop.state(), ClipLoop::State::playing);
  EXPECT_EQ(always.renderer.stills, 0);
}

TEST(ClipLoop, PowerChangeWhilePlayingRestartsAndAFailedRendererIsFedAgain) {
  Loop l;
  l.loop.install(threeSampleClip());
  l.renderer.drain();
  l.loop.feed();
  l.renderer.pts.clear();
  l.loop.powerChanged();
  // From the first frame, the offsets starting again at zero.
  ASSERT_EQ(l.renderer.pts.size(), 4u);
  EXPECT_EQ(l.renderer.pts.front(), 0);
  EXPECT_EQ(l.renderer.pts[3], 300'000);

  // A failed renderer is flushed and fed again from the first frame on its
  // next request; one that stays failed is never fed in a loop.
  l.renderer.drain();
  l.loop.feed();
  l.renderer.pts.clear();
  l.renderer.fails = true;
  const auto flushes = l.renderer.flushes;
  l.loop.feed();
  EXPECT_EQ(l.renderer.flushes, flushes + 1);
  EXPECT_TRUE(l.renderer.pts.empty());
  l.loop.feed();
  EXPECT_EQ(l.renderer.flushes, flushes + 2);
  l.renderer.fails = false;
  l.loop.feed();
  ASSERT_FALSE(l.renderer.pts.empty());
  EXPECT_EQ(l.renderer.pts.front(), 0);
  EXPECT_EQ(l.loop.state(), ClipLoop::State::playing);
}

TEST(ClipLoop, StopIsFinalAndAClipArrivingAfterItIsNotShown) {
  Loop l;
  l.loop.stop();
  l.loop.install(threeSampleClip());
  EXPECT_EQ(l.loop.state(), ClipLoop::State::stopped);
  EXPECT_TRUE(l.renderer.pts.empty());
  l.loop.setActive(true);
  l.loop.powerChanged();
  EXPECT_TRUE(l.renderer.pts.empty());

  // Without a clock the loop still feeds.
  RecordingRenderer renderer;
  ClipLoop noClock(renderer, nullptr, {});
  noClock.install(threeSampleClip());
  EXPECT_EQ(renderer.pts.size(), 4u);
}

class ClipFramesLoad : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }
  QTemporaryDir dir;
  ClipFrameCache cache;
};

TEST_F(ClipFramesLoad, ReadsTheTrackOnceAndServesLaterViewsFromTheCache) {
  const QString path = dir.filePath("loop.mp4");
  ASSERT_TRUE(testing::writeTestVideo(path, {.size = {64, 36}, .seconds = 1.0, .frameRate = 10}));
  const auto frames = loadClipFrames(path, cache);
  ASSERT_NE(frames, nullptr);
  EXPECT_EQ(frames->samples.size(), 10u);
  EXPECT_EQ(frames->lengthUs, 1'000'000);
  EXPECT_TRUE(frames->samples.front().key);
  EXPECT_EQ(frames->shownSize, QSize(64, 36));
  EXPECT_GT(cache.totalCost(), 0);
  EXPECT_EQ(cache.totalCost(), frames->bytes);
  // Two views of the path share one clip.
  EXPECT_EQ(loadClipFrames(path, cache), frames);
}

TEST_F(ClipFramesLoad, AQuarterTurnedClipIsShownTurned) {
  const QString path = dir.filePath("portrait.mp4");
  ASSERT_TRUE(testing::writeTestVideo(path, {.size = {64, 36}, .turnDegrees = 90}));
  const auto frames = loadClipFrames(path, cache);
  ASSERT_NE(frames, nullptr);
  EXPECT_EQ(frames->shownSize, QSize(36, 64));
  // The turn carries no translation.
  EXPECT_EQ(frames->turn.dx(), 0);
  EXPECT_EQ(frames->turn.dy(), 0);
  EXPECT_EQ(frames->turn.map(QPointF(1, 0)).toPoint(), QPoint(0, 1));
}

TEST_F(ClipFramesLoad, FilesWithoutAPlayableTrackGiveNothingAndAreNotCached) {
  const QString sound = dir.filePath("tone.wav");
  ASSERT_TRUE(testing::writeTestWav(sound));
  const QString junk = dir.filePath("junk.mp4");
  ASSERT_TRUE(testing::writeBytes(junk, "not a video at all"));
  for (const QString& path : {sound, junk, dir.filePath("absent.mp4")}) {
    SCOPED_TRACE(path.toStdString());
    EXPECT_EQ(loadClipFrames(path, cache), nullptr);
  }
  EXPECT_EQ(cache.totalCost(), 0);
}

}  // namespace
}  // namespace kandro::media
