// What the key integration tests share: a client of the loopback service with
// a key manager, connected over TLS WebSockets on the test's clock.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "internal/concurrency/clock.h"
#include "internal/logger/logger.h"
#include "sdk/client/client.h"
#include "sdk/client/keys/keys_store.h"
#include "testing/service/test_service.h"

namespace kandro::client::keystest {

// A connected client of `user` whose key manager keeps its keys in `store`.
// `before` runs after the manager is enabled and before Connect (callbacks);
// `extra` options go after the fixture's own.
inline std::shared_ptr<Client> connectKeysClient(
    testing::TestService& service, concurrency::Clock& clock, const std::string& token,
    const std::string& user, const std::string& session, std::shared_ptr<E2EEStore> store,
    const std::function<void(Client&)>& before, bool autoResync = true,
    const std::vector<Option>& extra = {}) {
  std::vector<Option> opts = {WithServerAddr(service.wsAddr()), WithInsecure(), WithToken(token),
                              WithLogger(std::make_shared<logger::SilentLogger>()),
                              [&clock, autoResync](Options& o) {
                                o.clock = &clock;
                                o.AutoResync = autoResync;
                              }};
  opts.insert(opts.end(), extra.begin(), extra.end());
  auto c = NewClient(opts);
  EXPECT_TRUE(c.ok());
  if (!c.ok()) return nullptr;
  auto client = *c;
  EXPECT_TRUE(client->keys().EnableE2EESession(user, session, std::move(store)).ok());
  if (before) before(*client);
  std::promise<void> connected;
  client->hooks().onConnect.set([&connected] { connected.set_value(); });
  EXPECT_TRUE(client->Connect().ok());
  EXPECT_EQ(connected.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  client->hooks().onConnect.set(nullptr);
  return client;
}

}  // namespace kandro::client::keystest
