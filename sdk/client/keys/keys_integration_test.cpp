// Key managers of real clients on the loopback service's key directory: two
// users, three devices, over TLS WebSockets with a manual clock.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "sdk/client/keys/keys_client_fixture_for_test.h"
#include "sdk/client/keys/keys_manager.h"
#include "sdk/client/requests/profile_integration_fixture_for_test.h"
#include "testing/service/directory_routes.h"

namespace kandro::client {
namespace {

using namespace std::chrono_literals;
using testsupport::Heard;

struct Ears {
  Heard<std::string> states;
  Heard<std::pair<std::string, std::string>> peers;
  Heard<frame::KeysResponse> answers;
  Heard<int> created;
  void listen(Client& c) {
    c.keys().OnE2EEState([this](const std::string& s) { states.add(s); });
    c.keys().OnPeerKeys([this](const std::string& u, const std::string& e) { peers.add({u, e}); });
    c.keys().OnKeysResponse([this](const frame::KeysResponse& r) { answers.add(r); });
    c.keys().OnE2EEAccountKeyCreated([this] { created.add(1); });
  }
  size_t peerEvents(const std::string& user, const std::string& event) {
    size_t n = 0;
    for (const auto& [u, e] : peers.all()) n += u == user && e == event ? 1 : 0;
    return n;
  }
};

class KeysIntegration : public ::testing::Test {
 protected:
  KeysIntegration() {
    testing::ServiceOptions o;
    o.tokens = {{"tok-a1", "alice"}, {"tok-a2", "alice"}, {"tok-b", "bob"}};
    o.features = {"e2ee"};
    service = std::make_unique<testing::TestService>(o);
  }
  ~KeysIntegration() override {
    for (auto& c : clients) (void)c->Close();
  }

  // A connected client with a key manager for `user` and `session`.
  std::shared_ptr<Client> device(const std::string& token, const std::string& user,
                                 const std::string& session, Ears& ears) {
    stores.push_back(std::make_shared<MemoryKeyStore>());
    auto client = keystest::connectKeysClient(*service, clock, token, user, session, stores.back(),
                                              [&ears](Client& c) { ears.listen(c); });
    clients.push_back(client);
    return client;
  }

  testing::DirectoryRoutes& directory() { return service->core().directory(); }

  // Waits (real time, bounded) until `ears` heard `event` for `user`.
  static bool heard(Ears& ears, const std::string& user, const std::string& event) {
    return ears.peers.waitFor([&](const auto& p) { return p.first == user && p.second == event; })
        .has_value();
  }
  static bool reached(Ears& ears, const std::string& state) {
    return ears.states.waitFor([&](const std::string& s) { return s == state; }).has_value();
  }

  concurrency::ManualClock clock;
  // What each device heard; they outlive the clients, whose late events
  // still reach them while the clients close.
  Ears a1, a2, b;
  std::unique_ptr<testing::TestService> service;
  std::vector<std::shared_ptr<MemoryKeyStore>> stores;
  std::vector<std::shared_ptr<Client>> clients;
};

TEST_F(KeysIntegration, TwoUsersThreeDevices) {
  auto alice1 = device("tok-a1", "alice", "session-a1", a1);
  ASSERT_TRUE(reached(a1, "ready"));
  ASSERT_TRUE(a1.created.waitFor([](int) { return true; }));
  EXPECT_EQ(directory().puts("alice"), 1u);
  auto first = nlohmann::json::parse(directory().record("alice")).get<e2ee::Record>();
  EXPECT_EQ(first.Epoch, 1u);
  EXPECT_EQ(first.Version, 1u);
  EXPECT_EQ(first.Devices.size(), 1u);
  EXPECT_EQ(alice1->keys().E2EEState(), "ready");

  auto alice2 = device("tok-a2", "alice", "session-a2", a2);
  ASSERT_TRUE(reached(a2, "needs_link"));
  EXPECT_EQ(directory().puts("alice"), 1u);
  EXPECT_EQ(directory().requests("alice", "put"), 1u);  // the second device publishes nothing
  EXPECT_FALSE(alice2->keys().deviceKeys()->directory().holdsAccountKey());

  auto bob = device("tok-b", "bob", "session-b", b);
  ASSERT_TRUE(reached(b, "ready"));
  bob->keys().RefreshPeerKeys({"alice"});
  ASSERT_TRUE(heard(b, "alice", "known"));
  bob->keys().RefreshPeerKeys({"alice"});
  ASSERT_TRUE(b.answers.waitFor([](const frame::KeysResponse& r) {
    return r.Op == "result" && r.Records.empty() && r.Gone.empty() && !r.ReqID.empty();
  }));
  EXPECT_EQ(b.peerEvents("alice", "known"), 1u);
  auto seen = bob->keys().deviceKeys()->directory().peerState("alice");
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->Seen.Version, 1u);
}

TEST_F(KeysIntegration, RequestIdsShareTheProfileCounterAndReplaceTheCallersId) {
  auto bob = device("tok-b", "bob", "session-b", b);
  ASSERT_TRUE(reached(b, "ready"));
  auto number = [](const std::string& id) { return std::stoull(id.substr(1)); };
  auto first = bob->keys().requests().GetKeys("alice");
  auto profile = bob->requests().GetProfile("alice", 0);
  frame::KeysRequest mine;
  mine.Op = "get";
  mine.ReqID = "mine";
  auto second = bob->keys().requests().sendKeysRequest(mine);
  ASSERT_TRUE(first.status.ok() && profile.status.ok() && second.status.ok());
  EXPECT_EQ(first.id[0], 'k');
  EXPECT_EQ(number(second.id), number(first.id) + 2);  // the profile request took one
  ASSERT_TRUE(
      b.answers.waitFor([&](const frame::KeysResponse& r) { return r.ReqID == second.id; }));
  EXPECT_EQ(directory().requests("bob", "get"), 3u);  // the own ask at start, then these two
}

TEST_F(KeysIntegration, ManyPeersGoOutInBatchesOf200) {
  auto bob = device("tok-b", "bob", "session-b", b);
  ASSERT_TRUE(reached(b, "ready"));
  std::vector<std::string> peers;
  for (int i = 0; i < 450; ++i) peers.push_back("peer" + std::to_string(i));
  bob->keys().RefreshPeerKeys(peers);
  ASSERT_TRUE(service->core().waitUntil(
      [&](const auto&) { return directory().requests("bob", "get_batch") == 3; }));
  std::vector<size_t> sizes;
  for (const auto& r : service->core().snapshot()) {
    if (r.user != "bob") continue;
    for (const auto& f : r.frames) {
      if (f.type != frame::FrameKeys) continue;
      auto j = nlohmann::json::parse(f.payload);
      if (j["op"] == "get_batch") sizes.push_back(j["have"].size());
    }
  }
  EXPECT_EQ(sizes, (std::vector<size_t>{200, 200, 50}));
  // None of them has a record: nothing is stored.
  ASSERT_TRUE(b.answers.waitFor([](const frame::KeysResponse& r) { return r.Gone.size() == 50; }));
  EXPECT_FALSE(bob->keys().deviceKeys()->directory().peerState("peer0"));
}

TEST_F(KeysIntegration, OlderRecordAfterANewerOneIsRefusedAsARollback) {
  auto alice1 = device("tok-a1", "alice", "session-a1", a1);
  ASSERT_TRUE(reached(a1, "ready"));
  auto alice2 = device("tok-a2", "alice", "session-a2", a2);
  ASSERT_TRUE(reached(a2, "needs_link"));
  // Bob's start at connect asks again for whatever is pending when it runs:
  // the refreshes below wait for it, or it could take the rollback's request
  // away and drop the older record it brings.
  auto bob = device("tok-b", "bob", "session-b", b);
  ASSERT_TRUE(reached(b, "ready"));
  bob->keys().RefreshPeerKeys({"alice"});
  ASSERT_TRUE(heard(b, "alice", "known"));

  // The directory loses alice's record; her first device publishes version 2,
  // which reaches her other device as a push.
  directory().forget("alice");
  alice1->keys().RefreshOwnKeys();
  ASSERT_TRUE(a2.answers.waitFor(
      [](const frame::KeysResponse& r) { return r.ReqID.empty() && r.Records.size() == 1; }));
  EXPECT_EQ(nlohmann::json::parse(directory().record("alice")).get<e2ee::Record>().Version, 2u);
  EXPECT_EQ(alice2->keys().E2EEState(), "needs_link");

  bob->keys().RefreshPeerKeys({"alice"});
  ASSERT_TRUE(heard(b, "alice", "updated"));
  directory().answerOlderOnce("alice");
  bob->keys().RefreshPeerKeys({"alice"});
  ASSERT_TRUE(heard(b, "alice", "rollback"));
  EXPECT_EQ(bob->keys().deviceKeys()->directory().peerState("alice")->Seen.Version, 2u);
}

TEST_F(KeysIntegration, UnansweredOwnAskIsAskedAgainOnTheClientsClock) {
  directory().holdAnswers("alice", true);
  const auto t0 = clock.now();
  auto alice1 = device("tok-a1", "alice", "session-a1", a1);
  auto gets = [&](size_t n) {
    return service->core().waitUntil(
        [&](const auto&) { return directory().requests("alice", "get") >= n; });
  };
  ASSERT_TRUE(gets(1));
  // Watch passes every 10 s: asked again at 10 s, then 30 s after that. The
  // client's heartbeat sleeps until the same deadlines, so a sleeper there
  // does not show that the pass ran: a pass may still be running when the
  // clock moves on, and must not put off a due ask by a period.
  const std::pair<int, size_t> passes[] = {{10, 2}, {20, 2}, {30, 2}, {40, 3}};
  for (const auto& [at, want] : passes) {
    SCOPED_TRACE(at);
    ASSERT_TRUE(clock.waitForSleeperUntil(t0 + std::chrono::seconds(at)));
    clock.advance(t0 + std::chrono::seconds(at) - clock.now());
    ASSERT_TRUE(gets(want));
    ASSERT_TRUE(clock.waitForSleeperUntil(t0 + std::chrono::seconds(at + 10)));
    EXPECT_EQ(directory().requests("alice", "get"), want);
  }
  directory().holdAnswers("alice", false);
  alice1->keys().RefreshOwnKeys();
  ASSERT_TRUE(reached(a1, "ready"));
}

TEST_F(KeysIntegration, ReplacingTheKeyManagerStopsTheOldOne) {
  auto alice1 = device("tok-a1", "alice", "session-a1", a1);
  ASSERT_TRUE(reached(a1, "ready"));
  auto old = alice1->keys().deviceKeys();
  ASSERT_TRUE(alice1->keys().EnableE2EESession("alice", "session-a1", stores.back()).ok());
  EXPECT_NE(alice1->keys().deviceKeys(), old);
  EXPECT_EQ(alice1->keys().E2EEState(), "starting");
  // The old manager acts no more: a refresh through it sends nothing.
  const size_t before = directory().requests("alice", "get_batch");
  old->directory().refreshPeers({"bob"});
  alice1->keys().RefreshOwnKeys();
  ASSERT_TRUE(reached(a1, "ready"));
  EXPECT_EQ(directory().requests("alice", "get_batch"), before);
}

}  // namespace
}  // namespace kandro::client
