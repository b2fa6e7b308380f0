// The window of opened sequences of one media stream: what it lets through
// after a run of opened units, at its edges, across a jump and across the
// wrap of the 32-bit counter.
#include "sdk/client/calls/media_replay_window.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace kandro::client {
namespace {

constexpr uint32_t kTop = 0xFFFFFFFF;

TEST(MediaReplayWindow, RefusesWhatWasOpenedOrIsTooOldToTell) {
  struct Case {
    const char* name;
    std::vector<uint32_t> opened;                   // marked in this order
    std::vector<std::pair<uint32_t, bool>> probes;  // sequence, accepted
  };
  const std::vector<Case> cases{
      {"nothing opened yet", {}, {{0, true}, {1, true}, {kTop, true}}},
      {"in order", {1, 2, 3}, {{4, true}, {5, true}}},
      {"the newest again", {1, 2, 3}, {{3, false}}},
      {"an older one again", {1, 2, 3}, {{1, false}, {2, false}}},
      {"late but not opened: reordering plays", {1, 2, 5}, {{3, true}, {4, true}}},
      {"the window's oldest slot", {10, 137}, {{10, false}, {11, true}, {9, false}}},
      {"one below the window", {1000}, {{873, true}, {872, false}, {0, false}}},
      {"a far jump ahead is new",
       {5},
       {{5 + 100000, true}, {5 + 0x7FFFFFFFu, true}, {5 + 0x80000000u, false}}},
      {"after a far jump the old ones are too old",
       {5, 6, 100006},
       {{5, false}, {6, false}, {100005, true}, {100006, false}}},
      {"a jump of exactly one word", {1, 65}, {{1, false}, {2, true}, {64, true}}},
      {"bits carried across words", {1, 2, 66, 70}, {{2, false}, {1, false}, {3, true}}},
      {"a unit too old to mark changes nothing", {1000, 1}, {{999, true}, {1000, false}}},
      {"wrap: 0 follows 2^32-1", {kTop - 1, kTop}, {{0, true}, {1, true}}},
      {"wrap: what came before it stays opened",
       {kTop - 1, kTop, 0},
       {{kTop, false}, {kTop - 1, false}, {0, false}, {1, true}, {kTop - 2, true}}},
      {"wrap: a unit lost at the turn can still come", {kTop, 1}, {{0, true}, {kTop, false}}},
      {"wrap: far before the turn is too old", {kTop - 200, 3}, {{kTop - 200, false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MediaReplayWindow w;
    for (uint32_t seq : c.opened) w.mark(seq);
    for (const auto& [seq, accepted] : c.probes) {
      SCOPED_TRACE(seq);
      EXPECT_EQ(w.accepts(seq), accepted);
    }
  }
}

// Every slot of the window is its own: marking a run with gaps leaves
// exactly the gaps open, whatever word they fall in.
TEST(MediaReplayWindow, EachSlotOfTheWindowIsKept) {
  MediaReplayWindow w;
  const uint32_t top = 1000;
  for (uint32_t seq = top - MediaReplayWindow::kWidth + 1; seq <= top; ++seq) {
    if (seq % 3 != 0) w.mark(seq);
  }
  for (uint32_t seq = top - MediaReplayWindow::kWidth + 1; seq <= top; ++seq) {
    SCOPED_TRACE(seq);
    EXPECT_EQ(w.accepts(seq), seq % 3 == 0);
  }
  // One step on, the oldest slot falls out of the window.
  w.mark(top + 1);
  EXPECT_FALSE(w.accepts(top - MediaReplayWindow::kWidth + 1));
  EXPECT_TRUE(w.accepts(top - MediaReplayWindow::kWidth + 4));  // 876, never opened
}

}  // namespace
}  // namespace kandro::client
