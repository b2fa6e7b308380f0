#include "app/chat/chat_workers.h"

#include "app/chat/chat_test_support.h"

#include <algorithm>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QThread>

namespace kandro::chat::testing {
namespace {

TEST(ChatWorkersTest, ResultsComeBackOnTheMainThreadAndAreDroppedOnceTheWorkersAreGone) {
  auto workers = std::make_unique<ChatWorkers>(2);
  std::optional<int> got;
  QThread* ranOn = nullptr;
  std::promise<void> computed;
  workers->run<int>(
      [&computed] {
        computed.set_value();
        return 42;
      },
      [&](int r) {
        got = r;
        ranOn = QThread::currentThread();
      });
  computed.get_future().wait();
  // Nothing runs on the main thread before it turns.
  EXPECT_FALSE(got);
  ASSERT_TRUE(waitUntil([&] { return got.has_value(); }));
  EXPECT_EQ(got, 42);
  EXPECT_EQ(ranOn, QCoreApplication::instance()->thread());

  // A call queued from a pool (and one queued on the main thread) whose
  // workers go before the main thread turns never runs: the parts it would
  // reach are gone with them.
  bool late = false;
  std::promise<void> posted;
  ChatWorkers* w = workers.get();
  workers->runTransfer([w, &late, &posted] {
    w->post([&late] { late = true; });
    posted.set_value();
  });
  posted.get_future().wait();
  workers->post([&late] { late = true; });
  workers.reset();
  drainEvents();
  EXPECT_FALSE(late);
}

TEST(ChatWorkersTest, SendsRunOneAfterAnotherInTheOrderGiven) {
  ChatWorkers workers(4);
  std::mutex m;
  std::vector<int> order;
  int running = 0;
  int mostAtOnce = 0;
  for (int i = 0; i < 50; ++i) {
    workers.runSend([&, i] {
      {
        std::lock_guard<std::mutex> lock(m);
        mostAtOnce = std::max(mostAtOnce, ++running);
        order.push_back(i);
      }
      std::this_thread::yield();
      std::lock_guard<std::mutex> lock(m);
      --running;
    });
  }
  workers.waitForDone(nullptr);
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
  EXPECT_EQ(mostAtOnce, 1);
}

TEST(ChatWorkersTest, WaitingEndsTheTransfersThatBlockOnlyWhenOneIsUnderWay) {
  ChatWorkers workers(2);
  int ended = 0;
  // Idle: nothing to end.
  workers.waitForDone([&ended] { ++ended; });
  EXPECT_EQ(ended, 0);

  // A transfer that waits for an outcome only the end step gives (as an
  // upload waits for the client's close).
  std::promise<void> started;
  auto outcome = std::make_shared<std::promise<void>>();
  std::shared_future<void> given = outcome->get_future().share();
  workers.runTransfer([&started, given] {
    started.set_value();
    given.wait();
  });
  started.get_future().wait();
  workers.waitForDone([&ended, outcome] {
    ++ended;
    outcome->set_value();
  });
  EXPECT_EQ(ended, 1);
}

}  // namespace
}  // namespace kandro::chat::testing
