#include "app/people/profiles/media_strip_layout.h"

#include <array>

#include <gtest/gtest.h>

namespace kandro::profile {
namespace {

const std::vector<std::string> kFour = {"a", "b", "c", "d"};

TEST(MediaStripLayoutTest, TargetIndexRoundsHalvesAwayAndClamps) {
  struct Case {
    const char* name;
    int from;
    double dragX;
    int to;
  };
  constexpr std::array<Case, 9> cases = {{
      {"still", 1, 0, 1},
      {"under half a slot", 1, 39.9, 1},
      {"exactly half a slot right", 1, 40, 2},
      {"exactly half a slot left", 2, -40, 1},
      {"just under half left", 2, -39.9, 2},
      {"two slots", 1, 160, 3},
      {"first far left", 0, -500, 0},
      {"last far right", 3, 500, 3},
      {"one and a half slots", 0, 120, 2},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(targetIndex(c.from, c.dragX, 4), c.to);
  }
}

TEST(MediaStripLayoutTest, OthersSlideTowardsTheGap) {
  // Index 1 dragged two slots right: 2 and 3 move one slot left.
  const std::array<double, 4> right = {0, 0, -80, -80};
  // Index 2 dragged one slot left: 1 moves one slot right.
  const std::array<double, 4> left = {0, 80, 0, 0};
  for (int me = 0; me < 4; ++me) {
    SCOPED_TRACE(me);
    EXPECT_EQ(stripShift(me, 1, 160, 4), right[static_cast<size_t>(me)]);
    EXPECT_EQ(stripShift(me, 2, -80, 4), left[static_cast<size_t>(me)]);
    EXPECT_EQ(stripShift(me, std::nullopt, 160, 4), 0);
    EXPECT_EQ(stripShift(me, 7, 160, 4), 0);  // a dragged id no longer listed
  }
}

TEST(MediaStripLayoutTest, DropSendsTheMovedOrderOnlyWhenTheSlotChanges) {
  EXPECT_EQ(droppedOrder(kFour, 1, 160), (std::vector<std::string>{"a", "c", "d", "b"}));
  EXPECT_EQ(droppedOrder(kFour, 3, -240), (std::vector<std::string>{"d", "a", "b", "c"}));
  EXPECT_EQ(droppedOrder(kFour, 1, 40), (std::vector<std::string>{"a", "c", "b", "d"}));
  EXPECT_FALSE(droppedOrder(kFour, 1, 39));
  EXPECT_FALSE(droppedOrder(kFour, 0, -300));
  EXPECT_FALSE(droppedOrder(kFour, 3, 300));
  EXPECT_FALSE(droppedOrder(kFour, 4, 80));
  EXPECT_FALSE(droppedOrder({}, 0, 80));
}

std::vector<ProfileWireMedia> items(std::initializer_list<const char*> ids) {
  std::vector<ProfileWireMedia> out;
  for (const char* id : ids) out.push_back({id, "photo", {}, {}, {}});
  return out;
}

TEST(MediaStripLayoutTest, PagesWrapAroundBothWays) {
  const auto pages = galleryPageIds(true, items({"a", "b", "c"}), {"b"});
  EXPECT_EQ(pages, (std::vector<std::string>{"avatar", "a", "c"}));
  EXPECT_EQ(galleryPageIds(false, items({"a", "b"}), {}), (std::vector<std::string>{"a", "b"}));

  struct Case {
    const char* current;
    int step;
    const char* shown;
  };
  constexpr std::array<Case, 5> cases = {{
      {"c", 1, "avatar"},
      {"avatar", -1, "c"},
      {"a", 1, "c"},
      {"a", -1, "avatar"},
      {"gone", 1, "gone"},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.current) + " " + std::to_string(c.step));
    EXPECT_EQ(steppedPage(pages, c.current, c.step), c.shown);
  }
  EXPECT_EQ(steppedPage({"only"}, "only", 1), "only");
  EXPECT_EQ(steppedPage({"only"}, "only", -1), "only");
}

TEST(MediaStripLayoutTest, DeletionShowsTheFollowingPageOrCloses) {
  const std::vector<std::string> three = {"a", "b", "c"};
  auto d = galleryDeletion(three, "b");
  EXPECT_TRUE(d.deletes);
  EXPECT_FALSE(d.closes);
  EXPECT_EQ(d.next, "c");
  d = galleryDeletion(three, "c");
  EXPECT_EQ(d.next, "b");
  d = galleryDeletion({"a"}, "a");
  EXPECT_TRUE(d.deletes);
  EXPECT_TRUE(d.closes);
  // With the avatar page the last item's deletion lands on the avatar.
  d = galleryDeletion({"avatar", "a"}, "a");
  EXPECT_FALSE(d.closes);
  EXPECT_EQ(d.next, "avatar");
  EXPECT_FALSE(galleryDeletion({"avatar", "a"}, "avatar").deletes);
  EXPECT_FALSE(galleryDeletion(three, "x").deletes);
}

TEST(MediaStripLayoutTest, SwipesPageOnlyWhenLongAndFlat) {
  struct Case {
    const char* name;
    double w, h;
    int step;
  };
  constexpr std::array<Case, 6> cases = {{
      {"left", -60, 0, 1},
      {"right", 60, 10, -1},
      {"exactly 50", -50, 0, 0},
      {"vertical half", 60, 30, 0},
      {"just flat enough", 60, 29.9, -1},
      {"vertical", 0, 200, 0},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(swipeStep(c.w, c.h), c.step);
  }
}

TEST(MediaStripLayoutTest, FittedSizeKeepsTheAspectOrASquare) {
  ProfileWireMedia wide{"g", "gif", {}, 400, 200};
  EXPECT_EQ(fittedSize(wide, {600, 400}, false), QSizeF(600, 300));
  EXPECT_EQ(fittedSize(wide, {600, 400}, true), QSizeF(800, 400));
  ProfileWireMedia unknown{"u", "gif", {}, {}, 1};
  EXPECT_EQ(fittedSize(unknown, {600, 400}, false), QSizeF(400, 400));
  EXPECT_EQ(fittedSize(unknown, {600, 400}, true), QSizeF(600, 600));
}

}  // namespace
}  // namespace kandro::profile
