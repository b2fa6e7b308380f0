// Presence with real clients over each transport: a client that closes is
// offline at once, and the people who look at its user hear it without
// asking again; a client that connects is online at once for them.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "sdk/client/client.h"
#include "testing/service/real_client_for_test.h"
#include "testing/service/test_service.h"

namespace kandro::testing {
namespace {

using namespace std::chrono_literals;

// The presence events one client heard, in order.
class Heard {
 public:
  void add(const frame::PresenceStatus& p) {
    {
      std::lock_guard lk(mu_);
      events_.push_back(p);
    }
    cv_.notify_all();
  }
  // Waits for an event about `user` after the first `from` events that
  // `pred` holds for; its index, or -1.
  int waitFor(const std::string& user,
              const std::function<bool(const frame::PresenceStatus&)>& pred, size_t from = 0,
              std::chrono::milliseconds limit = 10s) {
    std::unique_lock lk(mu_);
    int found = -1;
    cv_.wait_for(lk, limit, [&] {
      for (size_t i = from; i < events_.size(); ++i) {
        if (events_[i].UserID == user && pred(events_[i])) {
          found = static_cast<int>(i);
          return true;
        }
      }
      return false;
    });
    return found;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<frame::PresenceStatus> events_;
};

class PresenceOver : public ::testing::TestWithParam<const char*> {
 protected:
  PresenceOver() {
    ServiceOptions o;
    o.tokens = {{"tok-a", "alice"}, {"tok-b", "bob"}};
    o.features = servedFeatures();
    service = std::make_unique<TestService>(o);
  }

  std::shared_ptr<client::Client> connect(const std::string& mode, const std::string& token,
                                          Heard* heard = nullptr) {
    return connectRealClient(service->addrFor(mode), mode, token, [heard](client::Client& c) {
      if (heard)
        c.hooks().onPresence.set([heard](const frame::PresenceStatus& p) { heard->add(p); });
    });
  }

  std::unique_ptr<TestService> service;
};

TEST_P(PresenceOver, AClosedClientIsOfflineAtOnceAndAnOpenedOneOnline) {
  const std::string mode = GetParam();
  ASSERT_FALSE(service->addrFor(mode).empty());
  Heard heard;
  auto bob = connect("ws", "tok-b", &heard);
  ASSERT_TRUE(bob);
  // Bob looks at alice before she is there.
  ASSERT_TRUE(bob->requests().QueryPresence("alice").ok());
  const int asked = heard.waitFor("alice", [](const auto&) { return true; });
  ASSERT_GE(asked, 0);
  size_t next = static_cast<size_t>(asked) + 1;

  const auto online = [](const frame::PresenceStatus& p) { return p.Online; };
  const auto offline = [](const frame::PresenceStatus& p) { return !p.Online && p.LastSeen > 0; };
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    auto alice = connect(mode, "tok-a");
    ASSERT_TRUE(alice);
    // Online for bob as soon as she is connected, without bob asking again.
    const int on = heard.waitFor("alice", online, next);
    ASSERT_GE(on, 0) << "bob never heard that alice came online";

    // Her client closes, as her app does when it quits: the service knows
    // at once, and so does bob.
    ASSERT_TRUE(alice->Close().ok());
    ASSERT_TRUE(service->core().waitUntil(
        [](const std::vector<ConnectionRecord>& records) {
          for (const auto& r : records) {
            if (r.user == "alice" && !r.closed) return false;
          }
          return true;
        },
        10s))
        << "the service still holds alice's connection";
    const int off = heard.waitFor("alice", offline, static_cast<size_t>(on) + 1);
    ASSERT_GE(off, 0) << "bob never heard that alice went";
    next = static_cast<size_t>(off) + 1;
  }
  (void)bob->Close();
}

INSTANTIATE_TEST_SUITE_P(Transports, PresenceOver,
                         ::testing::Values("ws", "grpc", "quic", "h2", "h3"));

}  // namespace
}  // namespace kandro::testing
