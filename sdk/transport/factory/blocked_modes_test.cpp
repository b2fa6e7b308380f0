#include "sdk/transport/factory/blocked_modes.h"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kandro::transport {
namespace {

using std::chrono::seconds;
using Order = std::vector<std::string>;

const Order kAuto{"quic", "grpc", "ws", "h3", "h2"};

// The table is process-wide: every case uses an address of its own.
TEST(BlockedModes, MarksMoveModesLastUntilTheyExpire) {
  struct Case {
    const char* name;
    std::vector<std::string> marks;  // marked at the start
    seconds later;                   // then time moves on by this much
    Order want;
  };
  const std::array cases{
      Case{"no marks", {}, seconds(0), kAuto},
      Case{"one mark", {"quic"}, seconds(0), {"grpc", "ws", "h3", "h2", "quic"}},
      Case{"two marks keep their order",
           {"h2", "grpc"},
           seconds(1),
           {"quic", "ws", "h3", "grpc", "h2"}},
      Case{"just before expiry", {"ws"}, seconds(599), {"quic", "grpc", "h3", "h2", "ws"}},
      Case{"at expiry the mode is open", {"ws"}, seconds(600), kAuto},
      Case{"ten minutes and a second", {"ws", "quic"}, seconds(601), kAuto},
      Case{"marks on modes not in the order", {"tcp"}, seconds(0), kAuto},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    concurrency::ManualClock clock;
    const std::string addr = std::string("blocked.test:") + c.name;
    for (const auto& m : c.marks) MarkBlocked(addr, m, clock);
    clock.advance(c.later);
    EXPECT_EQ(orderAvoidingBlocked(addr, kAuto, clock), c.want);
  }
}

TEST(BlockedModes, MarkingAgainKeepsOnlyTheLaterExpiry) {
  concurrency::ManualClock clock;
  const std::string addr = "blocked.test:twice";
  MarkBlocked(addr, "grpc", clock);
  clock.advance(std::chrono::minutes(5));
  MarkBlocked(addr, "grpc", clock);
  clock.advance(std::chrono::minutes(6));  // 11 min after the first, 6 after the second
  EXPECT_EQ(orderAvoidingBlocked(addr, kAuto, clock), (Order{"quic", "ws", "h3", "h2", "grpc"}));
  clock.advance(std::chrono::minutes(4));
  EXPECT_EQ(orderAvoidingBlocked(addr, kAuto, clock), kAuto);
}

// An expired mark is removed by the ordering that finds it expired; a new
// mark afterwards counts in full.
TEST(BlockedModes, ExpiredMarksAreRemovedAndAddressesStayIndependent) {
  concurrency::ManualClock clock;
  MarkBlocked("blocked.test:a", "quic", clock);
  MarkBlocked("blocked.test:b", "h2", clock);
  EXPECT_EQ(orderAvoidingBlocked("blocked.test:a", kAuto, clock),
            (Order{"grpc", "ws", "h3", "h2", "quic"}));
  EXPECT_EQ(orderAvoidingBlocked("blocked.test:a:other", kAuto, clock), kAuto);

  clock.advance(std::chrono::minutes(10));
  EXPECT_EQ(orderAvoidingBlocked("blocked.test:a", {"h2", "quic"}, clock), (Order{"h2", "quic"}));
  MarkBlocked("blocked.test:a", "h2", clock);
  EXPECT_EQ(orderAvoidingBlocked("blocked.test:a", {"h2", "quic"}, clock), (Order{"quic", "h2"}));
  EXPECT_EQ(orderAvoidingBlocked("blocked.test:b", {"h2", "quic"}, clock), (Order{"h2", "quic"}));
}

}  // namespace
}  // namespace kandro::transport
