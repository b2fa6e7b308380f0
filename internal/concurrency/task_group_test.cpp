#include "internal/concurrency/task_group.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>

namespace kandro::concurrency {
namespace {

TEST(TaskGroup, JoinAllWaitsForTasksAndTheTasksTheyStart) {
  std::atomic<int> ran{0};
  TaskGroup group;
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(group.spawn("outer", [&] {
      ++ran;
      group.spawn("inner", [&] { ++ran; });
    }));
  }
  group.joinAll();
  EXPECT_EQ(ran, 16);
  EXPECT_EQ(group.running(), 0u);
  EXPECT_FALSE(group.spawn("late", [&] { ++ran; }));
}

TEST(TaskGroup, ThrowingTaskIsReportedAndDoesNotEndTheProcess) {
  std::mutex mu;
  std::string seen;
  {
    TaskGroup group([&](std::string_view task, std::string_view what) {
      std::lock_guard lk(mu);
      seen = std::string(task) + ": " + std::string(what);
    });
    ASSERT_TRUE(group.spawn("reader", [] { throw std::runtime_error("boom"); }));
  }  // the destructor joins
  EXPECT_EQ(seen, "reader: boom");
}

}  // namespace
}  // namespace kandro::concurrency
