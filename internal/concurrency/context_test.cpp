#include "internal/concurrency/context.h"

#include <gtest/gtest.h>

#include <thread>

#include "internal/concurrency/select.h"

namespace kandro::concurrency {
namespace {

TEST(Context, BackgroundNeverEnds) {
  Context bg = Context::background();
  EXPECT_FALSE(bg.done());
  EXPECT_TRUE(bg.err().ok());
  EXPECT_EQ(bg.deadline(), kNoDeadline);
}

TEST(Context, CancelReachesChildrenNotParents) {
  auto [parent, cancelParent] = Context::withCancel(Context::background());
  auto [child, cancelChild] = Context::withCancel(parent);
  auto [grandchild, cancelGrandchild] = Context::withCancel(child);

  cancelChild();
  EXPECT_FALSE(parent.done());
  EXPECT_TRUE(child.done());
  EXPECT_TRUE(grandchild.done());
  EXPECT_TRUE(errors::is(grandchild.err(), errors::ErrCanceled));
  EXPECT_TRUE(grandchild.doneSignal().released());

  cancelParent();
  cancelParent();  // twice is harmless
  EXPECT_TRUE(parent.done());
  cancelGrandchild();
}

TEST(Context, ChildOfEndedParentStartsEnded) {
  auto [parent, cancel] = Context::withCancel(Context::background());
  cancel();
  auto [child, cancelChild] = Context::withCancel(parent);
  EXPECT_TRUE(child.done());
  EXPECT_TRUE(errors::is(child.err(), errors::ErrCanceled));
  cancelChild();
}

TEST(Context, DeadlineOnManualClock) {
  ManualClock clock;
  auto [ctx, cancel] = Context::withTimeout(Context::background(), std::chrono::seconds(3), clock);
  auto [child, cancelChild] = Context::withTimeout(ctx, std::chrono::hours(1), clock);
  EXPECT_EQ(child.deadline(), ctx.deadline());  // the parent's deadline is earlier

  clock.advance(std::chrono::milliseconds(2999));
  EXPECT_FALSE(ctx.done());
  clock.advance(std::chrono::milliseconds(1));
  EXPECT_TRUE(ctx.done());
  EXPECT_TRUE(errors::is(ctx.err(), errors::ErrDeadlineExceeded));
  EXPECT_TRUE(errors::is(child.err(), errors::ErrDeadlineExceeded));
  cancel();  // after the deadline the reason stays
  EXPECT_TRUE(errors::is(ctx.err(), errors::ErrDeadlineExceeded));
  cancelChild();
}

TEST(Context, WaitOnDoneWakesAtDeadline) {
  ManualClock clock;
  auto [ctx, cancel] = Context::withTimeout(Context::background(), std::chrono::seconds(10), clock);
  int picked = -1;
  std::thread t([&, c = ctx] { picked = select({onDone(c)}, clock); });
  ASSERT_TRUE(clock.waitForSleepers(1));
  clock.advance(std::chrono::seconds(10));
  t.join();
  EXPECT_EQ(picked, 0);
  EXPECT_TRUE(ctx.doneSignal().released());
  cancel();
}

TEST(Context, CancelWakesWaiterOnAnotherThread) {
  auto [ctx, cancel] = Context::withCancel(Context::background());
  std::thread t([c = ctx] { EXPECT_EQ(select({onDone(c)}), 0); });
  cancel();
  t.join();
}

}  // namespace
}  // namespace kandro::concurrency
