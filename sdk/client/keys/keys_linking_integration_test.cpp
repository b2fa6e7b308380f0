// Linking a second device, key reset, kept sessions and leaving between real
// clients on the loopback service: alice on two devices and bob, over TLS
// WebSockets with a manual clock.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "pkg/e2ee/json_text.h"

#include "sdk/client/keys/keys_accounts_fixture_for_test.h"
#include "sdk/client/keys/keys_manager.h"
#include "sdk/client/requests/profile_integration_fixture_for_test.h"
#include "testing/service/directory_routes.h"
#include "testing/service/identity_service.h"

namespace kandro::client {
namespace {

using keystest::Ears;

class E2EELinking : public ::testing::Test {
 protected:
  E2EELinking() {
    testing::ServiceOptions o;
    o.tokens = {{"tok-a1", "alice"}, {"tok-a2", "alice"}, {"tok-b", "bob"}};
    o.features = {"e2ee"};
    service = std::make_unique<testing::TestService>(o);
    EXPECT_TRUE(service->core().identity().addAccount("alice", "alice's password"));
  }
  ~E2EELinking() override {
    for (auto& c : clients) (void)c->Close();
  }

  std::shared_ptr<Client> device(const std::string& token, const std::string& user,
                                 const std::string& session, Ears& ears,
                                 std::shared_ptr<MemoryKeyStore> store = nullptr) {
    if (!store) store = std::make_shared<MemoryKeyStore>();
    stores[session] = store;
    auto client = keystest::connectKeysClient(
        *service, clock, token, user, session, store, [&ears](Client& c) { ears.listen(c); },
        false);
    clients.push_back(client);
    return client;
  }

  static bool reached(Ears& ears, const std::string& state) {
    return ears.states.waitFor([&](const std::string& s) { return s == state; }).has_value();
  }
  // Waits until `user`'s `event` was heard `times` times in all.
  static bool heard(Ears& ears, const std::string& user, const std::string& event,
                    size_t times = 1) {
    return ears.peers
        .waitFor([&](const auto&) {
          size_t n = 0;
          for (const auto& p : ears.peers.items) n += p.first == user && p.second == event ? 1 : 0;
          return n >= times;
        })
        .has_value();
  }
  size_t ownDevices(Client& c) {
    auto rec = c.keys().deviceKeys()->directory().ownRecord();
    return rec ? rec->Devices.size() : 0;
  }
  nlohmann::json serviceRecord(const std::string& user) {
    return nlohmann::json::parse(service->core().directory().record(user));
  }

  void send(Client& from, const std::string& to, const std::vector<std::string>& texts) {
    for (const auto& t : texts) ASSERT_TRUE(from.messages().SendTextMessageWithID(to, "", t).ok());
  }

  // alice's first device and bob, ready, each knowing the other; then alice's
  // second device, which waits to be linked.
  // `bobStore` may hold what bob kept from before.
  void aliceBobAndANewDevice(std::function<std::shared_ptr<MemoryKeyStore>()> bobStore = {}) {
    alice = device("tok-a1", "alice", "session-a1", a1);
    ASSERT_TRUE(reached(a1, "ready"));
    bob = device("tok-b", "bob", "session-b", b, bobStore ? bobStore() : nullptr);
    ASSERT_TRUE(reached(b, "ready"));
    bob->keys().RefreshPeerKeys({"alice"});
    ASSERT_TRUE(heard(b, "alice", "known"));
    send(*alice, "bob", {"hello bob"});
    ASSERT_TRUE(b.heardFrom("alice", 1));
    alice2 = device("tok-a2", "alice", "session-a2", a2);
    ASSERT_TRUE(reached(a2, "needs_link"));
  }

  // Links alice's second device from the first: its code, its offer reaching
  // the first device, and the accept.
  void link() {
    auto code = alice2->keys().E2EELinkCode();
    ASSERT_TRUE(code.ok()) << code.error().message();
    ASSERT_EQ(code->size(), 110u);
    ASSERT_TRUE(a1.answers.waitFor([](const frame::KeysResponse& r) {
      return r.Op == "link" && r.Link.text.find("\"offer\"") != std::string::npos;
    }));
    Status s = alice->keys().E2EEAcceptLink(*code);
    ASSERT_TRUE(s.ok()) << s.message();
    ASSERT_TRUE(reached(a2, "ready"));
  }

  concurrency::ManualClock clock;
  Ears a1, a2, b;
  std::unique_ptr<testing::TestService> service;
  std::map<std::string, std::shared_ptr<MemoryKeyStore>> stores;
  std::vector<std::shared_ptr<Client>> clients;
  std::shared_ptr<Client> alice, alice2, bob;
};

TEST_F(E2EELinking, LinkedDeviceGetsTheAccountKeyAndOpensWhatItHeld) {
  aliceBobAndANewDevice();
  const std::vector<std::string> early = {"one", "two", "three", "four", "five"};
  send(*bob, "alice", early);
  ASSERT_TRUE(a1.heardFrom("bob", 5));
  ASSERT_TRUE(a2.pending.waitFor([&](const std::string&) { return a2.pending.items.size() >= 5; }));
  EXPECT_TRUE(a2.textsFrom("bob").empty());

  link();
  ASSERT_TRUE(a2.heardFrom("bob", 5));
  EXPECT_EQ(a2.textsFrom("bob"), early);
  EXPECT_TRUE(alice2->keys().deviceKeys()->directory().holdsAccountKey());
  EXPECT_TRUE(alice2->keys().deviceKeys()->heldMessages().ids().empty());
  // Link messages stay within alice's account.
  for (const auto& r : b.answers.all()) EXPECT_NE(r.Op, "link");
  // The first device published the record with the new device.
  ASSERT_TRUE(
      a1.answers.waitFor([&](const frame::KeysResponse&) { return ownDevices(*alice) == 2; }));
  EXPECT_EQ(serviceRecord("alice")["devices"].size(), 2u);

  // bob seals his later messages to both of alice's devices.
  bob->keys().RefreshPeerKeys({"alice"});
  ASSERT_TRUE(heard(b, "alice", "updated"));
  send(*bob, "alice", {"six"});
  ASSERT_TRUE(a1.heardFrom("bob", 6));
  ASSERT_TRUE(a2.heardFrom("bob", 6));
  EXPECT_EQ(a2.textsFrom("bob").back(), "six");
  EXPECT_EQ(a1.textsFrom("bob").back(), "six");
}

TEST_F(E2EELinking, LinkedDeviceOpensWhatItsUserSentBeforeIt) {
  // alice's first device wrote to bob before the second device existed.
  aliceBobAndANewDevice();
  send(*alice, "bob", {"before the link"});
  ASSERT_TRUE(b.heardFrom("alice", 2));
  // The second device catches up as it does after connecting; without keys
  // yet it holds what came.
  ASSERT_TRUE(alice2->resync().RequestHistory().ok());
  ASSERT_TRUE(a2.pending.waitFor([&](const std::string&) { return a2.pending.items.size() >= 2; }));

  link();
  // Its catch-up brings alice's own sent messages as well as bob's, and the
  // handed-over keys of the first device's own chain open them.
  ASSERT_TRUE(a2.heardFrom("alice", 2));
  EXPECT_THAT(a2.textsFrom("alice"),
              ::testing::UnorderedElementsAre("hello bob", "before the link"));
  EXPECT_TRUE(alice2->keys().deviceKeys()->heldMessages().ids().empty());
}

TEST_F(E2EELinking, ResetNeedsThePasswordAndMakesTheOtherDevicesRelink) {
  // bob verified alice's account key before.
  aliceBobAndANewDevice([this] {
    const std::string raw = service->core().directory().record("alice");
    auto rec = e2ee::fromJsonText<e2ee::Record>(raw);
    EXPECT_TRUE(rec.ok());
    E2EEPeer p;
    p.Seen = e2ee::Seen{rec->AccountKey, rec->Epoch, rec->Version};
    p.Record = raw;
    p.Verified = rec->AccountKey;
    auto store = std::make_shared<MemoryKeyStore>();
    store->put("bob/peer.alice", encodePeer(p));
    return store;
  });
  ASSERT_FALSE(bob->keys().deviceKeys()->directory().peerState("alice")->Verified.empty());
  const std::string before = service->core().directory().record("alice");

  // No password (the put then carries none) and a wrong one: refused by the
  // service, reported, nothing changes here.
  for (const std::string password : {"", "not the password"}) {
    SCOPED_TRACE(password);
    const size_t errors = a2.errors.all().size();
    ASSERT_TRUE(alice2->keys().E2EEResetKeys(password).ok());
    ASSERT_TRUE(
        a2.errors.waitFor([&](const std::string&) { return a2.errors.items.size() > errors; }));
    EXPECT_EQ(a2.errors.all().back(), "invalid_password");
    EXPECT_EQ(alice2->keys().E2EEState(), "needs_link");
    EXPECT_FALSE(alice2->keys().deviceKeys()->directory().holdsAccountKey());
    EXPECT_EQ(service->core().directory().record("alice"), before);
  }

  ASSERT_TRUE(alice2->keys().E2EEResetKeys("alice's password").ok());
  ASSERT_TRUE(reached(a2, "ready"));
  const auto rec = serviceRecord("alice");
  EXPECT_EQ(rec["epoch"], nlohmann::json::parse(before)["epoch"].get<uint32_t>() + 1);
  EXPECT_EQ(rec["version"], 1);
  ASSERT_EQ(rec["devices"].size(), 1u);
  EXPECT_EQ(rec["devices"][0]["id"], sessionDeviceId("session-a2").String());
  // The first device no longer holds the account's key, and is told so by
  // its state alone: no error event, which the app would show as a failure
  // to reach the server.
  ASSERT_TRUE(reached(a1, "needs_link"));
  EXPECT_FALSE(alice->keys().deviceKeys()->directory().holdsAccountKey());
  EXPECT_TRUE(a1.errors.all().empty());

  // bob sees a changed key and drops his verification of the old one.
  bob->keys().RefreshPeerKeys({"alice"});
  ASSERT_TRUE(heard(b, "alice", "changed"));
  auto p = bob->keys().deviceKeys()->directory().peerState("alice");
  ASSERT_TRUE(p && p->record);
  EXPECT_EQ(p->record->Epoch, rec["epoch"].get<uint32_t>());
  EXPECT_TRUE(p->Verified.empty());
}

TEST_F(E2EELinking, KeptSessionsAndLeavingChangeTheRecord) {
  aliceBobAndANewDevice();
  link();
  // The first device takes the record it published only with the service's
  // answer, which bob's lookup below may overtake.
  ASSERT_TRUE(
      a1.answers.waitFor([&](const frame::KeysResponse&) { return ownDevices(*alice) == 2; }));
  bob->keys().RefreshPeerKeys({"alice"});
  ASSERT_TRUE(heard(b, "alice", "updated"));
  send(*bob, "alice", {"to both"});
  ASSERT_TRUE(a2.heardFrom("bob", 1));

  // The second device's session ends; keeping only the first device's
  // session (and ids that name nothing) drops it from the record.
  ASSERT_TRUE(alice2->Close().ok());
  auto removed = alice->keys().E2EEKeepSessions({"session-a1", "", "no such session"});
  ASSERT_TRUE(removed.ok());
  EXPECT_EQ(*removed, 1u);
  ASSERT_TRUE(
      a1.answers.waitFor([&](const frame::KeysResponse&) { return ownDevices(*alice) == 1; }));
  ASSERT_EQ(serviceRecord("alice")["devices"].size(), 1u);

  // bob's next message carries no key for the removed device.
  bob->keys().RefreshPeerKeys({"alice"});
  ASSERT_TRUE(heard(b, "alice", "updated", 2));
  const size_t storedBefore = service->core().storedMessages("alice").size();
  send(*bob, "alice", {"to one"});
  ASSERT_TRUE(a1.heardFrom("bob", 2));
  const auto all = service->core().storedMessages("alice");
  bool packetSeen = false;
  for (size_t i = storedBefore; i < all.size(); ++i) {
    const size_t sep = all[i].find('\x1e');
    const auto head = nlohmann::json::parse(all[i].substr(0, sep));
    if (head.value("kind", "") != "e2e_key") continue;
    packetSeen = true;
    const auto to = nlohmann::json::parse(all[i].substr(sep + 1))["to"];
    EXPECT_EQ(to.size(), 1u);
    EXPECT_EQ(to.dump().find(sessionDeviceId("session-a2").String()), std::string::npos);
  }
  EXPECT_TRUE(packetSeen);

  // The only device cannot leave, and publishes nothing trying.
  const size_t puts = service->core().directory().puts("alice");
  EXPECT_FALSE(alice->keys().E2EELeave());
  EXPECT_EQ(service->core().directory().puts("alice"), puts);
}

TEST_F(E2EELinking, LeavingTakesThisDeviceOut) {
  aliceBobAndANewDevice();
  link();
  ASSERT_TRUE(
      a1.answers.waitFor([&](const frame::KeysResponse&) { return ownDevices(*alice) == 2; }));
  ASSERT_TRUE(alice2->keys().E2EELeave());
  ASSERT_TRUE(
      a1.answers.waitFor([&](const frame::KeysResponse&) { return ownDevices(*alice) == 1; }));
  const auto rec = serviceRecord("alice");
  ASSERT_EQ(rec["devices"].size(), 1u);
  EXPECT_EQ(rec["devices"][0]["id"], sessionDeviceId("session-a1").String());
  EXPECT_FALSE(alice2->keys().E2EELeave());  // no longer listed
}

}  // namespace
}  // namespace kandro::client
