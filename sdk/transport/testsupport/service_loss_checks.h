// Test helper: what a transport's test checks once the service under a
// connected transport went away. Call it under ASSERT_NO_FATAL_FAILURE.
#pragma once

#include <gtest/gtest.h>

#include <chrono>

#include "internal/concurrency/clock.h"
#include "sdk/transport/testsupport/loss_reports.h"

namespace kandro::transport::testutil {

// The loss of `t` is reported before its clock `clock` (its heartbeat and its
// redial waits) has moved, while `t` no longer says it is connected; it is
// not reported again while the redials after 1 s, 2 s and 4 s fail, nor when
// `t` closes.
template <typename T>
void expectLostOnceWhileRedialsFail(LossReports& lost, T& t, concurrency::ManualClock& clock) {
  using std::chrono::seconds;
  ASSERT_TRUE(lost.waitFor(1));
  EXPECT_FALSE(lost.connectedAtFirst());
  for (auto delay : {seconds(1), seconds(2)}) {
    SCOPED_TRACE(delay.count());
    ASSERT_TRUE(clock.waitForSleeperUntil(clock.now() + delay));
    clock.advance(delay);
  }
  // Waiting 4 s: the redial after 2 s failed too.
  ASSERT_TRUE(clock.waitForSleeperUntil(clock.now() + seconds(4)));
  EXPECT_EQ(lost.count(), 1);
  EXPECT_TRUE(t.Close().ok());
  EXPECT_EQ(lost.count(), 1);
}

}  // namespace kandro::transport::testutil
