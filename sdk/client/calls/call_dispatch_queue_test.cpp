#include "sdk/client/core/call_dispatch_queue.h"

#include <gtest/gtest.h>

#include <future>
#include <stdexcept>

#include "internal/concurrency/task_group.h"
#include "sdk/client/client.h"
#include "sdk/client/core/recording_transport_for_test.h"

namespace kandro::client {
namespace {

TEST(CallDispatchQueue, RunsInOrderAndSurvivesFaults) {
  concurrency::TaskGroup tasks;
  CallDispatchQueue q([&](std::string name, std::function<void()> w) {
    return tasks.spawn(std::move(name), std::move(w));
  });
  std::mutex mu;
  std::vector<int> order;
  std::vector<std::string> faults;
  std::promise<void> firstRunning, releaseFirst;
  auto release = releaseFirst.get_future().share();
  auto onFault = [&](std::string_view what) {
    std::lock_guard lk(mu);
    faults.emplace_back(what);
  };
  q.enqueue(
      [&] {
        firstRunning.set_value();
        release.wait();
        std::lock_guard lk(mu);
        order.push_back(1);
      },
      onFault);
  firstRunning.get_future().wait();
  // Enqueued while the first runs: the same drainer takes them in order.
  q.enqueue([] { throw std::runtime_error("boom"); }, onFault);
  for (int i = 2; i <= 4; ++i) {
    q.enqueue(
        [&, i] {
          std::lock_guard lk(mu);
          order.push_back(i);
        },
        onFault);
  }
  releaseFirst.set_value();
  tasks.joinAll();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(faults, std::vector<std::string>{"boom"});
}

// What waits for the queue to run dry runs once its last callback has
// ended, on the draining task, and may let the queue go there; asked of an
// idle queue it is refused and kept nowhere.
TEST(CallDispatchQueue, WhatWaitsForItToRunDryRunsAfterItsLastCallback) {
  concurrency::TaskGroup tasks;
  auto q = std::make_unique<CallDispatchQueue>([&](std::string name, std::function<void()> w) {
    return tasks.spawn(std::move(name), std::move(w));
  });
  EXPECT_FALSE(q->whenIdle([] { ADD_FAILURE() << "kept by an idle queue"; }));
  std::promise<void> running, release, dry;
  auto released = release.get_future().share();
  std::vector<std::string> seen;  // written by the draining task only
  q->enqueue(
      [&] {
        running.set_value();
        released.wait();
        seen.push_back("callback");
      },
      {});
  running.get_future().wait();
  EXPECT_TRUE(q->whenIdle([&] {
    seen.push_back("dry");
    q.reset();
    dry.set_value();
  }));
  release.set_value();
  ASSERT_EQ(dry.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  tasks.joinAll();
  EXPECT_EQ(seen, (std::vector<std::string>{"callback", "dry"}));
  EXPECT_FALSE(q);
}

class CapturingLogger final : public logger::Logger {
 public:
  void write(logger::Level, std::string_view message,
             std::span<const logger::Field> fields) override {
    std::lock_guard lk(mu);
    std::string line(message);
    for (const auto& f : fields) {
      if (f.key != "stack") line += " " + f.key + "=" + f.value;
    }
    lines.push_back(line);
  }
  std::mutex mu;
  std::vector<std::string> lines;
};

TEST(ClientBackground, FaultInSafeGoIsLoggedAndCallsOfOtherCallsRunApart) {
  auto log = std::make_shared<CapturingLogger>();
  auto c = *newClientWith({WithToken("t"), WithLogger(log)}, [](const transport::Options&) {
    return Result<std::unique_ptr<transport::Transport>>(
        std::make_unique<testsupport::RecordingTransport>());
  });
  c->safeGo("onThing", [] { throw std::runtime_error("bad state"); });
  std::promise<void> a, b;
  // Call "a" blocks until call "b" has run: different calls do not wait for
  // each other.
  c->calls().dispatchEvent("call-a", "onCallEvent", [&] {
    b.get_future().wait();
    a.set_value();
  });
  c->calls().dispatchEvent("call-b", "onCallEvent", [&] { b.set_value(); });
  ASSERT_EQ(a.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_TRUE(c->Close().ok());
  std::lock_guard lk(log->mu);
  EXPECT_NE(std::find(log->lines.begin(), log->lines.end(),
                      "panic in async frame callback handler=onThing recovered=bad state"),
            log->lines.end());
}

}  // namespace
}  // namespace kandro::client
