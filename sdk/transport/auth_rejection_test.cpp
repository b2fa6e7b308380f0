#include "sdk/transport/auth_rejection.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

namespace kandro::transport {
namespace {

TEST(AuthRejection, ConcurrentFiresRunTheCallbackOnce) {
  std::atomic<int> calls{0};
  std::promise<void> ran;
  {
    AuthRejection r;
    r.setCallback([&] {
      if (++calls == 1) ran.set_value();
    });
    std::vector<std::thread> firers;
    for (int i = 0; i < 8; ++i) firers.emplace_back([&] { r.fire(); });
    for (auto& t : firers) t.join();
    EXPECT_TRUE(r.fired());
    EXPECT_TRUE(r.signal().released());
    ASSERT_EQ(ran.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  }  // joins the callback task
  EXPECT_EQ(calls, 1);
}

TEST(AuthRejection, CallbackInstalledAfterFireNeverRuns) {
  std::atomic<int> calls{0};
  {
    AuthRejection r;
    r.fire();
    EXPECT_TRUE(r.signal().released());
    r.setCallback([&] { ++calls; });
    r.fire();
  }
  EXPECT_EQ(calls, 0);
}

TEST(AuthRejection, CallbackRunsOnItsOwnTask) {
  AuthRejection r;
  std::promise<std::thread::id> where;
  r.setCallback([&] { where.set_value(std::this_thread::get_id()); });
  r.fire();
  auto f = where.get_future();
  ASSERT_EQ(f.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_NE(f.get(), std::this_thread::get_id());
}

}  // namespace
}  // namespace kandro::transport
