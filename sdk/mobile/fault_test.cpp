// A fault raised inside an app callback on a background event task is caught
// and logged, and the client goes on delivering.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "sdk/mobile/kandro.h"
#include "testing/service/test_service.h"

namespace {

struct Observed {
  std::mutex mu;
  std::condition_variable cv;
  int sent = 0;
  bool faultLogged = false;

  template <typename Pred>
  bool waitFor(Pred pred) {
    std::unique_lock lk(mu);
    return cv.wait_for(lk, std::chrono::seconds(30), pred);
  }
};

void onSent(char*, void* ctx) {
  auto* o = static_cast<Observed*>(ctx);
  {
    std::lock_guard lk(o->mu);
    ++o->sent;
    o->cv.notify_all();
    if (o->sent > 1) return;
  }
  throw std::runtime_error("app fault");
}

void onLog(char*, char* line, void* ctx) {
  auto* o = static_cast<Observed*>(ctx);
  if (std::string(line).rfind("panic in async frame callback", 0) != 0) return;
  std::lock_guard lk(o->mu);
  o->faultLogged = true;
  o->cv.notify_all();
}

TEST(FaultGuard, FaultInAsyncCallbackIsLoggedAndDeliveryGoesOn) {
  kandro::testing::ServiceOptions opts;
  opts.tokens = {{"tok-a", "alice"}, {"tok-b", "bob"}};
  kandro::testing::TestService service(opts);
  auto config = [&](const char* token) {
    return R"({"mode":"ws","insecure":true,"addr":")" + service.wsAddr() + R"(","token":")" +
           token + R"("})";
  };
  std::string a = config("tok-a"), b = config("tok-b");
  const unsigned long long alice = Kandro_NewClient(a.data());
  const unsigned long long bob = Kandro_NewClient(b.data());
  ASSERT_NE(alice, 0u);
  ASSERT_NE(bob, 0u);
  Observed o;
  Kandro_SetOnMessageSent(alice, &onSent, &o);
  Kandro_SetOnLog(alice, &onLog, &o);
  ASSERT_EQ(Kandro_Connect(alice), 0);
  ASSERT_EQ(Kandro_Connect(bob), 0);

  std::string target = "bob", text = "one", id = "m-1";
  Kandro_FreeString(Kandro_SendTextMessage(alice, target.data(), text.data(), id.data()));
  EXPECT_TRUE(o.waitFor([&] { return o.faultLogged; }));
  id = "m-2";
  Kandro_FreeString(Kandro_SendTextMessage(alice, target.data(), text.data(), id.data()));
  EXPECT_TRUE(o.waitFor([&] { return o.sent >= 2; }));

  Kandro_SetOnLog(alice, nullptr, nullptr);
  Kandro_Close(alice);
  Kandro_Close(bob);
}

}  // namespace
