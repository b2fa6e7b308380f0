// Real clients against the loopback service for the profile, contacts, room
// and moderation integration tests: users alice, bob, carol and the
// moderation account "mod", on a server that offers avatar colours, profile
// media, the block list and end-to-end encryption.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "internal/concurrency/clock.h"
#include "internal/logger/logger.h"
#include "pkg/frame/frame_types.h"
#include "sdk/client/client.h"
#include "testing/service/test_service.h"

namespace kandro::client::testsupport {

// Typed events heard by one client, in arrival order.
template <typename T>
struct Heard {
  void add(T v) {
    std::lock_guard lk(mu);
    items.push_back(std::move(v));
    cv.notify_all();
  }
  // The first item that satisfies `pred`, waiting up to 20 seconds.
  std::optional<T> waitFor(const std::function<bool(const T&)>& pred) {
    std::unique_lock lk(mu);
    std::optional<T> found;
    cv.wait_for(lk, std::chrono::seconds(20), [&] {
      for (const auto& i : items) {
        if (pred(i)) {
          found = i;
          return true;
        }
      }
      return false;
    });
    return found;
  }
  std::vector<T> all() {
    std::lock_guard lk(mu);
    return items;
  }
  std::mutex mu;
  std::condition_variable cv;
  std::vector<T> items;
};

class UserFeaturesIntegration : public ::testing::Test {
 protected:
  UserFeaturesIntegration() {
    testing::ServiceOptions o;
    o.tokens = {{"tok-a", "alice"}, {"tok-b", "bob"}, {"tok-c", "carol"}, {"tok-m", "mod"}};
    o.features = {"avatar_color", "profile_media", "block_list", "e2ee"};
    o.moderation = "mod";
    service = std::make_unique<testing::TestService>(o);
  }

  // A connected client; `before` runs before Connect (to set callbacks).
  std::shared_ptr<Client> connect(const std::string& token,
                                  const std::function<void(Client&)>& before = {},
                                  std::vector<Option> extra = {}) {
    std::vector<Option> opts = {WithServerAddr(service->wsAddr()), WithInsecure(), WithToken(token),
                                WithLogger(std::make_shared<logger::SilentLogger>())};
    for (auto& o : extra) opts.push_back(std::move(o));
    auto c = NewClient(opts);
    EXPECT_TRUE(c.ok());
    auto client = *c;
    if (before) before(*client);
    // The hook runs on a task of the client and again after a reconnect: it
    // holds what it sets, which may outlive this call.
    auto connected = std::make_shared<std::promise<void>>();
    auto once = std::make_shared<std::once_flag>();
    client->hooks().onConnect.set(
        [connected, once] { std::call_once(*once, [&] { connected->set_value(); }); });
    EXPECT_TRUE(client->Connect().ok());
    EXPECT_EQ(connected->get_future().wait_for(std::chrono::seconds(20)),
              std::future_status::ready);
    client->hooks().onConnect.set(nullptr);
    clients.push_back(client);
    return client;
  }

  // Waits until the service has received a frame of `type` from `user`.
  bool serviceGot(const std::string& user, frame::FrameType type, size_t n = 1) {
    return service->core().waitUntil([&](const std::vector<testing::ConnectionRecord>& rs) {
      size_t seen = 0;
      for (const auto& r : rs) {
        if (r.user != user) continue;
        seen += static_cast<size_t>(std::count_if(r.frames.begin(), r.frames.end(),
                                                  [&](const auto& f) { return f.type == type; }));
      }
      return seen >= n;
    });
  }

  // What a test's listeners record, owned here: the clients close before it
  // goes, so a callback that comes late still finds it alive instead of
  // writing into the finished test's stack.
  template <typename T>
  T& listener() {
    auto owned = std::make_shared<T>();
    T& ref = *owned;
    listeners.push_back(std::move(owned));
    return ref;
  }

  ~UserFeaturesIntegration() override {
    for (auto& c : clients) (void)c->Close();
  }

  // For clients whose timers a test drives; it outlives every client.
  concurrency::ManualClock manualClock;
  std::vector<std::shared_ptr<void>> listeners;
  std::unique_ptr<testing::TestService> service;
  std::vector<std::shared_ptr<Client>> clients;
};

}  // namespace kandro::client::testsupport
