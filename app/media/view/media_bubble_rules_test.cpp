#include "app/media/view/media_bubble_rules.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace kandro::media {
namespace {

using Dim = std::optional<std::int64_t>;

TEST(MediaBubbleSize, FromDimensionsStickerAndFixedSize) {
  struct Case {
    const char* name;
    const char* type;
    Dim w, h;
    std::optional<QSizeF> fixed;
    QSizeF size;
  };
  const std::array<Case, 9> cases{{
      {"landscape photo", "photo", 4000, 3000, {}, {240, 180}},
      {"portrait video, held at 320", "video", 1080, 1920, {}, {240, 320}},
      {"wide picture, held at 120", "photo", 1920, 400, {}, {240, 120}},
      {"no dimensions count as 4 by 3", "photo", {}, {}, {}, {240, 180}},
      {"a width of 0 counts as 1", "photo", 0, 200, {}, {240, 320}},
      {"a negative height counts as 1", "gif", 300, -7, {}, {240, 120}},
      {"sticker", "sticker", 512, 1024, {}, {140, 140}},
      {"fixed size wins over the sticker rule", "sticker", 512, 512, QSizeF(90, 90), {90, 90}},
      {"type is matched exactly", "Sticker", 100, 100, {}, {240, 240}},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bubbleSize(QString::fromLatin1(c.type), c.w, c.h, c.fixed), c.size);
  }
}

TEST(MediaBubbleSize, FillRatioHeldBetweenThreeQuartersAndThree) {
  EXPECT_DOUBLE_EQ(fillAspectRatio(100, 1000), 0.75);
  EXPECT_DOUBLE_EQ(fillAspectRatio(4000, 1000), 3.0);
  EXPECT_DOUBLE_EQ(fillAspectRatio(1600, 900), 1600.0 / 900.0);
  EXPECT_DOUBLE_EQ(fillAspectRatio({}, {}), 4.0 / 3.0);
}

TEST(MediaDurationBadge, MinutesAndSecondsOfVideosOnly) {
  EXPECT_EQ(durationText(65000), "1:05");
  EXPECT_EQ(durationText(3600000), "60:00");
  EXPECT_EQ(durationText(999), "0:00");
  EXPECT_EQ(durationText(59999), "0:59");
  EXPECT_TRUE(showsDurationBadge("video", 65000));
  EXPECT_FALSE(showsDurationBadge("video", 0));
  EXPECT_FALSE(showsDurationBadge("video", std::nullopt));
  EXPECT_FALSE(showsDurationBadge("gif", 65000));
  EXPECT_FALSE(showsDurationBadge("photo", 65000));
}

TEST(MediaStateLayer, ControlAndClickByState) {
  struct Case {
    const char* name;
    MediaState s;
    MediaControl control;
    MediaClick click;
  };
  const std::array<Case, 11> cases{{
      {"progress with a failed upload: ring, click does nothing",
       {"photo", 0.4, false, true, false, 0, true},
       MediaControl::progressRing,
       MediaClick::nothing},
      {"expired and missing",
       {"photo", {}, true, false, false, 0, false},
       MediaControl::unavailable,
       MediaClick::nothing},
      {"expired video still on the device plays",
       {"video", {}, true, false, false, 0, true},
       MediaControl::play,
       MediaClick::open},
      {"failed upload retries",
       {"photo", {}, false, true, false, 0, true},
       MediaControl::retry,
       MediaClick::retry},
      {"not on the device",
       {"gif", {}, false, false, false, 0, false},
       MediaControl::download,
       MediaClick::download},
      {"photo on the device",
       {"photo", {}, false, false, false, 0, true},
       MediaControl::none,
       MediaClick::open},
      {"covered spoiler only uncovers",
       {"photo", {}, false, true, true, 0, true},
       MediaControl::retry,
       MediaClick::reveal},
      {"covered spoiler uncovers even during a transfer",
       {"video", 0.5, false, false, true, 0.3, false},
       MediaControl::progressRing,
       MediaClick::reveal},
      {"uncovered spoiler opens",
       {"video", {}, false, false, true, 1, true},
       MediaControl::play,
       MediaClick::open},
      {"failed upload without the file",
       {"photo", {}, false, true, false, 0, false},
       MediaControl::retry,
       MediaClick::retry},
      {"failed upload, expired, file gone",
       {"photo", {}, true, true, false, 0, false},
       MediaControl::unavailable,
       MediaClick::retry},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mediaControl(c.s), c.control);
    EXPECT_EQ(mediaClick(c.s), c.click);
  }
}

TEST(MediaStateLayer, RingShowsAStartAndNeverOverflows) {
  EXPECT_DOUBLE_EQ(ringFraction(0), 0.02);
  EXPECT_DOUBLE_EQ(ringFraction(0.5), 0.5);
  EXPECT_DOUBLE_EQ(ringFraction(1.7), 1.0);
  EXPECT_DOUBLE_EQ(ringFraction(std::numeric_limits<double>::quiet_NaN()), 0.02);
}

}  // namespace
}  // namespace kandro::media
