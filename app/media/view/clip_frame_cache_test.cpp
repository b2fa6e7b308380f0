#include "app/media/view/clip_frame_cache.h"

#include <gtest/gtest.h>

namespace kandro::media {
namespace {

std::shared_ptr<const ClipFrames> framesOf(std::int64_t bytes) {
  auto frames = std::make_shared<ClipFrames>();
  frames->bytes = bytes;
  return frames;
}

TEST(ClipSampleBudget, ExactlyTwelveMebibytesIsAllowedOneMoreIsNot) {
  ClipSampleBudget exact;
  EXPECT_TRUE(exact.add(kClipSampleLimit - 1000));
  EXPECT_TRUE(exact.add(0));  // an empty sample does not count
  EXPECT_TRUE(exact.add(-4));
  EXPECT_TRUE(exact.add(1000));
  EXPECT_EQ(exact.total(), 12'582'912);
  EXPECT_FALSE(exact.add(1));
}

TEST(ClipFrameCache, KeepsAtMostItsCostDroppingTheLeastRecentlyUsed) {
  ClipFrameCache cache;
  const std::int64_t quarter = kClipCacheLimit / 4;
  for (const char* path : {"/a", "/b", "/c", "/d"}) cache.store(path, framesOf(quarter));
  EXPECT_EQ(cache.totalCost(), 50'331'648);
  ASSERT_NE(cache.find("/a"), nullptr);  // now the most recent
  cache.store("/e", framesOf(1));
  EXPECT_EQ(cache.find("/b"), nullptr);
  EXPECT_NE(cache.find("/a"), nullptr);
  EXPECT_NE(cache.find("/e"), nullptr);
  EXPECT_EQ(cache.totalCost(), 3 * quarter + 1);
}

TEST(ClipFrameCache, LaterStoreReplacesAndOversizedEntriesAreNotKept) {
  ClipFrameCache cache;
  const auto first = framesOf(10);
  const auto second = framesOf(20);
  cache.store("/clip.mp4", first);
  cache.store("/clip.mp4", second);
  EXPECT_EQ(cache.find("/clip.mp4"), second);
  EXPECT_EQ(cache.totalCost(), 20);
  cache.store("/huge.mp4", framesOf(kClipCacheLimit + 1));
  EXPECT_EQ(cache.find("/huge.mp4"), nullptr);
  EXPECT_EQ(cache.totalCost(), 20);
  // A path is its own key: another spelling is another entry.
  EXPECT_EQ(cache.find("/./clip.mp4"), nullptr);
}

}  // namespace
}  // namespace kandro::media
