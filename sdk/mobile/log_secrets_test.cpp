// A debug-level messaging run through the C interface: the app's log hears
// about the connection and the message, never the token or the text.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/mobile/kandro.h"
#include "testing/service/test_service.h"

namespace {

constexpr const char* kAliceToken = "tok-alice-7c1f93ab";
constexpr const char* kBobToken = "tok-bob-52d0e6f4";
constexpr const char* kText = "the-text-only-bob-may-read-4242";

struct Observed {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::string> lines;
  bool sent = false;
  bool received = false;

  template <typename Pred>
  bool waitFor(Pred pred) {
    std::unique_lock lk(mu);
    return cv.wait_for(lk, std::chrono::seconds(30), pred);
  }
};

void onLog(char* level, char* line, void* ctx) {
  auto* r = static_cast<Observed*>(ctx);
  std::lock_guard lk(r->mu);
  r->lines.push_back(std::string(level) + " " + line);
}

void onSent(char*, void* ctx) {
  auto* r = static_cast<Observed*>(ctx);
  std::lock_guard lk(r->mu);
  r->sent = true;
  r->cv.notify_all();
}

void onMessage(char*, char*, char*, char* body, long long, void* ctx) {
  auto* r = static_cast<Observed*>(ctx);
  std::lock_guard lk(r->mu);
  r->received = r->received || std::string(body) == kText;
  r->cv.notify_all();
}

TEST(LogSecrets, DebugMessagingRunLogsNoTokenNoText) {
  kandro::testing::ServiceOptions opts;
  opts.tokens = {{kAliceToken, "alice"}, {kBobToken, "bob"}};
  kandro::testing::TestService service(opts);
  auto config = [&](const char* token) {
    return R"({"mode":"ws","insecure":true,"debug":true,"addr":")" + service.wsAddr() +
           R"(","token":")" + token + R"("})";
  };
  std::string a = config(kAliceToken), b = config(kBobToken);
  Observed run;
  const unsigned long long alice = Kandro_NewClient(a.data());
  const unsigned long long bob = Kandro_NewClient(b.data());
  // The newest handle's log core stays the process-wide logger after the
  // handles are closed, and a closed handle's log function can no longer be
  // unregistered: the functions, whose context is this test's, go before the
  // handles close, however the test ends.
  struct Closing {
    unsigned long long alice, bob;
    bool done = false;
    void now() {
      done = true;
      Kandro_SetOnLog(alice, nullptr, nullptr);
      Kandro_SetOnLog(bob, nullptr, nullptr);
      Kandro_Close(alice);
      Kandro_Close(bob);
    }
    ~Closing() {
      if (!done) now();
    }
  } closing{alice, bob};
  ASSERT_NE(alice, 0u);
  ASSERT_NE(bob, 0u);
  Kandro_SetOnLog(alice, &onLog, &run);
  Kandro_SetOnLog(bob, &onLog, &run);
  Kandro_SetOnMessageSent(alice, &onSent, &run);
  Kandro_SetOnMessage(bob, &onMessage, &run);
  ASSERT_EQ(Kandro_Connect(alice), 0);
  ASSERT_EQ(Kandro_Connect(bob), 0);

  std::string target = "bob", text = kText, id = "m-1";
  Kandro_FreeString(Kandro_SendTextMessage(alice, target.data(), text.data(), id.data()));
  EXPECT_TRUE(run.waitFor([&] { return run.sent && run.received; }));
  closing.now();

  std::lock_guard lk(run.mu);
  bool debugSeen = false;
  for (const auto& line : run.lines) {
    SCOPED_TRACE(line);
    debugSeen = debugSeen || line.rfind("DEBUG ", 0) == 0;
    EXPECT_EQ(line.find(kAliceToken), std::string::npos);
    EXPECT_EQ(line.find(kBobToken), std::string::npos);
    EXPECT_EQ(line.find(kText), std::string::npos);
  }
  EXPECT_TRUE(debugSeen);
}

}  // namespace
