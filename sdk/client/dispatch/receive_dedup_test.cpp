#include "sdk/client/dispatch/receive_dedup.h"

#include <gtest/gtest.h>

#include <array>

#include "internal/concurrency/clock.h"

namespace kandro::client {
namespace {

constexpr uint64_t kOverlapMicros = 15'000'000;

TEST(ResyncFloor, SubtractsTheOverlapOnlyAboveIt) {
  struct Case {
    const char* name;
    uint64_t seq, want;
  };
  const std::array<Case, 4> cases{{{"zero", 0, 0},
                                   {"below the overlap", 10'000'000, 10'000'000},
                                   {"exactly the overlap", kOverlapMicros, kOverlapMicros},
                                   {"above", 20'000'000, 5'000'000}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(resyncFloor(c.seq), c.want);
  }
}

TEST(ReceiveDedup, RepeatsAreFoundByIdWhateverTheSequence) {
  concurrency::ManualClock clock;
  ReceiveDedup d(clock);
  EXPECT_FALSE(d.checkAndMarkReceived("bob", "m1", 100));
  EXPECT_TRUE(d.checkAndMarkReceived("bob", "m1", 100));
  EXPECT_TRUE(d.checkAndMarkReceived("bob", "m1", 999));
  // No id: never a repeat, still raises the sender's sequence.
  EXPECT_FALSE(d.checkAndMarkReceived("bob", "", 5000));
  EXPECT_FALSE(d.checkAndMarkReceived("bob", "", 5000));
  EXPECT_EQ(d.ExportReceivedSeqs().at("bob"), 5000u);
  // Sequences never go down.
  d.markReceived("bob", 10);
  d.markReceived("bob", 0);
  EXPECT_EQ(d.ExportReceivedSeqs().at("bob"), 5000u);
}

TEST(ReceiveDedup, RingForgetsButTheIdMapRemembersUntilPruned) {
  concurrency::ManualClock clock;
  ReceiveDedup d(clock);
  EXPECT_FALSE(d.checkAndMarkReceived("a", "old", 1));
  EXPECT_EQ(d.messagePruneSizeForTest(), kMinPruneSize);  // first entry prunes once
  for (size_t i = 0; i < kRecentIDRing; ++i) {
    ASSERT_FALSE(d.checkAndMarkReceived("a", "n" + std::to_string(i), 2 + i));
  }
  // Out of the ring, but still in the id map (the floor is the sequence
  // itself while below the overlap, so nothing was pruned).
  EXPECT_TRUE(d.checkAndMarkReceived("a", "old", 1));

  ReceiveDedup p(clock);
  EXPECT_FALSE(p.checkAndMarkReceived("a", "old", 1));
  for (size_t i = 0; i < kRecentIDRing; ++i) {
    ASSERT_FALSE(p.checkAndMarkReceived("a", "n" + std::to_string(i), 20'000'000 + i));
  }
  // Pruning passes ran with the floor 5,000,000: the old id is gone.
  EXPECT_FALSE(p.checkAndMarkReceived("a", "old", 1));
}

TEST(ReceiveDedup, CommandsAndTheirCursor) {
  concurrency::ManualClock clock;
  ReceiveDedup d(clock);
  EXPECT_FALSE(d.checkAndMarkCmdReceived("c1", 40));
  EXPECT_TRUE(d.checkAndMarkCmdReceived("c1", 40));
  EXPECT_FALSE(d.checkAndMarkCmdReceived("", 50));
  EXPECT_FALSE(d.checkAndMarkCmdReceived("", 50));
  EXPECT_EQ(d.ExportReceivedCmdSeq(), 50u);
  EXPECT_FALSE(d.checkAndMarkCmdReceived("c2", 30));
  EXPECT_EQ(d.ExportReceivedCmdSeq(), 50u);
}

TEST(ReceiveDedup, FileAnnouncementsAndOwnUploads) {
  concurrency::ManualClock clock;
  ReceiveDedup d(clock);
  EXPECT_EQ(d.fileNotifResyncCursor(), 0u);
  EXPECT_FALSE(d.checkAndMarkFileReceived("", 5));
  EXPECT_FALSE(d.checkAndMarkFileReceived("f1", 0));
  EXPECT_TRUE(d.checkAndMarkFileReceived("f1", 0));
  // Stamped with the local time in microseconds.
  const uint64_t stamped = static_cast<uint64_t>(clock.unixNanos() / 1000);
  EXPECT_EQ(d.ExportReceivedFileSeq(), stamped);
  EXPECT_EQ(d.fileNotifResyncCursor(), stamped > kOverlapMicros ? stamped - kOverlapMicros : 0);

  for (int i = 0; i <= 256; ++i) d.noteFileSent("up" + std::to_string(i));
  EXPECT_FALSE(d.sentFileHere("up0"));
  EXPECT_TRUE(d.sentFileHere("up1"));
  EXPECT_TRUE(d.sentFileHere("up256"));
}

TEST(ReceiveDedup, SeedsRaiseAndNeverLower) {
  concurrency::ManualClock clock;
  ReceiveDedup d(clock);
  d.SeedReceivedSeqs({{"a", 100}, {"b", 0}, {"", 7}});
  d.SeedReceivedSeqs({{"a", 50}});
  EXPECT_EQ(d.ExportReceivedSeqs(), (std::map<std::string, uint64_t>{{"a", 100}}));

  struct Cursor {
    const char* name;
    std::function<void(uint64_t)> seed;
    std::function<uint64_t()> get;
  };
  const std::array<Cursor, 2> cursors{{
      {"command", [&](uint64_t v) { d.SeedReceivedCmdSeq(v); },
       [&] { return d.ExportReceivedCmdSeq(); }},
      {"file", [&](uint64_t v) { d.SeedReceivedFileSeq(v); },
       [&] { return d.ExportReceivedFileSeq(); }},
  }};
  for (const auto& c : cursors) {
    SCOPED_TRACE(c.name);
    c.seed(20);
    c.seed(10);
    c.seed(0);
    EXPECT_EQ(c.get(), 20u);
  }

  d.SeedSeenFileNotifs({{"f1", 30}, {"f2", 0}, {"", 9}});
  d.SeedSeenFileNotifs({{"f1", 25}});  // overwrites the id's sequence
  EXPECT_EQ(d.ExportSeenFileNotifs(), (std::map<std::string, uint64_t>{{"f1", 25}}));
  EXPECT_EQ(d.ExportReceivedFileSeq(), 30u);
  EXPECT_TRUE(d.checkAndMarkFileReceived("f1", 0));
}

}  // namespace
}  // namespace kandro::client
