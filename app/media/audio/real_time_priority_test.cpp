#include "app/media/audio/real_time_priority.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <thread>

namespace kandro::media {
namespace {

// The kernel's answer for the calling thread (the C library's thread calls
// answer what it last set, which a new thread copies from its creator).
int policyOfThisThread() { return sched_getscheduler(0); }

// Granted, the thread is real-time at the lowest priority, and a thread it
// starts is ordinary again (a helper of an audio thread must not inherit a
// priority that could starve the app); refused, the thread stays ordinary.
// Both are checked on a thread of the test's own, which ends with it.
TEST(RealTimePriorityTest, GrantedOnlyToTheAskingThreadAndOrdinaryWhereRefused) {
  bool granted = false;
  int policy = -1;
  int priority = -1;
  int childPolicy = -1;
  std::thread audio([&] {
    granted = askForRealTimePriority();
    policy = policyOfThisThread();
    sched_param param{};
    (void)sched_getparam(0, &param);
    priority = param.sched_priority;
    std::thread child([&] { childPolicy = policyOfThisThread(); });
    child.join();
  });
  audio.join();
  EXPECT_EQ(policyOfThisThread(), SCHED_OTHER) << "the asking thread's caller changed too";
  EXPECT_EQ(childPolicy, SCHED_OTHER);
  if (granted) {
    EXPECT_EQ(policy & ~SCHED_RESET_ON_FORK, SCHED_RR);
    EXPECT_EQ(priority, kAudioThreadPriority);
  } else {
    EXPECT_EQ(policy, SCHED_OTHER);
    EXPECT_EQ(priority, 0);
  }
}

}  // namespace
}  // namespace kandro::media
