// Asking for records, the retry and watch timers, and the own and peer record
// checks, against a recording sender on a manual clock.
#include "sdk/client/keys/keys_fixture_for_test.h"

namespace kandro::client {
namespace {

using namespace std::chrono_literals;
using keystest::answer;
using keystest::KeysHarness;
using keystest::TestAccount;
using keystest::testDevice;

using AskingTest = KeysHarness;

std::vector<std::string> users(size_t n) {
  std::vector<std::string> out;
  for (size_t i = 0; i < n; ++i) out.push_back(fmt::format("user{:03}", i));
  return out;
}

TEST_F(AskingTest, StartWithNothingOutstandingAsksOnlyTheOwnRecord) {
  auto km = make();
  EXPECT_TRUE(sender->sent().empty());  // made, not started: nothing goes out
  km->start();
  ASSERT_TRUE(sender->waitSent(1));
  const auto sent = sender->sent();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Op, "get");
  EXPECT_TRUE(sent[0].Username.empty());
}

TEST_F(AskingTest, PeersGoOutInBatchesAndAFailedBatchIsRetriedAlone) {
  auto km = make();
  const auto t0 = clock.now();
  sender->failCall(2);
  km->directory().refreshPeers(users(450));
  ASSERT_TRUE(sender->waitSent(2));
  auto sent = sender->sent();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0].Have.size(), 200u);
  EXPECT_EQ(sent[1].Have.size(), 50u);
  EXPECT_EQ(sent[0].Have.begin()->first, "user000");
  EXPECT_EQ(sent[1].Have.begin()->first, "user400");
  EXPECT_EQ(km->directory().outstanding("peers"), 2u);  // first and third at once

  // 10 s later the failed batch goes again (the same pass of the watch asks
  // the two unanswered batches again too).
  advanceTo(t0 + 10s);
  ASSERT_TRUE(sender->waitSent(5));
  sent = sender->sent();
  const auto retried = std::count_if(sent.begin() + 2, sent.end(), [](const auto& r) {
    return r.Have.size() == 200 && r.Have.begin()->first == "user200";
  });
  EXPECT_EQ(retried, 1);
}

TEST_F(AskingTest, BatchesCarryTheHeldVersionAndSendADoubleNameOnce) {
  auto km = make();
  TestAccount bob("bob", 21);
  km->directory().refreshPeers({"bob"});
  km->handle(answer(sender->last().ReqID, {bob.record(2, 5)}));
  km->directory().refreshPeers({"bob", "carol", "bob"});
  const auto req = sender->last();
  ASSERT_EQ(req.Have.size(), 2u);
  EXPECT_EQ(req.Have.at("bob"), (frame::KeyVersion{2, 5}));
  EXPECT_EQ(req.Have.at("carol"), (frame::KeyVersion{0, 0}));
}

TEST_F(AskingTest, UnansweredOwnAskIsAskedAgainAfter10Then30ThenEvery60Seconds) {
  auto km = make();
  const auto t0 = clock.now();
  km->start();
  ASSERT_TRUE(sender->waitSent(1));
  // Watch passes every 10 s; a pass re-asks what is old enough for its try:
  // the asks go again at 10 s, 40 s (30 s later), 100 s and 160 s.
  const std::set<int> reasks = {10, 40, 100, 160};
  size_t total = 1;
  for (int at = 10; at <= 160; at += 10) {
    SCOPED_TRACE(at);
    advanceTo(t0 + std::chrono::seconds(at));
    if (reasks.count(at) != 0) ++total;
    ASSERT_TRUE(sender->waitSent(total));
    // The pass is over once the timer thread sleeps until the next one.
    ASSERT_TRUE(clock.waitForSleeperUntil(t0 + std::chrono::seconds(at + 10)));
    EXPECT_EQ(sender->sent().size(), total);
  }
  for (const auto& req : sender->sent()) EXPECT_EQ(req.Op, "get");
  EXPECT_EQ(km->directory().outstanding("own"), 1u);
}

TEST_F(AskingTest, UnansweredPublicationIsFollowedByAnOwnAsk) {
  auto km = make();
  const auto t0 = clock.now();
  km->start();
  km->handle(answer(sender->last().ReqID, {}, {"alice"}));
  ASSERT_EQ(sender->last().Op, "put");
  advanceTo(t0 + 10s);
  ASSERT_TRUE(sender->waitSent(3));
  EXPECT_EQ(sender->last().Op, "get");
}

TEST_F(AskingTest, RetryTimerAfterStopDoesNothing) {
  auto km = make();
  sender->failCall(1);
  km->start();
  km->stop();
  clock.advance(120s);
  EXPECT_TRUE(sender->sent().empty());
}

TEST_F(AskingTest, AStartForgetsOutstandingAsksAndAsksTheirPeersOnce) {
  auto km = make();
  km->directory().refreshPeers({"carol", "bob"});
  km->directory().refreshPeers({"bob"});
  const std::string oldID = sender->last().ReqID;
  km->start();
  auto sent = sender->sent();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[2].Op, "get");
  EXPECT_EQ(sent[3].Have.size(), 2u);  // bob once, carol once
  EXPECT_EQ(km->directory().outstanding("peers"), 1u);
  // An answer to a request forgotten by the start is ignored.
  TestAccount bob("bob", 21);
  km->handle(answer(oldID, {bob.record(1, 1)}));
  EXPECT_FALSE(km->directory().peerState("bob"));
}

TEST_F(AskingTest, APeerAnsweredWithErrorsIsAskedOnceEveryFiveSeconds) {
  // The send path seals every held message again after each answer, as the
  // client's flush does; a message to a peer without keys is held again.
  std::shared_ptr<DeviceKeyManager> km;
  wire = [&km](KeysWiring& w) {
    w.onDecidable = [&km] {
      auto taken = km->directSends().takeWaiting();
      for (auto& t : taken) (void)km->e2eeSeal(t.header, t.body);
      (void)km->directSends().settleFlushed(taken);
      km->directSends().endFlush();
    };
  };
  km = ready();
  const size_t start = sender->sent().size();
  frame::MessageHeader h;
  h.MessageID = "m1";
  h.SenderID = "alice";
  h.TargetID = "frank";
  const std::string body = "hi";
  ASSERT_TRUE(km->e2eeSeal(h, {reinterpret_cast<const uint8_t*>(body.data()), body.size()})->held);
  ASSERT_EQ(sender->sent().size(), start + 1);

  // Ten minutes of the client's clock in which the directory answers every
  // ask for frank with an error: one ask per retry step, however often the
  // held message is sealed again.
  const auto t0 = clock.now();
  size_t answered = start;
  for (int step = 0; step <= 120; ++step) {
    SCOPED_TRACE(step);
    if (step > 0) {
      advanceTo(t0 + std::chrono::seconds(5 * step));
      ASSERT_TRUE(sender->waitSent(answered + 1));
    }
    const auto sent = sender->sent();
    ASSERT_EQ(sent.size(), answered + 1);
    EXPECT_EQ(sent.back().Op, "get_batch");
    auto err = answer(sent.back().ReqID);
    err.Op = "error";
    err.Error = "unavailable";
    km->handle(err);
    answered = sent.size();
    // Nothing else asked at once, and the message is still held.
    EXPECT_EQ(sender->sent().size(), answered);
    EXPECT_EQ(km->directSends().waitingIDs(), std::vector<std::string>{"m1"});
  }
  EXPECT_EQ(answered - start, 121u);
}

using RecordsTest = KeysHarness;

TEST_F(RecordsTest, FirstDeviceMintsTheAccountKeyAndBecomesReady) {
  auto km = make();
  km->start();
  km->handle(answer(sender->last().ReqID, {}, {"alice"}));
  const auto put = sender->last();
  ASSERT_EQ(put.Op, "put");
  EXPECT_TRUE(put.Password.empty());
  EXPECT_FALSE(nlohmann::json::parse(*encodeKeysRequest(put)).contains("password"));
  auto rec = nlohmann::json::parse(put.Record.text).get<e2ee::Record>();
  EXPECT_EQ(rec.Epoch, 1u);
  EXPECT_EQ(rec.Version, 1u);
  ASSERT_EQ(rec.Devices.size(), 1u);
  EXPECT_EQ(rec.Devices[0].ID, km->directory().deviceId());
  EXPECT_TRUE(rec.Verify("alice").ok());
  EXPECT_TRUE(km->directory().holdsAccountKey());
  EXPECT_FALSE(decodeIdentity(store->text("alice/identity"))->AccountSeed.empty());

  km->handle(answer(put.ReqID, {put.Record.text}));
  EXPECT_EQ(km->directory().state(), kStateReady);
  EXPECT_EQ(events.created, 1);
  EXPECT_EQ(events.states, std::vector<std::string>{"ready"});
  EXPECT_EQ(decodeIdentity(store->text("alice/identity"))->Seen.Version, 1u);
}

TEST_F(RecordsTest, OwnRecordCases) {
  TestAccount other("alice", 33);
  struct Case {
    const char* name;
    bool holdsKey;       // the device is ready at epoch 1 first
    std::string record;  // the own record answered (signed by `other`)
    std::string wantState;
    bool wantPublish;
    bool wantKeyHeld;
  };
  const Case cases[] = {
      {"other key, no key held: needs_link", false, other.record(1, 1), "needs_link", false, false},
      {"other key, same epoch as accepted: ignored", true, other.record(1, 9), "ready", false,
       true},
      {"other key, higher epoch: key given up", true, other.record(2, 1), "needs_link", false,
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store = std::make_shared<MemoryKeyStore>();
    sender = std::make_shared<keystest::RecordingSender>();
    auto km = c.holdsKey ? ready() : make();
    const size_t before = sender->sent().size();
    km->start();
    km->handle(answer(sender->last().ReqID, {c.record}));
    EXPECT_EQ(km->directory().state(), c.wantState);
    EXPECT_EQ(sender->sent().size() > before + 1, c.wantPublish);
    EXPECT_EQ(km->directory().holdsAccountKey(), c.wantKeyHeld);
  }
}

TEST_F(RecordsTest, OwnRecordWithoutThisDeviceIsExtendedAndCappedAtFivePerStart) {
  auto km = ready();
  auto own = *km->directory().ownRecord();
  for (int i = 0; i < 6; ++i) {
    // An own record that misses this device asks for a publication.
    e2ee::Record without = own;
    without.Version = own.Version + 1 + static_cast<uint64_t>(i) * 2;
    without.Devices = {testDevice(static_cast<uint8_t>(50 + i))};
    // Signed by the account key this device holds, taken from its store.
    auto seed = decodeIdentity(store->text("alice/identity"))->AccountSeed;
    ASSERT_TRUE(without.Sign(*e2ee::SigningKeyFromSeed(seed)).ok());
    const size_t before = sender->sent().size();
    km->handle(answer("", {nlohmann::json(without).dump()}));
    const size_t published = sender->sent().size() - before;
    // One publication was spent reaching "ready".
    EXPECT_EQ(published, i < 4 ? 1u : 0u) << "publication " << i + 2;
    if (published == 1) {
      auto put = nlohmann::json::parse(sender->last().Record.text).get<e2ee::Record>();
      EXPECT_EQ(put.Version, without.Version + 1);
      EXPECT_EQ(put.Devices.size(), 2u);
    }
  }
  // A record that lists 32 other devices leaves no room for this one.
  std::vector<e2ee::Device> full;
  for (uint8_t i = 1; i <= 32; ++i) full.push_back(testDevice(i));
  e2ee::Record crowded = own;
  crowded.Version = 100;
  crowded.Devices = full;
  ASSERT_TRUE(crowded
                  .Sign(*e2ee::SigningKeyFromSeed(
                      decodeIdentity(store->text("alice/identity"))->AccountSeed))
                  .ok());
  km->start();  // a start allows five again
  size_t before = sender->sent().size();
  km->handle(answer(sender->last().ReqID, {nlohmann::json(crowded).dump()}));
  EXPECT_EQ(sender->sent().size(), before);
  EXPECT_EQ(km->directory().state(), kStateReady);

  km->start();
  before = sender->sent().size();
  km->handle(answer(sender->last().ReqID, {}, {"alice"}));
  EXPECT_EQ(sender->sent().size(), before + 1);
  EXPECT_EQ(sender->last().Op, "put");
}

TEST_F(RecordsTest, MinimumEpochAboveTheAcceptedOneKeepsTheDroppedSeed) {
  auto km = ready();
  const auto oldSeed = decodeIdentity(store->text("alice/identity"))->AccountSeed;
  km->start();
  auto gone = answer(sender->last().ReqID, {}, {"alice"});
  gone.MinEpoch = 4;
  km->handle(gone);
  auto rec = nlohmann::json::parse(sender->last().Record.text).get<e2ee::Record>();
  EXPECT_EQ(rec.Epoch, 4u);
  EXPECT_EQ(rec.Version, 1u);
  const auto id = *decodeIdentity(store->text("alice/identity"));
  EXPECT_NE(id.AccountSeed, oldSeed);
  EXPECT_FALSE(id.hasSeen());
  const auto kept = nlohmann::json::parse(store->text("alice/dropped_accounts"));
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0]["account_seed"].get<e2ee::Bytes>(), oldSeed);
  EXPECT_EQ(kept[0]["epoch"], 1);
  // Giving the key up is no error of an operation of the user's.
  EXPECT_TRUE(events.errors.empty());
}

TEST_F(RecordsTest, AccountKeyIsNotGivenUpWhenItsCopyCannotBeKept) {
  auto km = ready();
  TestAccount other("alice", 33);
  km->start();
  store->failSaves(errors::make("disk full"));
  km->handle(answer(sender->last().ReqID, {other.record(3, 1)}));
  EXPECT_TRUE(km->directory().holdsAccountKey());
  EXPECT_EQ(km->directory().state(), kStateReady);
}

TEST_F(RecordsTest, PeerRecordCases) {
  TestAccount bob("bob", 21), bobNew("bob", 22);
  struct Case {
    const char* name;
    std::string first;   // accepted first ("" none)
    std::string second;  // then answered
    std::vector<std::string> events;
    int records;         // onPeerRecord calls in all
    uint32_t keptEpoch;  // the stored state's epoch afterwards
    bool keptVerified;   // a verified mark set after the first survives
  };
  const Case cases[] = {
      {"first record: stored, no event", "", bob.record(1, 1), {}, 1, 1, false},
      {"equal record: nothing", bob.record(1, 1), bob.record(1, 1), {}, 1, 1, true},
      {"newer version: updated", bob.record(1, 1), bob.record(1, 2), {"updated"}, 2, 1, true},
      {"higher epoch, other key: changed",
       bob.record(1, 1),
       bobNew.record(2, 1),
       {"changed"},
       2,
       2,
       false},
      {"lower epoch: rollback", bob.record(3, 1), bob.record(2, 7), {"rollback"}, 1, 3, true},
      {"same epoch, other key: rollback",
       bob.record(1, 1),
       bobNew.record(1, 2),
       {"rollback"},
       1,
       1,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    store = std::make_shared<MemoryKeyStore>();
    events.peers.clear();
    events.peerRecords.clear();
    auto km = make();
    if (!c.first.empty()) {
      km->directory().refreshPeers({"bob"});
      km->handle(answer(sender->last().ReqID, {c.first}));
      // The user verified bob's current key.
      auto p = *decodePeer(store->text("alice/peer.bob"));
      p.Verified = p.Seen.AccountKey;
      store->put("alice/peer.bob", encodePeer(p));
      km = make();  // reload from the store
    }
    km->directory().refreshPeers({"bob"});
    km->handle(answer(sender->last().ReqID, {c.second}));
    auto evs = events.peerEvents("bob");
    std::erase(evs, "known");  // each manager's first answer
    EXPECT_EQ(evs, c.events);
    EXPECT_EQ(events.peerRecords.size(), static_cast<size_t>(c.records));
    auto p = decodePeer(store->text("alice/peer.bob"));
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p->Seen.Epoch, c.keptEpoch);
    EXPECT_EQ(!p->Verified.empty(), c.keptVerified);
  }
}

TEST_F(RecordsTest, UnaskedUnsignedAndForgedPeerRecordsAreIgnored) {
  TestAccount bob("bob", 21), carol("carol", 23);
  auto km = make();
  km->directory().refreshPeers({"bob"});
  std::string forged = bob.record(1, 1);
  forged.replace(forged.find("\"version\":1"), 11, "\"version\":2");
  km->handle(answer(sender->last().ReqID, {carol.record(1, 1), forged, "{\"v\":1}"}));
  EXPECT_TRUE(store->text("alice/peer.bob").empty());
  EXPECT_TRUE(store->text("alice/peer.carol").empty());
  EXPECT_TRUE(events.peerRecords.empty());
}

TEST_F(RecordsTest, RestoredVerifiedKeyIsUsedOnlyWhenItMatchesAndIsConsumedEitherWay) {
  TestAccount bob("bob", 21), carol("carol", 23), other("x", 40);
  make();
  auto id = *decodeIdentity(store->text("alice/identity"));
  id.Restored["bob"] = bob.key.Public();
  id.Restored["carol"] = other.key.Public();
  store->put("alice/identity", encodeIdentity(id));
  auto km = make();
  km->directory().refreshPeers({"bob", "carol"});
  km->handle(answer(sender->last().ReqID, {bob.record(1, 1), carol.record(1, 1)}));
  EXPECT_EQ(decodePeer(store->text("alice/peer.bob"))->Verified, bob.key.Public());
  EXPECT_TRUE(decodePeer(store->text("alice/peer.carol"))->Verified.empty());
  EXPECT_TRUE(decodeIdentity(store->text("alice/identity"))->Restored.empty());
}

}  // namespace
}  // namespace kandro::client
