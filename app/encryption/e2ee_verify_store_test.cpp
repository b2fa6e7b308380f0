// E2EEVerifyStore against the real SDK and the loopback service: the safety
// code that two users with encryption on see of each other.
#include "app/encryption/e2ee_verify_store.h"
#include "app/client/e2ee_test_support.h"

#include <future>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/client/client_test_support.h"
#include "app/client/e2ee_key_store.h"
#include "app/client/e2ee_status.h"
#include "app/client/kandro_client.h"
#include "app/client/off_main_test_support.h"
#include "app/platform/keychain_store.h"
#include "testing/service/test_service.h"

namespace kandro::encryption {
namespace {

using app::E2EEStatus;
using app::KandroClient;
using app::testing_support::pumpUntil;

using app::testing_support::offMain;

class E2EEVerifyStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test's users are new: no peer files of an earlier test's users.
    ASSERT_TRUE(dataHome.isValid());
    savedDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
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
    qputenv("XDG_DATA_HOME", savedDataHome);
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
    services.enableE2EE = [this](KandroClient& c) {
      c.enableE2EE(keys, app::testing_support::processE2EEEvents());
    };
    auto client = std::make_shared<KandroClient>(cfg, services);
    clients.push_back(client);
    // Ready once a "ready" state event arrives after the connect.
    int readyEvents = 0;
    auto c = QObject::connect(
        &kandro::app::testing_support::processE2EEEvents().status, &E2EEStatus::stateChanged, [&] {
          if (kandro::app::testing_support::processE2EEEvents().status.state() == "ready")
            ++readyEvents;
        });
    EXPECT_TRUE(offMain([&] { return client->connect(); }).ok());
    EXPECT_TRUE(pumpUntil([&] {
      return readyEvents > 0 &&
             kandro::app::testing_support::processE2EEEvents().status.client() == client;
    }));
    QObject::disconnect(c);
    return client;
  }

  QTemporaryDir dataHome;
  QByteArray savedDataHome;
  QTemporaryDir downloads;
  std::shared_ptr<app::MemoryKeychainStore> keychain = std::make_shared<app::MemoryKeychainStore>();
  app::E2EEKeyStore keys;
  std::unique_ptr<kandro::testing::TestService> service;
  std::vector<std::shared_ptr<KandroClient>> clients;
};

TEST_F(E2EEVerifyStoreTest, BothSidesSeeTheSameSafetyCode) {
  E2EEVerifyStore store(
      E2EEVerifyStore::following(app::testing_support::processE2EEEvents().status));
  ASSERT_EQ(kandro::app::testing_support::processE2EEEvents().status.client(), nullptr);
  EXPECT_FALSE(store.safetyCode("bob"));  // no client: nothing

  auto alice = connect("tok-a", "alice");
  auto bob = connect("tok-b", "bob");
  // A sealed message makes each side learn the other's keys.
  ASSERT_TRUE(alice->messages().sendTextMessage("bob", "hello", "m-1"));

  std::optional<SafetyCode> aliceForBob;
  std::optional<SafetyCode> bobForAlice;
  ASSERT_TRUE(pumpUntil([&] {
    kandro::app::testing_support::processE2EEEvents().status.setClient(alice);
    aliceForBob = store.safetyCode("bob");
    kandro::app::testing_support::processE2EEEvents().status.setClient(bob);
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

// Alice and bob run verifications through the store, each acting with its
// own client (the status names one client at a time). Both see the same six
// pieces; both saying yes verifies each for the other, one saying no fails
// the run on both sides.
TEST_F(E2EEVerifyStoreTest, TwoUsersVerifyEachOther) {
  using Step = E2EEVerifyStore::Step;
  E2EEVerifyStore store(
      E2EEVerifyStore::following(app::testing_support::processE2EEEvents().status));
  auto alice = connect("tok-a", "alice");
  auto bob = connect("tok-b", "bob");
  // A message each way: each side knows the other's keys.
  int heard = 0;
  const auto count = [&heard](const std::string&, const std::string&, const std::string&,
                              const std::string&, int64_t,
                              const std::vector<store::TextEntity>&) { ++heard; };
  alice->handlers().setOnMessage(count);
  bob->handlers().setOnMessage(count);
  ASSERT_TRUE(alice->messages().sendTextMessage("bob", "hello", "v-1"));
  ASSERT_TRUE(pumpUntil([&] { return heard == 1; }));
  ASSERT_TRUE(bob->messages().sendTextMessage("alice", "hi", "v-2"));
  ASSERT_TRUE(pumpUntil([&] { return heard == 2; }));
  const auto as = [](const std::shared_ptr<KandroClient>& c) {
    kandro::app::testing_support::processE2EEEvents().status.setClient(c);
  };
  const auto stepOf = [&store](const char* peer) {
    const auto run = store.run(peer);
    return run ? std::optional<Step>(run->step) : std::nullopt;
  };
  struct Case {
    const char* name;
    bool bobMatches;
  };
  for (const Case& c : {Case{"both match", true}, Case{"bob says no", false}}) {
    SCOPED_TRACE(c.name);
    store.removeRun("alice");
    store.removeRun("bob");
    as(alice);
    store.start("bob");
    ASSERT_EQ(stepOf("bob"), Step::waiting);
    // The run's id comes from the SDK after the start returned.
    ASSERT_TRUE(pumpUntil(
        [&] { return stepOf("alice") == Step::incoming && !store.run("bob")->id.isEmpty(); }));
    EXPECT_EQ(store.run("alice")->id, store.run("bob")->id);
    as(alice);
    store.confirm("bob", true);  // still waiting: nothing
    EXPECT_EQ(stepOf("bob"), Step::waiting);

    as(bob);
    store.accept("alice");
    ASSERT_TRUE(pumpUntil([&] { return stepOf("alice") == Step::pieces; }));
    ASSERT_TRUE(pumpUntil([&] { return stepOf("bob") == Step::pieces; }));
    EXPECT_EQ(store.run("alice")->pieces, store.run("bob")->pieces);
    EXPECT_EQ(store.run("alice")->pieces.size(), 6u);

    as(alice);
    store.confirm("bob", true);
    EXPECT_EQ(stepOf("bob"), Step::confirmed);
    as(bob);
    store.confirm("alice", c.bobMatches);
    if (c.bobMatches) {
      ASSERT_TRUE(pumpUntil(
          [&] { return stepOf("alice") == Step::verified && stepOf("bob") == Step::verified; }));
      // Each SDK now holds the other as verified. (The SDK's peer-key events
      // refresh the mark too, through whichever client the status names at
      // that moment, so each side is asked with its own client.)
      for (const auto& [client, peer] : {std::pair{alice, "bob"}, std::pair{bob, "alice"}}) {
        SCOPED_TRACE(peer);
        EXPECT_TRUE(pumpUntil([&, client = client, peer = peer] {
          as(client);
          store.refreshVerified(peer);
          return store.isVerified(peer);
        }));
      }
    } else {
      EXPECT_EQ(stepOf("alice"), Step::failed);
      ASSERT_TRUE(pumpUntil([&] { return stepOf("bob") == Step::failed; }));
    }
  }
}

}  // namespace
}  // namespace kandro::encryption
