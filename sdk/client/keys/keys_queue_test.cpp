// The key manager's serial queue: posted steps and synchronous turns run one
// at a time in the order they came, whichever thread drains; a turn within a
// step of the queue runs at once; with no task to drain on, the thread that
// frees the queue drains it.
#include "sdk/client/keys/keys_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <string>
#include <thread>
#include <vector>

namespace kandro::client {
namespace {

// Starts every drain on a thread of its own, joined at the end of the test.
struct Threads {
  std::mutex mu;
  std::vector<std::thread> started;
  KeysQueue::Spawner spawner() {
    return [this](std::function<void()> drain) {
      std::lock_guard lk(mu);
      started.emplace_back(std::move(drain));
      return true;
    };
  }
  ~Threads() {
    for (;;) {
      std::thread t;
      {
        std::lock_guard lk(mu);
        if (started.empty()) return;
        t = std::move(started.back());
        started.pop_back();
      }
      t.join();
    }
  }
};

// Spins (yielding) until `queue` has `n` steps and callers waiting.
void untilWaiting(const KeysQueue& queue, size_t n) {
  while (queue.waiting() != n) std::this_thread::yield();
}

TEST(KeysQueue, PostedStepsAndTurnsRunAloneInTheOrderTheyCame) {
  Threads threads;
  std::vector<std::string> order;  // written only on the queue
  {
    KeysQueue queue(threads.spawner());
    std::latch release(1);
    std::latch inFirst(1);
    queue.post([&] {
      inFirst.count_down();
      release.wait();
      order.push_back("posted 1");
    });
    inFirst.wait();
    // While the first step runs: a caller, a posted step, a second caller.
    std::thread caller1([&] {
      KeysQueue::Turn turn(queue);
      EXPECT_TRUE(queue.onQueue());
      order.push_back("turn 1");
    });
    untilWaiting(queue, 1);
    queue.post([&] { order.push_back("posted 2"); });
    std::thread caller2([&] {
      KeysQueue::Turn turn(queue);
      order.push_back("turn 2");
    });
    untilWaiting(queue, 3);
    queue.post([&] { order.push_back("posted 3"); });
    EXPECT_FALSE(queue.onQueue());
    release.count_down();
    caller1.join();
    caller2.join();
    {
      // After the last posted step: this thread's turn comes once it ran.
      KeysQueue::Turn turn(queue);
      order.push_back("last");
    }
    EXPECT_EQ(queue.waiting(), 0u);
  }
  EXPECT_EQ(order, (std::vector<std::string>{"posted 1", "turn 1", "posted 2", "turn 2", "posted 3",
                                             "last"}));
}

TEST(KeysQueue, ATurnWithinAStepIsPartOfIt) {
  Threads threads;
  KeysQueue queue(threads.spawner());
  KeysQueue other;
  std::vector<std::string> order;
  {
    KeysQueue::Turn outer(queue);
    {
      KeysQueue::Turn inner(queue);
      order.push_back("inner");
      // A step of another queue within it: its own turn, and back.
      KeysQueue::Turn elsewhere(other);
      EXPECT_TRUE(other.onQueue());
      EXPECT_FALSE(queue.onQueue());
    }
    EXPECT_TRUE(queue.onQueue());
    EXPECT_FALSE(other.onQueue());
    // Posted from within a step: runs after it, not within it.
    queue.post([&] {
      KeysQueue::Turn nested(queue);
      order.push_back("posted");
    });
    order.push_back("outer");
  }
  EXPECT_FALSE(queue.onQueue());
  KeysQueue::Turn after(queue);
  EXPECT_EQ(order, (std::vector<std::string>{"inner", "outer", "posted"}));
}

TEST(KeysQueue, WithNoTaskToDrainOnTheThreadThatFreesTheQueueDrainsIt) {
  struct Case {
    const char* name;
    KeysQueue::Spawner spawn;
  };
  int refused = 0;
  const Case cases[] = {
      {"no spawner", {}},
      {"spawner that starts nothing",
       [&](std::function<void()>) {
         ++refused;
         return false;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KeysQueue queue(c.spawn);
    const auto self = std::this_thread::get_id();
    std::vector<std::thread::id> ranOn;
    // To a free queue: the poster drains it at once.
    queue.post([&] { ranOn.push_back(std::this_thread::get_id()); });
    ASSERT_EQ(ranOn.size(), 1u);
    // Posted while another thread has its turn: that thread drains it as it
    // lets the queue go.
    std::latch inTurn(1);
    std::latch posted(1);
    std::thread::id holder;
    std::thread t([&] {
      KeysQueue::Turn turn(queue);
      holder = std::this_thread::get_id();
      inTurn.count_down();
      posted.wait();
    });
    inTurn.wait();
    queue.post([&] { ranOn.push_back(std::this_thread::get_id()); });
    EXPECT_EQ(ranOn.size(), 1u);
    posted.count_down();
    t.join();
    ASSERT_EQ(ranOn.size(), 2u);
    EXPECT_EQ(ranOn[0], self);
    EXPECT_EQ(ranOn[1], holder);
    EXPECT_EQ(queue.waiting(), 0u);
  }
  EXPECT_EQ(refused, 2);
}

// Many threads at once: every step sees the one before it whole (a plain
// counter and a check that no two steps overlap; ThreadSanitizer reads the
// rest).
TEST(KeysQueue, StepsFromManyThreadsNeverOverlap) {
  Threads threads;
  constexpr int kThreads = 6;
  constexpr int kSteps = 400;
  long counter = 0;
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  auto step = [&] {
    if (inside.fetch_add(1) != 0) overlapped = true;
    ++counter;
    inside.fetch_sub(1);
  };
  {
    KeysQueue queue(threads.spawner());
    std::vector<std::thread> callers;
    for (int i = 0; i < kThreads; ++i) {
      callers.emplace_back([&, i] {
        for (int n = 0; n < kSteps; ++n) {
          if ((n + i) % 3 == 0) {
            queue.post(step);
          } else {
            KeysQueue::Turn turn(queue);
            step();
          }
        }
      });
    }
    for (auto& t : callers) t.join();
    // The last posted steps have run once this turn comes.
    KeysQueue::Turn turn(queue);
    EXPECT_EQ(counter, long{kThreads} * kSteps);
  }
  EXPECT_FALSE(overlapped);
}

}  // namespace
}  // namespace kandro::client
