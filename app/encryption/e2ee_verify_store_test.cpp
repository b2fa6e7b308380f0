// E2EEVerifyStore against the real SDK and the loopback service: the safety
// code that two users with encryption on see of each other.
#include "app/encryption/e2ee_verify_store.h"

#include <future>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/client/client_test_support.h"
#include "app/client/e2ee_status.h"
#include "app/client/kandro_client.h"
#include "app/client/keychain_store.h"
#include "testing/service/test_service.h"

namespace kandro::encryption {
namespace {

using app::E2EEStatus;
using app::KandroClient;
using app::testing_support::pumpUntil;

template <typename F>
auto offMain(F fn) {
  auto future = std::async(std::launch::async, std::move(fn));
  EXPECT_TRUE(pumpUntil(
      [&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
      120000));
  return future.get();
}

class E2EEVerifyStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app::installDefaultKeychainStore(keychain);
    kandro::testing::ServiceOptions o;
    o.tokens = {{"tok-a", "alice"}, {"tok-b", "bob"}};
    o.features = {"e2ee"};
    service = std::make_unique<kandro::testing::TestService>(o);
  }
  void TearDown() override {
    for (const auto& c : clients) {
      bool done = false;
      c->close([&done] { done = true; });
      EXPECT_TRUE(pumpUntil([&done] { return done; }));
    }
    clients.clear();
    service.reset();
    app::installDefaultKeychainStore(nullptr);
  }

  // A connected client of `user` with encryption on and its keys ready.
  std::shared_ptr<KandroClient> connect(const char* token, const char* user) {
    KandroClient::Config cfg;
    cfg.addr = QString::fromStdString(service->wsAddr());
    cfg.token = token;
    cfg.mode = "ws";
    cfg.insecure = true;
    cfg.downloadDir = downloads.path();
    cfg.userId = user;
    KandroClient::Services services;
    services.keychain = keychain;
    services.enableE2EE = [](KandroClient& c) { c.enableE2EE(); };
    auto client = std::make_shared<KandroClient>(cfg, services);
    clients.push_back(client);
    // Ready once a "ready" state event arrives after the connect.
    int readyEvents = 0;
    auto c = QObject::connect(&E2EEStatus::shared(), &E2EEStatus::stateChanged, [&] {
      if (E2EEStatus::shared().state() == "ready") ++readyEvents;
    });
    EXPECT_TRUE(offMain([&] { return client->connect(); }).ok());
    EXPECT_TRUE(
        pumpUntil([&] { return readyEvents > 0 && E2EEStatus::shared().client() == client; }));
    QObject::disconnect(c);
    return client;
  }

  QTemporaryDir downloads;
  std::shared_ptr<app::MemoryKeychainStore> keychain = std::make_shared<app::MemoryKeychainStore>();
  std::unique_ptr<kandro::testing::TestService> service;
  std::vector<std::shared_ptr<KandroClient>> clients;
};

TEST_F(E2EEVerifyStoreTest, BothSidesSeeTheSameSafetyCode) {
  E2EEVerifyStore& store = E2EEVerifyStore::shared();
  ASSERT_EQ(E2EEStatus::shared().client(), nullptr);
  EXPECT_FALSE(store.safetyCode("bob"));  // no client: nothing

  auto alice = connect("tok-a", "alice");
  auto bob = connect("tok-b", "bob");
  // A sealed message makes each side learn the other's keys.
  ASSERT_TRUE(alice->sendTextMessage("bob", "hello", "m-1"));

  std::optional<SafetyCode> aliceForBob;
  std::optional<SafetyCode> bobForAlice;
  ASSERT_TRUE(pumpUntil([&] {
    E2EEStatus::shared().setClient(alice);
    aliceForBob = store.safetyCode("bob");
    E2EEStatus::shared().setClient(bob);
    bobForAlice = store.safetyCode("alice");
    return aliceForBob && bobForAlice;
  }));
  EXPECT_EQ(*aliceForBob, *bobForAlice);
  EXPECT_EQ(aliceForBob->digits.size(), SafetyCode::kDigits);
  EXPECT_EQ(aliceForBob->digitGroups().size(), 12u);
  // A position, not an empty board.
  int pieces = 0;
  for (const auto& square : aliceForBob->squares) pieces += square.has_value() ? 1 : 0;
  EXPECT_GT(pieces, 0);

  EXPECT_FALSE(store.safetyCode("nobody"));  // a peer without keys

  // A closed client counts as none.
  bool done = false;
  bob->close([&done] { done = true; });
  ASSERT_TRUE(pumpUntil([&done] { return done; }));
  EXPECT_FALSE(store.safetyCode("alice"));
}

}  // namespace
}  // namespace kandro::encryption
