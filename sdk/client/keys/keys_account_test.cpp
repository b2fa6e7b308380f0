// Key reset, kept devices, leaving and forgetting a peer on key managers of
// their own, over a manual clock and in-memory stores.
#include <gtest/gtest.h>

#include "sdk/client/keys/keys_linking_fixture_for_test.h"

namespace kandro::client {
namespace {

using keystest::answer;
using keystest::putsOf;
using keystest::testDevice;

class AccountChanges : public keystest::Linking {
 protected:
  e2ee::Record lastPut() {
    auto put = sender->last();
    EXPECT_EQ(put.Op, "put");
    return *e2ee::fromJsonText<e2ee::Record>(put.Record.text);
  }
  static std::vector<e2ee::Bytes> idsOf(const std::vector<e2ee::Device>& devices) {
    std::vector<e2ee::Bytes> out;
    for (const auto& d : devices) out.push_back(d.ID);
    return out;
  }
};

TEST_F(AccountChanges, ResetPublishesANewKeyForThisDeviceAlone) {
  // Only a device that needs linking and knows the own record resets.
  EXPECT_EQ(a1->account().resetKeys("pw").message(), ErrNoAccountKey.message());
  auto unstarted = DeviceKeyManager::create("alice", "s9", std::make_shared<MemoryKeyStore>(),
                                            sender, clock, nullptr, {});
  ASSERT_TRUE(unstarted.ok());
  EXPECT_EQ((*unstarted)->account().resetKeys("pw").message(), ErrNoAccountKey.message());
  EXPECT_EQ(putsOf(*sender), 1u);  // the first publication only

  auto a2 = newDevice("s2");
  const e2ee::Record before = *a1->directory().ownRecord();
  auto reset = [&] {
    Status s = a2->km->account().resetKeys("the password");
    EXPECT_TRUE(s.ok()) << s.message();
    return a2->sender->last();
  };
  const auto put = reset();
  EXPECT_EQ(put.Op, "put");
  EXPECT_EQ(put.Password, "the password");
  auto rec = e2ee::fromJsonText<e2ee::Record>(put.Record.text);
  ASSERT_TRUE(rec.ok());
  EXPECT_TRUE(rec->Verify("alice").ok());
  EXPECT_EQ(rec->Epoch, before.Epoch + 1);
  EXPECT_EQ(rec->Version, 1u);
  ASSERT_EQ(rec->Devices.size(), 1u);
  EXPECT_EQ(rec->Devices[0].ID, a2->km->directory().deviceId());
  EXPECT_NE(rec->AccountKey, before.AccountKey);

  // Answers that do not carry the new key change nothing; only an error
  // answer reaches the app.
  frame::KeysResponse refused;
  refused.Op = "error";
  refused.Error = "unauthorized";
  refused.RetryAfter = 7;
  struct Case {
    const char* name;
    std::function<frame::KeysResponse(const frame::KeysRequest&)> answerTo;
    size_t errors;
  };
  const Case cases[] = {
      {"two records",
       [](const frame::KeysRequest& p) {
         return answer(p.ReqID, {p.Record.text, p.Record.text});
       },
       0},
      {"the old record",
       [&](const frame::KeysRequest& p) {
         return answer(p.ReqID, {nlohmann::json(before).dump()});
       },
       0},
      {"an error",
       [&](const frame::KeysRequest& p) {
         frame::KeysResponse r = refused;
         r.ReqID = p.ReqID;
         return r;
       },
       1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto p = reset();
    a2->km->handle(c.answerTo(p));
    EXPECT_EQ(a2->km->directory().state(), kStateNeedsLink);
    EXPECT_FALSE(a2->km->directory().holdsAccountKey());
    std::lock_guard lk(a2->events.mu);
    ASSERT_EQ(a2->events.errors.size(), c.errors);
    if (c.errors != 0) {
      EXPECT_EQ(a2->events.errors[0], (std::pair<std::string, int64_t>{"unauthorized", 7}));
    }
  }

  // A reset that cannot be sent is not pending.
  a2->sender->failCall(1);
  EXPECT_EQ(a2->km->account().resetKeys("the password").message(),
            keystest::ErrQueueFull.message());

  const auto good = reset();
  a2->km->handle(answer(good.ReqID, {good.Record.text}));
  EXPECT_EQ(a2->km->directory().state(), kStateReady);
  EXPECT_TRUE(a2->km->directory().holdsAccountKey());
  EXPECT_EQ(a2->km->directory().ownRecord()->AccountKey,
            e2ee::fromJsonText<e2ee::Record>(good.Record.text)->AccountKey);
  EXPECT_FALSE(decodeIdentity(a2->store->text("alice/identity"))->AccountSeed.empty());
}

TEST_F(AccountChanges, KeepingDevices) {
  const e2ee::Device me = a1->directory().ownRecord()->Devices[0];
  const e2ee::Device d2 = testDevice(2), d3 = testDevice(3);
  struct Case {
    const char* name;
    std::vector<e2ee::Bytes> keep;
    size_t removed;
    std::vector<e2ee::Bytes> published;
  };
  const Case cases[] = {
      {"nothing named", {}, 2, {me.ID}},
      {"every other device", {d3.ID, d2.ID}, 0, {}},
      {"one and an unknown id", {testDevice(9).ID, d3.ID}, 1, {me.ID, d3.ID}},
      {"only this device", {me.ID}, 2, {me.ID}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pushOwn(*a1, {me, d2, d3});
    const size_t puts = putsOf(*sender);
    auto removed = a1->account().keepDevices(c.keep);
    ASSERT_TRUE(removed.ok());
    EXPECT_EQ(*removed, c.removed);
    if (c.removed == 0) {
      EXPECT_EQ(putsOf(*sender), puts);
      continue;
    }
    ASSERT_EQ(putsOf(*sender), puts + 1);
    const auto rec = lastPut();
    EXPECT_EQ(idsOf(rec.Devices), c.published);
    EXPECT_EQ(rec.Epoch, a1->directory().ownRecord()->Epoch);
    EXPECT_EQ(rec.Version, a1->directory().ownRecord()->Version + 1);
  }
  auto a2 = newDevice("s2");
  EXPECT_EQ(a2->km->account().keepDevices({}).error().message(), ErrNoAccountKey.message());
}

TEST_F(AccountChanges, LeavingAndForgettingAPeer) {
  const e2ee::Device me = a1->directory().ownRecord()->Devices[0];
  const size_t puts = putsOf(*sender);
  EXPECT_FALSE(a1->account().leave());  // the account's only device
  EXPECT_EQ(putsOf(*sender), puts);

  pushOwn(*a1, {testDevice(2), me});
  ASSERT_TRUE(a1->account().leave());
  const auto put = sender->last();
  EXPECT_EQ(idsOf(lastPut().Devices), std::vector<e2ee::Bytes>{testDevice(2).ID});
  // The accepted record is not extended by this device again.
  a1->handle(answer(put.ReqID, {put.Record.text}));
  EXPECT_EQ(a1->directory().ownRecord()->Devices.size(), 1u);
  EXPECT_EQ(putsOf(*sender), puts + 1);
  EXPECT_FALSE(a1->account().leave());

  // Forgetting stores an empty entry; the peer is looked up afresh.
  const keystest::TestAccount carol{"carol", 31};
  auto askCarol = [&] {
    a1->directory().refreshPeers({"carol"});
    a1->handle(answer(sender->last().ReqID, {carol.record(1, 1)}));
  };
  askCarol();
  ASSERT_TRUE(a1->directory().peerState("carol"));
  const size_t saves = store->saves();
  a1->account().forgetPeer("nobody");
  EXPECT_EQ(store->saves(), saves + 1);
  EXPECT_EQ(store->text("alice/peer.nobody"), "");
  EXPECT_TRUE(a1->directory().peerState("carol"));
  a1->account().forgetPeer("carol");
  EXPECT_FALSE(a1->directory().peerState("carol"));
  askCarol();
  EXPECT_EQ(events.peerEvents("carol"), (std::vector<std::string>{"known", "known"}));
}

}  // namespace
}  // namespace kandro::client
