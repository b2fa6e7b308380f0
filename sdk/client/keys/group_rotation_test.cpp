// Membership tracking and new epochs in the key manager: the service's
// membership events (fresh, stale, replayed), log streams, own removals, the
// maker order after a removal, when an epoch is needed, making one, and the
// epochs a joiner gets.
#include <gtest/gtest.h>

#include "pkg/e2ee/epoch_key.h"
#include "sdk/client/keys/keys_groups_fixture_for_test.h"

namespace kandro::client {
namespace {

using keystest::KeysGroups;
using std::chrono::seconds;

frame::MessageHeader event(const std::string& kind, uint64_t seq, bool replayed = false) {
  frame::MessageHeader h;
  h.MessageID = "ev-" + std::to_string(seq);
  h.Sequence = seq;
  h.Timestamp = 1000 + static_cast<int64_t>(seq);
  h.SenderID = "alice";
  h.TargetID = "g-1";
  h.Kind = kind;
  h.Retransmit = replayed;
  return h;
}

std::string roles(DeviceKeyManager& km) {
  auto [ids, known] = km.membership().memberList("g-1");
  std::sort(ids.begin(), ids.end());
  std::string out = known ? "known:" : "unknown:";
  for (const auto& id : ids) out += " " + id + "=" + km.membership().groupMember("g-1", id)->Role;
  return out;
}

TEST_F(KeysGroups, MembershipEventsFollowTheLog) {
  struct Step {
    const char* name;
    frame::MessageHeader header;
    const char* body;
    bool removal;
    const char* after;
    uint64_t leftSeq;
  };
  const Step steps[] = {
      {"created: the creator named as member stays a member", event("group_created", 1),
       R"({"members":["alice","bob","carol"]})", false,
       "known: alice=member bob=member carol=member", 0},
      {"created again later", event("group_created", 2), R"({"members":["bob","carol"]})", false,
       "known: alice=owner bob=member carol=member", 0},
      {"owner to an unlisted user: no owner left", event("owner_changed", 3), R"({"owner":"zed"})",
       false, "known: alice=admin bob=member carol=member", 0},
      {"role of listed and unlisted users", event("role_changed", 4),
       R"({"members":["carol","dave"],"role":"admin"})", false,
       "known: alice=admin bob=member carol=admin", 0},
      {"added: the listed keep their role", event("member_added", 5),
       R"({"members":["dave","carol"]})", false,
       "known: alice=admin bob=member carol=admin dave=member", 0},
      {"same sequence again: stale", event("member_removed", 5), R"({"members":["dave"]})", false,
       "known: alice=admin bob=member carol=admin dave=member", 0},
      {"removed", event("member_removed", 6), R"({"members":["dave"]})", true,
       "known: alice=admin bob=member carol=admin", 6},
      {"not JSON", event("member_added", 7), "{", false,
       "known: alice=admin bob=member carol=admin", 6},
      {"another kind", event("text", 8), R"({"members":["eve"]})", false,
       "known: alice=admin bob=member carol=admin", 6},
      {"replayed removal before leftAt", event("member_removed", 4, true), R"({"members":["bob"]})",
       false, "known: alice=admin bob=member carol=admin", 6},
      {"replayed removal after: list untouched, no longer known", event("member_removed", 9, true),
       R"({"members":["bob"]})", true, "unknown: alice=admin bob=member carol=admin", 9},
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(bob->membership().applyGroupEvent(s.header, bytes(s.body)), s.removal);
    EXPECT_EQ(roles(*bob), s.after);
    EXPECT_EQ(bob->membership().leftAt("g-1").Seq, s.leftSeq);
  }
  EXPECT_EQ(bob->membership().latestPos("g-1").Seq, 9u);
}

TEST_F(KeysGroups, LogStreamsAndOwnRemovals) {
  bob->membership().removedBySelf("g-1", {}, 3);  // leftAt (0, 3) before the stream is known
  bob->membership().noteGroupStream("g-1", 100);
  EXPECT_EQ(bob->membership().latestPos("g-1").SC, 100);
  EXPECT_EQ(bob->membership().leftAt("g-1").SC, 100);
  bob->membership().noteGroupStream("g-1", 90);  // older: nothing changes
  EXPECT_EQ(bob->membership().latestPos("g-1").SC, 100);
  bob->membership().setGroupMembers("g-1", {{"alice", "owner", 1}, {"bob", "member", 1}},
                                    clock.now());
  bob->membership().noteGroupStream(
      "g-1", 200);  // a new stream: the sequence restarts, the list is unknown
  EXPECT_EQ(bob->membership().latestPos("g-1").SC, 200);
  EXPECT_EQ(bob->membership().latestPos("g-1").Seq, 0u);
  EXPECT_FALSE(bob->membership().memberList("g-1").second);

  // An own removal with a lower sequence keeps the followed one; leftAt
  // moves only forwards.
  EXPECT_FALSE(bob->membership().applyGroupEvent(event("member_added", 10),
                                                 bytes(R"({"members":["carol"]})")));
  const e2ee::LogPos at = bob->membership().removedBySelf("g-1", {"carol"}, 7);
  EXPECT_EQ(at.SC, 200);
  EXPECT_EQ(at.Seq, 7u);
  EXPECT_EQ(bob->membership().latestPos("g-1").Seq, 10u);
  EXPECT_EQ(bob->membership().leftAt("g-1").Seq, 7u);
  EXPECT_FALSE(bob->membership().groupMember("g-1", "carol"));
  bob->membership().removedBySelf("g-1", {}, 5);
  EXPECT_EQ(bob->membership().leftAt("g-1").Seq, 7u);
}

TEST_F(KeysGroups, MakerOrderAfterARemoval) {
  auto carol = ready("carol");
  // Join times do not outrank roles; equal rank and time go by user id, byte-wise.
  const std::vector<frame::GroupMemberInfo> list = {{"alice", "owner", 30},
                                                    {"bob", "admin", 20},
                                                    {"carol", "member", 10},
                                                    {"Carl", "member", 10}};
  struct Case {
    std::shared_ptr<DeviceKeyManager> km;
    std::string actor;
    std::vector<std::string> removed;
    concurrency::Duration want;
  };
  const Case cases[] = {
      {alice, "alice", {"dave"}, seconds(5)},  {bob, "alice", {"dave"}, seconds(8)},
      {carol, "alice", {"dave"}, seconds(14)},  // behind "Carl"
      {alice, "dave", {"dave"}, seconds(0)},    // dave left by himself
      {carol, "dave", {"dave"}, seconds(9)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.km->directory().user() + " after " + c.actor);
    c.km->membership().setGroupMembers("g-1", list, clock.now());
    EXPECT_EQ(c.km->membership().makerDelay("g-1", c.actor, c.removed), c.want);
  }
  EXPECT_LT(alice->membership().makerDelay("g-unknown", "alice", {"dave"}),
            concurrency::Duration::zero());
}

TEST_F(KeysGroups, NewEpochsAfterARemoval) {
  auto made = alice->groupEpochs().keyring().createGroupKeys("g-1");
  ASSERT_TRUE(made.ok());
  EXPECT_FALSE(alice->groupEpochs().rotation().needsEpoch("g-1"));  // no membership record yet
  alice->membership().setGroupMembers("g-1", {{"alice", "owner", 1}, {"bob", "member", 1}},
                                      clock.now());
  EXPECT_FALSE(alice->groupEpochs().rotation().needsEpoch("g-1"));
  const e2ee::LogPos at = alice->membership().removedBySelf("g-1", {"bob"}, 4);
  EXPECT_TRUE(alice->groupEpochs().rotation().needsEpoch("g-1"));

  // A store that fails leaves the old epoch current.
  store->failSaves(errors::sentinel("disk full"));
  EXPECT_FALSE(alice->groupEpochs().rotation().newEpoch("g-1", at).ok());
  EXPECT_EQ(alice->groupEpochs().keyring().groupKeysOf("g-1")->current()->KeyID,
            made->current()->KeyID);
  EXPECT_TRUE(alice->groupEpochs().rotation().needsEpoch("g-1"));
  store->failSaves(Error());

  auto first = alice->groupEpochs().rotation().newEpoch("g-1", at);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first->card, made->Card);
  EXPECT_EQ(first->epoch.Gen, 1u);
  EXPECT_EQ(first->epoch.Pos.Seq, 4u);
  EXPECT_EQ(alice->groupEpochs().keyring().groupKeysOf("g-1")->current()->KeyID,
            first->epoch.KeyID);
  EXPECT_FALSE(alice->groupEpochs().rotation().needsEpoch("g-1"));

  // Never placed before the current epoch.
  auto second = alice->groupEpochs().rotation().newEpoch("g-1", e2ee::LogPos{0, 2});
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second->epoch.Pos.Seq, 4u);
  EXPECT_EQ(second->epoch.Gen, 2u);
  EXPECT_EQ(alice->groupEpochs().keyring().groupKeysOf("g-1")->current()->KeyID,
            second->epoch.KeyID);
  EXPECT_TRUE(
      errors::is(alice->groupEpochs().rotation().newEpoch("g-none", at).error(), ErrNoGroupEpoch));
}

TEST_F(KeysGroups, GroupSendsWaitForTheNewEpochInOrder) {
  ASSERT_TRUE(alice->groupEpochs().keyring().createGroupKeys("g-1").ok());
  alice->membership().setGroupMembers("g-1", {{"alice", "owner", 1}, {"bob", "member", 1}},
                                      clock.now());
  EXPECT_FALSE(*alice->holdGroupSend(header("alice", "g-1", "m-0"), bytes("x")));
  const e2ee::LogPos at = alice->membership().removedBySelf("g-1", {"bob"}, 4);
  for (int i = 1; i <= 256; ++i) {
    auto held = alice->holdGroupSend(header("alice", "g-1", "m-" + std::to_string(i)), bytes("x"));
    ASSERT_TRUE(held.ok() && *held) << i;
  }
  auto full = alice->holdGroupSend(header("alice", "g-1", "m-257"), bytes("x"));
  EXPECT_TRUE(errors::is(full.error(), ErrTooManyHeldForKeys));
  EXPECT_TRUE(alice->groupSends().takeGroupSends("g-1").empty());  // the epoch is still due
  EXPECT_EQ(alice->groupSends().groupsWithHeldSends(), std::vector<std::string>{"g-1"});

  ASSERT_TRUE(alice->groupEpochs().rotation().newEpoch("g-1", at).ok());
  auto taken = alice->groupSends().takeGroupSends("g-1");
  ASSERT_EQ(taken.size(), 256u);
  for (size_t i = 0; i < taken.size(); ++i) {
    EXPECT_EQ(taken[i].header.MessageID, "m-" + std::to_string(i + 1));
  }
  EXPECT_TRUE(alice->groupSends().groupsWithHeldSends().empty());
  EXPECT_FALSE(*alice->holdGroupSend(header("alice", "g-1", "m-258"), bytes("x")));
}

TEST_F(KeysGroups, AnOldEpochIsDueForTheFirstMakerFirst) {
  auto made = alice->groupEpochs().keyring().createGroupKeys("g-1");
  ASSERT_TRUE(made.ok());
  shareKeys("bob", "g-1", *made);
  for (const auto& km : {alice, bob}) {
    km->membership().setGroupMembers("g-1", {{"alice", "owner", 1}, {"bob", "member", 1}},
                                     clock.now());
  }
  clock.advance(std::chrono::hours(24 * 7) + std::chrono::milliseconds(1));
  EXPECT_TRUE(alice->groupEpochs().rotation().ageDue("g-1"));
  EXPECT_FALSE(bob->groupEpochs().rotation().ageDue("g-1"));  // its record is not loaded yet
  ASSERT_TRUE(bob->groupEpochs().keyring().groupKeysOf("g-1"));
  EXPECT_FALSE(bob->groupEpochs().rotation().ageDue("g-1"));  // its turn comes 3 s later
  clock.advance(seconds(3));
  EXPECT_TRUE(bob->groupEpochs().rotation().ageDue("g-1"));
  EXPECT_FALSE(alice->groupEpochs().rotation().ageDue("g-none"));
}

TEST_F(KeysGroups, AJoinerGetsTheCurrentEpochThenAtMost4095Earlier) {
  GroupKeys keys;
  keys.Card = e2ee::Bytes(std::vector<uint8_t>(32, 7));
  std::vector<e2ee::EpochKey> epochs;
  for (uint64_t i = 0; i < 5000; ++i) epochs.push_back(*e2ee::NewEpochKey(e2ee::LogPos{0, i}));
  keys.add(epochs, 1);
  shareKeys("alice", "g-1", keys);
  auto joiner = alice->groupEpochs().rotation().keysForJoiner("g-1");
  ASSERT_TRUE(joiner);
  EXPECT_EQ(joiner->card, keys.Card);
  ASSERT_EQ(joiner->epochs.size(), 4096u);
  EXPECT_EQ(joiner->epochs[0].KeyID, epochs[4999].KeyID);
  EXPECT_EQ(joiner->epochs[1].KeyID, epochs[4998].KeyID);
  EXPECT_EQ(joiner->epochs.back().KeyID, epochs[5000 - 4096].KeyID);
  EXPECT_FALSE(alice->groupEpochs().rotation().keysForJoiner("g-none"));
}

}  // namespace
}  // namespace kandro::client
