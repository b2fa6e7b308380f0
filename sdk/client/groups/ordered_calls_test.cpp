// The group callback queue: strict order across producers, one runner, a
// throwing call logged with its name while the next one runs, nothing after
// stop, and calls that add calls.
#include "sdk/client/groups/ordered_calls.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>
#include <thread>

#include "internal/concurrency/task_group.h"
#include "sdk/client/core/capture_logger_for_test.h"

namespace kandro::client {
namespace {

struct Rig {
  std::shared_ptr<testsupport::CaptureLogger> log = std::make_shared<testsupport::CaptureLogger>();
  concurrency::TaskGroup tasks;
  std::atomic<int> runners{0};
  OrderedCalls calls{[this](std::string name, std::function<void()> work) {
                       ++runners;
                       return tasks.spawn(std::move(name), std::move(work));
                     },
                     log};
  std::mutex mu;
  std::vector<std::string> ran;
  void note(const std::string& what) {
    std::lock_guard lk(mu);
    ran.push_back(what);
  }
  std::vector<std::string> finish() {
    tasks.joinAll();
    std::lock_guard lk(mu);
    return ran;
  }
};

TEST(OrderedCalls, AThrowingCallIsLoggedAndTheNextOneRuns) {
  Rig r;
  std::promise<void> gate;
  auto open = gate.get_future().share();
  r.calls.add("first", [&] { open.wait(); });
  r.calls.add("onGroupMessage", [] { throw std::runtime_error("app failed"); });
  r.calls.add("third", [&] { r.note("third"); });
  gate.set_value();
  EXPECT_EQ(r.finish(), std::vector<std::string>{"third"});
  auto lines = r.log->find("panic in a group handler");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].field("handler"), "onGroupMessage");
  EXPECT_EQ(lines[0].field("recovered"), "app failed");
  EXPECT_FALSE(lines[0].field("stack").empty());
}

TEST(OrderedCalls, StopForgetsPendingCallsAndRefusesNewOnes) {
  Rig r;
  std::promise<void> entered, gate;
  auto open = gate.get_future().share();
  r.calls.add("running", [&] {
    entered.set_value();
    open.wait();
    r.note("running");
  });
  r.calls.add("pending", [&] { r.note("pending"); });
  entered.get_future().wait();
  r.calls.stop();
  r.calls.add("late", [&] { r.note("late"); });
  gate.set_value();
  EXPECT_EQ(r.finish(), std::vector<std::string>{"running"});
  EXPECT_TRUE(r.log->find("panic in a group handler").empty());
}

TEST(OrderedCalls, ACallAddedByACallRunsAfterEverythingQueuedBefore) {
  Rig r;
  std::promise<void> gate;
  auto open = gate.get_future().share();
  r.calls.add("a", [&] {
    open.wait();
    r.note("a");
    r.calls.add("c", [&] { r.note("c"); });
  });
  r.calls.add("b", [&] { r.note("b"); });
  gate.set_value();
  EXPECT_EQ(r.finish(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(r.runners.load(), 1);
}

TEST(OrderedCalls, ProducersAtOnceGetOneRunnerAndTheirOwnOrder) {
  Rig r;
  std::promise<void> gate;
  auto open = gate.get_future().share();
  r.calls.add("hold", [&] { open.wait(); });
  std::vector<std::thread> producers;
  for (int p = 0; p < 4; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < 100; ++i) {
        r.calls.add("n", [&, p, i] { r.note(std::to_string(p) + ":" + std::to_string(i)); });
      }
    });
  }
  for (auto& t : producers) t.join();
  gate.set_value();
  auto ran = r.finish();
  ASSERT_EQ(ran.size(), 400u);
  std::array<int, 4> next{};
  for (const auto& s : ran) {
    const int p = s[0] - '0';
    EXPECT_EQ(s.substr(2), std::to_string(next[p]++));
  }
  EXPECT_EQ(r.runners.load(), 1);
}

}  // namespace
}  // namespace kandro::client
