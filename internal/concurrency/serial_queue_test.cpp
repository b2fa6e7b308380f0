#include "internal/concurrency/serial_queue.h"

#include <atomic>
#include <vector>

#include <gtest/gtest.h>

namespace kandro::concurrency {
namespace {

TEST(SerialQueue, RunsBlocksInOrderAndRefusesSyncFromItself) {
  SerialQueue q;
  std::vector<int> order;
  for (int i = 0; i < 5; ++i) q.async([&order, i] { order.push_back(i); });
  bool nested = true;
  ASSERT_TRUE(q.sync([&] {
    nested = q.sync([] {});
    order.push_back(5);
  }));
  EXPECT_FALSE(nested);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST(SerialQueue, DestructorRunsQueuedBlocks) {
  std::atomic<int> ran{0};
  {
    SerialQueue q;
    for (int i = 0; i < 10; ++i) q.async([&] { ran.fetch_add(1); });
  }
  EXPECT_EQ(ran.load(), 10);
}

}  // namespace
}  // namespace kandro::concurrency
