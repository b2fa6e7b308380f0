// When a call's media moves to QUIC: six slow seconds in one direction, a
// call at least 10 s old with one leg on a gRPC or WebSocket call connection,
// at most three tries 10 s apart, nothing after the media moved.
#include <gtest/gtest.h>

#include <vector>

#include "sdk/client/calls/call_move.h"

namespace kandro::client {
namespace {

using namespace std::chrono_literals;

struct CallMoveDecision : ::testing::Test {
  concurrency::ManualClock clock;
  std::optional<CallLeg> leg = CallLeg{7, "room", "call", clock.now()};
  bool tcp = true;
  std::vector<CallLeg> started;
  CallMove move{CallMoveEnv{clock, [this] { return leg; }, [this](uint32_t) { return tcp; },
                            [this](const CallLeg& l) { started.push_back(l); }}};

  // `n` windows of 1,000 ms with this delay-over figure, one second apart;
  // the number of moves they started.
  int windows(int n, int32_t delayOver, bool incoming = true) {
    int moves = 0;
    for (int i = 0; i < n; ++i) {
      clock.advance(1s);
      moves += move.noteCallDelay(delayOver, incoming, 1000) ? 1 : 0;
    }
    return moves;
  }
};

TEST_F(CallMoveDecision, SixSlowWindowsStartOneMove) {
  clock.advance(10s);
  EXPECT_EQ(windows(5, 1500), 0);
  EXPECT_EQ(windows(1, 1000), 1);  // exactly 1,000 ms counts as slow
  EXPECT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].callID, "call");
  EXPECT_TRUE(move.moving());
  EXPECT_EQ(windows(20, 1500), 0);  // one move at a time
}

TEST_F(CallMoveDecision, AFastWindowResetsItsDirectionOnly) {
  clock.advance(10s);
  EXPECT_EQ(windows(5, 1500), 0);
  EXPECT_EQ(windows(1, 900), 0);
  EXPECT_EQ(windows(5, 1500), 0);
  EXPECT_EQ(windows(5, 1500, false), 0);
  EXPECT_EQ(windows(1, 1500), 1);
}

TEST_F(CallMoveDecision, NoMoveForAYoungCallTwoLegsOrAConnectionThatIsNotTCP) {
  const struct {
    const char* name;
    concurrency::Duration age;
    bool oneLeg;
    bool tcp;
  } cases[] = {{"9 s old", 9s - 6s, true, true},
               {"two legs", 10s, false, true},
               {"quic or the main connection", 10s, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    move.reset();
    leg = CallLeg{7, "room", "call", clock.now()};
    clock.advance(c.age);
    if (!c.oneLeg) leg.reset();
    tcp = c.tcp;
    EXPECT_EQ(windows(6, 2000), 0);
  }
  EXPECT_TRUE(started.empty());
}

TEST_F(CallMoveDecision, TriesAreSpacedAndBoundedAndAMovedCallStaysPut) {
  clock.advance(10s);
  EXPECT_EQ(windows(6, 1500), 1);
  move.moveEnded();                // failed
  EXPECT_EQ(windows(9, 1500), 0);  // 9 s after the start
  EXPECT_EQ(windows(1, 1500), 1);  // 10 s after
  move.moveEnded();
  EXPECT_EQ(windows(10, 1500), 1);
  move.moveEnded();
  EXPECT_EQ(windows(30, 1500), 0);  // never a fourth
  EXPECT_EQ(move.tries(), 3);

  move.reset();
  leg = CallLeg{7, "room", "call", clock.now()};
  clock.advance(12s);
  EXPECT_EQ(windows(6, 1500), 1);
  move.moved(*leg);
  move.moveEnded();
  EXPECT_EQ(move.movedAfterMs(), 18000);
  EXPECT_EQ(windows(30, 1500), 0);
}

}  // namespace
}  // namespace kandro::client
