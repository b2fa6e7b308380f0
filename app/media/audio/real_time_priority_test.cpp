#include "app/media/audio/real_time_priority.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <condition_variable>
#include <mutex>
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

// Asked for by name, every thread of that name is real-time (where granted)
// and no other: not the caller, not a thread of another name.
TEST(RealTimePriorityTest, AskedByNameOnlyTheThreadsOfThatName) {
  std::mutex lock;
  std::condition_variable cv;
  bool asked = false;
  int named = 0;
  int policies[3] = {-1, -1, -1};
  auto run = [&](int i, const char* name) {
    pthread_setname_np(pthread_self(), name);
    std::unique_lock<std::mutex> l(lock);
    ++named;
    cv.notify_all();
    cv.wait(l, [&] { return asked; });
    policies[i] = policyOfThisThread();
  };
  std::thread a(run, 0, "kandro-rt-ask"), b(run, 1, "kandro-rt-ask"),
      other(run, 2, "kandro-rt-not");
  size_t granted = 0;
  {
    std::unique_lock<std::mutex> l(lock);
    cv.wait(l, [&] { return named == 3; });
    granted = askForRealTimePriorityOfThreadsNamed("kandro-rt-ask");
    asked = true;
  }
  cv.notify_all();
  a.join();
  b.join();
  other.join();
  EXPECT_EQ(policyOfThisThread(), SCHED_OTHER);
  EXPECT_EQ(policies[2], SCHED_OTHER);
  const bool refused = granted == 0 && policies[0] == SCHED_OTHER;
  if (!refused) {
    EXPECT_EQ(granted, 2u);
    EXPECT_EQ(policies[0] & ~SCHED_RESET_ON_FORK, SCHED_RR);
    EXPECT_EQ(policies[1] & ~SCHED_RESET_ON_FORK, SCHED_RR);
  } else {
    EXPECT_EQ(policies[1], SCHED_OTHER);
  }
}

}  // namespace
}  // namespace kandro::media
