// Missing group epochs between key managers: the wants of messages sealed
// under epochs a device lacks (one request 10 s after the first message, none
// again within a minute, at most 512 wants, a want gone once its epoch is
// stored), and the answers to members' requests (only to a known member's
// listed device, sealed to that device alone, each key once a second).
#include <gtest/gtest.h>

#include <condition_variable>

#include <nlohmann/json.hpp>

#include "pkg/e2ee/epoch_packet.h"
#include "pkg/e2ee/json_text.h"
#include "sdk/client/keys/keys_groups_fixture_for_test.h"

namespace kandro::client {
namespace {

using keystest::KeysGroups;
using std::chrono::seconds;

class EpochWants : public KeysGroups {
 protected:
  // A ready manager whose wants are recorded instead of sent.
  std::shared_ptr<DeviceKeyManager> asking(const std::string& user) {
    wire = [this](KeysWiring& w) {
      w.askEpoch = [this](const EpochWant& want) {
        std::lock_guard lk(mu);
        asks.push_back(want);
        cv.notify_all();
      };
    };
    auto km = ready(user);
    wire = nullptr;
    return km;
  }
  bool waitAsks(size_t n) {
    std::unique_lock lk(mu);
    return cv.wait_for(lk, seconds(10), [&] { return asks.size() >= n; });
  }
  std::vector<EpochWant> asked() {
    std::lock_guard lk(mu);
    return asks;
  }
  // A message of alice's to `group`, sealed under her current epoch.
  std::pair<frame::MessageHeader, std::vector<uint8_t>> fromAlice(const std::string& group,
                                                                  const std::string& id) {
    auto h = header("alice", group, id);
    auto sealed = alice->groupEpochs().sealing().sealGroup(h, bytes("text " + id));
    EXPECT_TRUE(sealed.ok()) << sealed.error().message();
    return {h, sealed.ok() ? *sealed : std::vector<uint8_t>{}};
  }
  bool heldAt(DeviceKeyManager& km, const std::string& group, const std::string& id) {
    auto [h, body] = fromAlice(group, id);
    return km.groupEpochs().sealing().openGroup(h, body).held;
  }

  std::mutex mu;
  std::condition_variable cv;
  std::vector<EpochWant> asks;  // guarded by mu
  std::shared_ptr<DeviceKeyManager> dave = asking("dave");
};

TEST_F(EpochWants, AskedOnce10sAfterTheFirstMessageAndAgainOnlyAfterAMinute) {
  giveRecord(*dave, "alice", publishedRecord("alice"));
  auto keys = alice->groupEpochs().keyring().createGroupKeys("g");
  ASSERT_TRUE(keys.ok());
  const auto t0 = clock.now();
  for (const char* id : {"m1", "m2", "m3"}) EXPECT_TRUE(heldAt(*dave, "g", id)) << id;
  EXPECT_EQ(dave->groupEpochs().wants().wantedEpochs("g"),
            std::vector<std::string>{keys->current()->KeyID.String()});

  advanceTo(t0 + seconds(10));
  ASSERT_TRUE(waitAsks(1));
  const EpochWant first = asked()[0];
  EXPECT_EQ(first.group, "g");
  EXPECT_EQ(first.sender, "alice");
  EXPECT_EQ(first.keyID, keys->current()->KeyID);
  EXPECT_EQ(first.asked, t0 + seconds(10));

  // Unanswered: messages within a minute of the request start no timer; the
  // first one after it asks again 10 s later.
  clock.advance(seconds(50));
  EXPECT_TRUE(heldAt(*dave, "g", "m4"));
  clock.advance(seconds(11));
  EXPECT_TRUE(heldAt(*dave, "g", "m5"));
  advanceTo(t0 + seconds(81));
  ASSERT_TRUE(waitAsks(2));
  const auto all = asked();
  ASSERT_EQ(all.size(), 2u) << "one request per round";
  EXPECT_EQ(all[1].asked, t0 + seconds(81));
  EXPECT_EQ(all[1].keyID, first.keyID);
}

TEST_F(EpochWants, AWantEndsWhenItsEpochIsStoredAndAtMost512AreKept) {
  giveRecord(*dave, "alice", publishedRecord("alice"));
  giveRecord(*alice, "dave", publishedRecord("dave"));
  auto keys = alice->groupEpochs().keyring().createGroupKeys("g");
  ASSERT_TRUE(keys.ok());
  const auto t0 = clock.now();
  auto [h, body] = fromAlice("g", "early");
  ASSERT_TRUE(dave->groupEpochs().sealing().openGroup(h, body).held);

  // The epoch comes in a packet before the timer fires.
  auto sealed =
      alice->groupEpochs().packets().sealEpochTo("g", "create", keys->Card, keys->Epochs, {"dave"});
  ASSERT_TRUE(sealed.ok());
  ASSERT_EQ(sealed->packets["dave"].size(), 1u);
  dave->membership().setGroupMembers("g", {{"alice", "owner", 1}, {"dave", "member", 1}},
                                     clock.now());
  frame::MessageHeader packetHeader = header("alice", "dave", "e-1");
  packetHeader.Kind = "e2e_epoch";
  ASSERT_TRUE(dave->groupEpochs()
                  .packets()
                  .takeEpoch(packetHeader, bytes(sealed->packets["dave"][0]))
                  .changed);
  EXPECT_TRUE(dave->groupEpochs().wants().wantedEpochs("g").empty());
  auto opened = dave->groupEpochs().sealing().openGroup(h, body);
  ASSERT_TRUE(opened.err.ok()) << opened.err.message();
  EXPECT_EQ(opened.plain, bytes("text early"));

  // 513 groups whose epochs dave lacks: the last one is not wanted.
  size_t wanted = 0;
  for (int i = 0; i <= 512; ++i) {
    const std::string group = "w-" + std::to_string(i);
    ASSERT_TRUE(alice->groupEpochs().keyring().createGroupKeys(group).ok());
    ASSERT_TRUE(heldAt(*dave, group, "m"));
    wanted += dave->groupEpochs().wants().wantedEpochs(group).size();
  }
  EXPECT_EQ(wanted, 512u);
  EXPECT_TRUE(dave->groupEpochs().wants().wantedEpochs("w-512").empty());

  advanceTo(t0 + seconds(10));
  ASSERT_TRUE(waitAsks(512));
  for (const auto& want : asked()) {
    EXPECT_NE(want.group, "g");
    EXPECT_NE(want.group, "w-512");
  }
}

TEST_F(EpochWants, AWantWhoseEpochTheStoreHoldsWhenItsTimerFiresIsNotAsked) {
  giveRecord(*dave, "alice", publishedRecord("alice"));
  auto found = alice->groupEpochs().keyring().createGroupKeys("found");
  auto missing = alice->groupEpochs().keyring().createGroupKeys("missing");
  ASSERT_TRUE(found.ok() && missing.ok());
  const auto t0 = clock.now();
  ASSERT_TRUE(heldAt(*dave, "found", "m1"));
  ASSERT_TRUE(heldAt(*dave, "missing", "m2"));

  // The record of "found" reaches dave's store without being taken here (no
  // record was read when the message came, so none is cached): the timer
  // reads it and ends the want.
  shareKeys("dave", "found", *found);
  advanceTo(t0 + seconds(10));
  // The timers run in the order they were set: once "missing" is asked,
  // "found"'s has run.
  ASSERT_TRUE(waitAsks(1));
  const auto all = asked();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].group, "missing");
  EXPECT_TRUE(dave->groupEpochs().wants().wantedEpochs("found").empty());
  EXPECT_EQ(dave->groupEpochs().wants().wantedEpochs("missing"),
            std::vector<std::string>{missing->current()->KeyID.String()});
}

class EpochAnswers : public EpochWants {
 protected:
  void SetUp() override {
    for (auto* km : {alice.get(), bob.get()}) {
      for (const char* user : {"alice", "bob", "carol"}) {
        if (user != km->directory().user()) giveRecord(*km, user, publishedRecord(user));
      }
      // bob came in with the group's creation.
      event(*km, "g", "group_created", 1, {"bob"});
      km->membership().setGroupMembers("g", {{"alice", "owner", 1}, {"bob", "member", 1}},
                                       clock.now());
    }
    auto made = alice->groupEpochs().keyring().createGroupKeys("g");
    ASSERT_TRUE(made.ok());
    e1 = made->current()->KeyID;
    auto next = alice->groupEpochs().rotation().newEpoch("g", e2ee::LogPos{0, 5});
    ASSERT_TRUE(next.ok());
    e2 = next->epoch.KeyID;
    auto unlisted = alice->groupEpochs().keyring().createGroupKeys("g-unlisted");
    ASSERT_TRUE(unlisted.ok());
    eOther = unlisted->current()->KeyID;
  }
  // One of the service's membership events, made by alice.
  static void event(DeviceKeyManager& km, const std::string& group, const std::string& kind,
                    uint64_t seq, const std::vector<std::string>& members, bool replayed = false) {
    frame::MessageHeader h = header("alice", group, "ev-" + std::to_string(seq));
    h.Kind = kind;
    h.Sequence = seq;
    h.Retransmit = replayed;
    (void)km.membership().applyGroupEvent(h, bytes(nlohmann::json{{"members", members}}.dump()));
  }
  // The number of epochs in a packet's one entry: the sealed plaintext is
  // 34 + 60 bytes per key, behind the 1665-byte KEM part and before the tag.
  static size_t keysIn(const e2ee::SealedEntries::mapped_type& entry) {
    return (entry.size() - 1665 - 16 - e2ee::kEpochPlainHead) / e2ee::kEpochPlainPerKey;
  }

  std::shared_ptr<DeviceKeyManager> carol = ready("carol");
  e2ee::Bytes e1, e2;
  e2ee::Bytes eOther;  // of a group bob is not known to be in
};

TEST_F(EpochAnswers, OnlyAKnownMembersListedDeviceGetsTheWantedEpochs) {
  const e2ee::Bytes bobDevice = bob->directory().deviceId();
  const e2ee::Bytes unknown(std::vector<uint8_t>(8, 0x5a));
  struct Case {
    const char* name;
    bool soon;  // within a second of the case before
    std::string from;
    std::string group;
    e2ee::Bytes device;
    std::vector<e2ee::Bytes> want;
    std::vector<e2ee::Bytes> answered;  // first key, then the count matters
  };
  const Case cases[] = {
      {"a member's device", false, "bob", "g", bobDevice, {e1}, {e1}},
      {"the same key within a second", true, "bob", "g", bobDevice, {e1, e2}, {e2}},
      {"a key listed twice", false, "bob", "g", bobDevice, {e2, e2}, {e2}},
      {"both, a second later", false, "bob", "g", bobDevice, {e1, e2}, {e1, e2}},
      {"a key not held", false, "bob", "g", bobDevice, {unknown}, {}},
      {"another group's key, asked as this group's", false, "bob", "g", bobDevice, {eOther}, {}},
      {"a non-member", false, "carol", "g", carol->directory().deviceId(), {e1}, {}},
      {"a group without a known list", false, "bob", "g-unlisted", bobDevice, {e1}, {}},
      {"a device not in the record", false, "bob", "g", unknown, {e1}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.soon) clock.advance(seconds(1));
    const size_t asksBefore = sender->sent().size();
    auto answer = alice->groupEpochs().packets().epochAnswer(
        c.from, e2ee::EpochRequest{1, c.group, c.device, c.want});
    EXPECT_EQ(answer.noDevice, c.device == unknown);
    const auto& packets = answer.packets;
    if (c.answered.empty()) {
      EXPECT_TRUE(packets.empty());
      continue;
    }
    ASSERT_EQ(packets.size(), 1u);
    auto packet = e2ee::fromJsonText<e2ee::EpochPacket>(packets[0]);
    ASSERT_TRUE(packet.ok());
    EXPECT_EQ(packet->Why, "ask");
    EXPECT_EQ(packet->KeyID, c.answered[0]);
    // Sealed for the asking device alone.
    ASSERT_EQ(packet->To.size(), 1u);
    EXPECT_EQ(packet->To.begin()->first, "bob/" + bobDevice.String());
    EXPECT_EQ(keysIn(packet->To.begin()->second), c.answered.size());
    EXPECT_EQ(sender->sent().size(), asksBefore);
  }
  // The unknown device made alice ask for bob's record again.
  EXPECT_EQ(sender->last().Have.count("bob"), 1u);

  // bob's device opens an answer and holds both epochs.
  clock.advance(seconds(1));
  auto packets = alice->groupEpochs()
                     .packets()
                     .epochAnswer("bob", e2ee::EpochRequest{1, "g", bobDevice, {e1, e2}})
                     .packets;
  ASSERT_EQ(packets.size(), 1u);
  frame::MessageHeader h = header("alice", "bob", "answer");
  h.Kind = "e2e_epoch";
  ASSERT_TRUE(bob->groupEpochs().packets().takeEpoch(h, bytes(packets[0])).changed);
  auto held = bob->groupEpochs().keyring().groupKeysOf("g");
  ASSERT_TRUE(held);
  EXPECT_EQ(held->Epochs.size(), 2u);
  EXPECT_EQ(held->current()->KeyID, e2);
  EXPECT_EQ(held->Card, alice->groupEpochs().keyring().groupKeysOf("g")->Card);
}

}  // namespace
}  // namespace kandro::client

namespace kandro::client {
namespace {

// What carol, who came into "g" after its first epoch, is answered as she
// goes out and in again: only the epochs that began since she last came in.
TEST_F(EpochAnswers, AnotherUserGetsOnlyTheEpochsSinceItLastCameIn) {
  giveRecord(*alice, "carol", publishedRecord("carol"));
  const e2ee::Bytes cDevice = carol->directory().deviceId();
  auto asked = [&](const e2ee::Bytes& id) {
    clock.advance(seconds(1));
    return alice->groupEpochs().packets().epochAnswer("carol",
                                                      e2ee::EpochRequest{1, "g", cDevice, {id}});
  };
  // e1 began at 0 and e2 at 5; carol comes in at 4.
  event(*alice, "g", "member_added", 4, {"carol"});
  EXPECT_TRUE(asked(e1).packets.empty());
  EXPECT_EQ(asked(e2).packets.size(), 1u);

  // Out at 6 (a new epoch e3 there), in again at 8 (e4): e3 is her time out.
  event(*alice, "g", "member_removed", 6, {"carol"});
  auto e3 = alice->groupEpochs().rotation().newEpoch("g", e2ee::LogPos{0, 6});
  ASSERT_TRUE(e3.ok());
  EXPECT_TRUE(asked(e2).packets.empty()) << "a non-member";
  event(*alice, "g", "member_added", 8, {"carol"});
  auto e4 = alice->groupEpochs().rotation().newEpoch("g", e2ee::LogPos{0, 8});
  ASSERT_TRUE(e4.ok());
  for (const auto& id : {e1, e2, e3->epoch.KeyID}) {
    auto answer = asked(id);
    EXPECT_TRUE(answer.packets.empty());
    EXPECT_FALSE(answer.noEntry);
  }
  EXPECT_EQ(asked(e4->epoch.KeyID).packets.size(), 1u);

  // A removal read back from the log after her last entry seen: the later
  // entry was missed, so nothing is answered until it is known.
  event(*alice, "g", "role_changed", 12, {"bob"});
  event(*alice, "g", "member_removed", 9, {"carol"}, true);
  auto unsure = asked(e4->epoch.KeyID);
  EXPECT_TRUE(unsure.packets.empty());
  EXPECT_TRUE(unsure.noEntry);
  event(*alice, "g", "member_added", 10, {"carol"}, true);
  EXPECT_TRUE(asked(e4->epoch.KeyID).packets.empty()) << "e4 began before 10";
  EXPECT_FALSE(asked(e4->epoch.KeyID).noEntry);

  // bob, with the group from its creation, still gets every epoch.
  clock.advance(seconds(1));
  EXPECT_EQ(alice->groupEpochs()
                .packets()
                .epochAnswer("bob", e2ee::EpochRequest{1, "g", bob->directory().deviceId(), {e1}})
                .packets.size(),
            1u);
}

// The creator's add of the members it made the group with may be read before
// the creation itself (the two on either side of a page of the log): they
// hold the group from its first epoch once the creation is seen, and until
// then nothing is answered from an add at the oldest message read.
TEST_F(EpochAnswers, TheMembersAGroupWasMadeWithHoldItFromItsFirstEpoch) {
  auto made = alice->groupEpochs().keyring().createGroupKeys("g2");
  ASSERT_TRUE(made.ok());
  const e2ee::Bytes first = made->current()->KeyID;
  event(*alice, "g2", "member_added", 2, {"bob"}, true);
  alice->membership().setGroupMembers("g2", {{"alice", "owner", 1}, {"bob", "member", 1}},
                                      clock.now());
  EXPECT_FALSE(alice->membership().entryKnown("g2", "bob", 2));
  EXPECT_TRUE(alice->membership().entryKnown("g2", "bob", 1));
  clock.advance(seconds(1));
  EXPECT_TRUE(
      alice->groupEpochs()
          .packets()
          .epochAnswer("bob", e2ee::EpochRequest{1, "g2", bob->directory().deviceId(), {first}})
          .packets.empty());
  event(*alice, "g2", "group_created", 1, {}, true);
  EXPECT_TRUE(alice->membership().entryKnown("g2", "bob", 2));
  clock.advance(seconds(1));
  EXPECT_EQ(
      alice->groupEpochs()
          .packets()
          .epochAnswer("bob", e2ee::EpochRequest{1, "g2", bob->directory().deviceId(), {first}})
          .packets.size(),
      1u);
}

}  // namespace
}  // namespace kandro::client
