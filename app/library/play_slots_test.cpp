#include "app/library/play_slots.h"

#include <memory>

#include <gtest/gtest.h>

namespace kandro::library {
namespace {

TEST(SheetSide, SquareSmallViewsGetAQuantisedSide) {
  struct Case {
    double w, h, scale;
    int side;
  };
  for (const Case& c :
       {Case{48, 48, 2, 96}, Case{66, 66, 2, 132}, Case{100, 100, 2, 216}, Case{150, 150, 2, 300},
        Case{151, 151, 2, 0}, Case{40, 40.8, 2, 96}, Case{40, 41.5, 2, 0}, Case{36, 36, 1, 96},
        Case{0, 0, 2, 0}, Case{120, 120, 1, 132}}) {
    SCOPED_TRACE(c.w * 1000 + c.h);
    EXPECT_EQ(sheetSide(c.w, c.h, c.scale), c.side);
  }
}

TEST(PlaySlotsTest, TheSeventeenthWaitsUntilASlotFrees) {
  PlaySlots table;
  QQuickItem* retried = nullptr;
  table.retry = [&](QQuickItem* item) { retried = item; };
  std::vector<std::unique_ptr<QQuickItem>> items;
  for (int i = 0; i < 18; ++i) items.push_back(std::make_unique<QQuickItem>());
  for (int i = 0; i < 16; ++i) EXPECT_TRUE(table.acquire(items[i].get()));
  EXPECT_TRUE(table.acquire(items[3].get()));  // already playing
  EXPECT_FALSE(table.acquire(items[16].get()));
  EXPECT_FALSE(table.acquire(items[17].get()));
  EXPECT_TRUE(table.waiting(items[16].get()));

  // A released waiting view leaves the queue without freeing a slot.
  table.release(items[17].get());
  EXPECT_EQ(retried, nullptr);
  // A freed slot retries one waiting view, which then gets the slot.
  table.release(items[0].get());
  EXPECT_EQ(retried, items[16].get());
  EXPECT_FALSE(table.waiting(items[16].get()));
  EXPECT_TRUE(table.acquire(items[16].get()));

  // A destroyed view drops out by itself.
  items[5].reset();
  EXPECT_EQ(table.playingCount(), 15);
  EXPECT_TRUE(table.acquire(items[17].get()));
}

}  // namespace
}  // namespace kandro::library
