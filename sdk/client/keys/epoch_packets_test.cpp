// Epoch packets between key managers: sealed to every member device but this
// one, held until the group's members are known, taken only from members,
// the card key only from an owner or admin; a new group's keys staged before
// the group exists; one member-list read at a time.
#include <gtest/gtest.h>

#include <thread>

#include "sdk/client/keys/keys_groups_fixture_for_test.h"

namespace kandro::client {
namespace {

using keystest::KeysGroups;

frame::GroupMemberInfo member(const std::string& user, const std::string& role) {
  return frame::GroupMemberInfo{user, role, 1};
}

class KeysGroupEpochs : public KeysGroups {
 protected:
  void SetUp() override {
    giveRecord(*alice, "bob", publishedRecord("bob"));
    giveRecord(*bob, "alice", publishedRecord("alice"));
    giveRecord(*carol, "bob", publishedRecord("bob"));
    giveRecord(*bob, "carol", publishedRecord("carol"));
  }
  // The one packet `from` seals to bob for `group`.
  std::vector<uint8_t> packetToBob(DeviceKeyManager& from, const std::string& group,
                                   const GroupKeys& keys) {
    auto sealed =
        from.groupEpochs().packets().sealEpochTo(group, "create", keys.Card, keys.Epochs, {"bob"});
    EXPECT_TRUE(sealed.ok());
    if (!sealed.ok() || sealed->packets["bob"].size() != 1) return {};
    return bytes(sealed->packets["bob"][0]);
  }
  static frame::MessageHeader epochHeader(const std::string& from) {
    frame::MessageHeader h;
    h.MessageID = "e-" + from;
    h.SenderID = from;
    h.TargetID = "bob";
    h.Kind = "e2e_epoch";
    return h;
  }
  GroupKeys stagedFor(DeviceKeyManager& km, const std::string& group) {
    auto staged = km.groupEpochs().keyring().stageGroupKeys();
    EXPECT_TRUE(staged.ok());
    EXPECT_TRUE(km.groupEpochs().keyring().adoptStagedGroup(*staged, group).ok());
    return staged->keys;
  }

  std::shared_ptr<DeviceKeyManager> carol = ready("carol");
};

TEST_F(KeysGroupEpochs, APacketWaitsForTheMemberListAndIsTakenOnlyFromMembers) {
  const GroupKeys keys = stagedFor(*alice, "g-1");
  // alice's own entry stays empty (she has no other device); dave has no
  // record and is listed as missing.
  auto sealed = alice->groupEpochs().packets().sealEpochTo("g-1", "create", keys.Card, keys.Epochs,
                                                           {"bob", "alice", "dave"});
  ASSERT_TRUE(sealed.ok());
  EXPECT_EQ(sealed->packets.size(), 1u);
  ASSERT_EQ(sealed->packets["bob"].size(), 1u);
  EXPECT_EQ(sealed->missing, std::vector<std::string>{"dave"});

  // Members unknown: held, nothing stored.
  const auto packet = bytes(sealed->packets["bob"][0]);
  auto first = bob->groupEpochs().packets().takeEpoch(epochHeader("alice"), packet);
  EXPECT_EQ(first.group, "g-1");
  EXPECT_TRUE(first.held);
  EXPECT_FALSE(bob->groupEpochs().keyring().groupKeysOf("g-1"));

  // The list arrives: the held packet is taken.
  bob->membership().setGroupMembers("g-1", {member("alice", "owner"), member("bob", "member")},
                                    clock.now());
  auto held = bob->groupEpochs().keyring().groupKeysOf("g-1");
  ASSERT_TRUE(held);
  EXPECT_EQ(held->Card, keys.Card);
  EXPECT_EQ(held->current()->KeyID, keys.current()->KeyID);
  EXPECT_EQ(bob->groupEpochs().keyring().encryptedGroup("g-1"), true);

  // Nothing new: not changed, nothing written.
  const size_t saves = store->saves();
  auto again = bob->groupEpochs().packets().takeEpoch(epochHeader("alice"), packet);
  EXPECT_FALSE(again.changed);
  EXPECT_FALSE(again.held);
  EXPECT_EQ(store->saves(), saves);

  // carol is not a member: her packet is refused.
  const GroupKeys other = stagedFor(*carol, "g-9");
  auto refused = bob->groupEpochs().packets().takeEpoch(epochHeader("carol"),
                                                        packetToBob(*carol, "g-1", other));
  EXPECT_FALSE(refused.changed);
  EXPECT_FALSE(refused.held);
  EXPECT_EQ(bob->groupEpochs().keyring().groupKeysOf("g-1")->Epochs.size(), 1u);

  // Garbage is ignored without a group.
  auto garbage = bob->groupEpochs().packets().takeEpoch(epochHeader("alice"), bytes("{not json"));
  EXPECT_TRUE(garbage.group.empty());
  EXPECT_FALSE(garbage.held);
}

TEST_F(KeysGroupEpochs, AnotherCardKeyIsTakenOnlyFromAnOwnerOrAdmin) {
  struct Case {
    const char* role;
    bool cardReplaced;
  };
  for (const Case& c : {Case{"member", false}, Case{"admin", true}, Case{"owner", true}}) {
    SCOPED_TRACE(c.role);
    const std::string group = std::string("g-") + c.role;
    const GroupKeys keys = stagedFor(*alice, group);
    bob->membership().setGroupMembers(group, {member("alice", "owner"), member("carol", c.role)},
                                      clock.now());
    ASSERT_TRUE(bob->groupEpochs()
                    .packets()
                    .takeEpoch(epochHeader("alice"), packetToBob(*alice, group, keys))
                    .changed);

    // carol's packet: a new epoch under another card key.
    const GroupKeys carols = stagedFor(*carol, "g-other");
    auto taken = bob->groupEpochs().packets().takeEpoch(epochHeader("carol"),
                                                        packetToBob(*carol, group, carols));
    EXPECT_TRUE(taken.changed);
    auto held = bob->groupEpochs().keyring().groupKeysOf(group);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->Epochs.size(), 2u);
    EXPECT_EQ(held->Card, c.cardReplaced ? carols.Card : keys.Card);
  }
}

// A link revoked while an epoch of alice's is under way (a join made
// before the revocation, sealed after it; a later attempt for a member whose
// record came late): what she seals after the revocation carries the new
// card key, so bob never takes the revoked link's key back from her.
TEST_F(KeysGroupEpochs, WhatIsSealedAfterARevocationCarriesTheNewCardKey) {
  const GroupKeys keys = stagedFor(*alice, "g-1");
  bob->membership().setGroupMembers("g-1", {member("alice", "owner"), member("bob", "member")},
                                    clock.now());
  ASSERT_TRUE(bob->groupEpochs()
                  .packets()
                  .takeEpoch(epochHeader("alice"), packetToBob(*alice, "g-1", keys))
                  .changed);

  auto made = alice->groupEpochs().rotation().newEpoch("g-1", e2ee::LogPos{0, 7});
  ASSERT_TRUE(made.ok());
  auto replaced = alice->groupEpochs().rotation().replaceCard("g-1");
  ASSERT_TRUE(replaced.ok());
  ASSERT_EQ(replaced->oldCard, keys.Card);
  auto seal = [&](const char* reason, const e2ee::Bytes& card,
                  const std::vector<e2ee::EpochKey>& epochs) {
    auto sealed = alice->groupEpochs().packets().sealEpochTo("g-1", reason, card, epochs, {"bob"});
    EXPECT_TRUE(sealed.ok());
    return sealed.ok() && sealed->packets["bob"].size() == 1 ? bytes(sealed->packets["bob"][0])
                                                             : std::vector<uint8_t>{};
  };
  const auto cardPacket = seal("card", replaced->newCard, {replaced->epoch});
  const auto joinPacket = seal("join", made->card, {made->epoch});
  const auto laterAttempt = seal("create", keys.Card, keys.Epochs);

  ASSERT_TRUE(bob->groupEpochs().packets().takeEpoch(epochHeader("alice"), cardPacket).changed);
  EXPECT_EQ(bob->groupEpochs().keyring().groupKeysOf("g-1")->Card, replaced->newCard);
  EXPECT_FALSE(bob->groupEpochs().packets().takeEpoch(epochHeader("alice"), joinPacket).changed);
  EXPECT_FALSE(bob->groupEpochs().packets().takeEpoch(epochHeader("alice"), laterAttempt).changed);
  auto held = bob->groupEpochs().keyring().groupKeysOf("g-1");
  ASSERT_TRUE(held);
  EXPECT_EQ(held->Card, replaced->newCard);
  EXPECT_EQ(held->current()->KeyID, made->epoch.KeyID);
}

// carol, an admin who has not heard of alice's revocation yet, makes an
// epoch under the old card key: its epoch is taken, but neither bob (who
// took the new card key from alice) nor alice (who made it) goes back to
// the revoked link's key.
TEST_F(KeysGroupEpochs, AnEarlierCardKeyIsNeverTakenBack) {
  giveRecord(*alice, "carol", publishedRecord("carol"));
  giveRecord(*carol, "alice", publishedRecord("alice"));
  const GroupKeys keys = stagedFor(*alice, "g-1");
  const std::vector<frame::GroupMemberInfo> list = {
      member("alice", "owner"), member("bob", "member"), member("carol", "admin")};
  bob->membership().setGroupMembers("g-1", list, clock.now());
  alice->membership().setGroupMembers("g-1", list, clock.now());
  ASSERT_TRUE(bob->groupEpochs()
                  .packets()
                  .takeEpoch(epochHeader("alice"), packetToBob(*alice, "g-1", keys))
                  .changed);

  ASSERT_TRUE(carol->groupEpochs().rotation().joinedByLink("g-1", keys.Card).ok());
  auto carols = carol->groupEpochs().rotation().newEpoch("g-1", e2ee::LogPos{0, 5});
  ASSERT_TRUE(carols.ok());
  auto stale = carol->groupEpochs().packets().sealEpochTo("g-1", "join", carols->card,
                                                          {carols->epoch}, {"bob", "alice"});
  ASSERT_TRUE(stale.ok());

  auto replaced = alice->groupEpochs().rotation().replaceCard("g-1");
  ASSERT_TRUE(replaced.ok());
  auto revoked = alice->groupEpochs().packets().sealEpochTo("g-1", "card", replaced->newCard,
                                                            {replaced->epoch}, {"bob"});
  ASSERT_TRUE(revoked.ok());
  ASSERT_TRUE(bob->groupEpochs()
                  .packets()
                  .takeEpoch(epochHeader("alice"), bytes(revoked->packets["bob"][0]))
                  .changed);

  for (auto* to : {bob.get(), alice.get()}) {
    const std::string name = to == bob.get() ? "bob" : "alice";
    SCOPED_TRACE(name);
    ASSERT_EQ(stale->packets[name].size(), 1u);
    frame::MessageHeader h = epochHeader("carol");
    h.TargetID = name;
    EXPECT_TRUE(to->groupEpochs().packets().takeEpoch(h, bytes(stale->packets[name][0])).changed);
    auto held = to->groupEpochs().keyring().groupKeysOf("g-1");
    ASSERT_TRUE(held);
    EXPECT_EQ(held->Card, replaced->newCard);
    EXPECT_EQ(held->current()->KeyID, carols->epoch.KeyID);
  }
}

// Held epoch packets are taken again in the order they came, and that order
// decides the card key when two owners' or admins' packets carry different
// ones: the later one replaces the earlier (which is retired), never the other
// way round. Both roads that release held packets keep it: the member list
// arriving, and the sender's record arriving.
TEST_F(KeysGroupEpochs, HeldPacketsAreTakenInTheOrderTheyCame) {
  struct Case {
    const char* name;
    bool byRecord;  // held for the sender's record; else for the member list
    bool laterFirst;
  };
  for (const Case& c :
       {Case{"list, in order", false, false}, Case{"list, reversed", false, true},
        Case{"record, in order", true, false}, Case{"record, reversed", true, true}}) {
    SCOPED_TRACE(c.name);
    const std::string group =
        std::string("g-order-") + (c.byRecord ? "r" : "l") + (c.laterFirst ? "2" : "1");
    const std::string from = c.byRecord ? (c.laterFirst ? "erin" : "fred") : "alice";
    std::shared_ptr<DeviceKeyManager> maker = c.byRecord ? ready(from) : alice;
    if (c.byRecord) {
      giveRecord(*maker, "bob", publishedRecord("bob"));
      bob->membership().setGroupMembers(group, {member(from, "owner"), member("bob", "member")},
                                        clock.now());
    }
    const GroupKeys keys = stagedFor(*maker, group);
    const auto first = packetToBob(*maker, group, keys);
    auto replaced = maker->groupEpochs().rotation().replaceCard(group);
    ASSERT_TRUE(replaced.ok());
    const auto second = packetToBob(*maker, group, keys);
    const auto& [early, late] = c.laterFirst ? std::tie(second, first) : std::tie(first, second);
    const e2ee::Bytes& lastCard = c.laterFirst ? keys.Card : replaced->newCard;

    frame::MessageHeader h = epochHeader(from);
    EXPECT_TRUE(bob->groupEpochs().packets().takeEpoch(h, early).held);
    h.MessageID += "-2";
    EXPECT_TRUE(bob->groupEpochs().packets().takeEpoch(h, late).held);
    EXPECT_FALSE(bob->groupEpochs().keyring().groupKeysOf(group));

    if (c.byRecord) {
      giveRecord(*bob, from, publishedRecord(from));
    } else {
      bob->membership().setGroupMembers(group, {member(from, "owner"), member("bob", "member")},
                                        clock.now());
    }
    auto held = bob->groupEpochs().keyring().groupKeysOf(group);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->Card, lastCard);
  }
}

// A packet taken while its member list arrives on another thread: the two
// roads meet at the group epochs' lock (the list's retake takes it before it
// takes the held packets out), so the packet is taken either at once or again
// with the list, never left held; the sanitizer tree checks the lock order.
TEST_F(KeysGroupEpochs, APacketHeldWhileItsListArrivesIsNeverLeftBehind) {
  for (int round = 0; round < 40; ++round) {
    const std::string group = "g-race-" + std::to_string(round);
    const GroupKeys keys = stagedFor(*alice, group);
    const auto packet = packetToBob(*alice, group, keys);
    std::thread list([&] {
      bob->membership().setGroupMembers(group, {member("alice", "owner"), member("bob", "member")},
                                        clock.now());
    });
    bob->groupEpochs().packets().takeEpoch(epochHeader("alice"), packet);
    list.join();
    auto held = bob->groupEpochs().keyring().groupKeysOf(group);
    ASSERT_TRUE(held) << group;
    EXPECT_EQ(held->Card, keys.Card);
  }
}

TEST_F(KeysGroupEpochs, StagedKeysAreStoredBeforeTheGroupAndMovedToIt) {
  auto staged = alice->groupEpochs().keyring().stageGroupKeys();
  ASSERT_TRUE(staged.ok());
  EXPECT_EQ(store->text(storeKey("alice", staged->name)), encodeGroupKeys(staged->keys));
  EXPECT_TRUE(alice->groupEpochs().keyring().groupsWithKeys().empty());
  ASSERT_TRUE(alice->groupEpochs().keyring().adoptStagedGroup(*staged, "g-5").ok());
  EXPECT_EQ(alice->groupEpochs().keyring().groupKeysOf("g-5")->Card, staged->keys.Card);
  EXPECT_EQ(alice->groupEpochs().keyring().groupsWithKeys(), std::vector<std::string>{"g-5"});
  EXPECT_EQ(store->text(storeKey("alice", staged->name)), "");

  // A store that cannot keep them: nothing staged.
  store->failSaves(errors::sentinel("disk full"));
  EXPECT_FALSE(alice->groupEpochs().keyring().stageGroupKeys().ok());
}

TEST_F(KeysGroupEpochs, OneMemberListReadAtATime) {
  auto [reads, fetched] = bob->membership().startFetch("g-1");
  EXPECT_TRUE(reads);
  auto [second, same] = bob->membership().startFetch("g-1");
  EXPECT_FALSE(second);
  EXPECT_TRUE(same == fetched);
  EXPECT_FALSE(fetched.released());

  // A failed read releases every waiter; the list stays unknown.
  bob->membership().fetchFailed("g-1");
  EXPECT_TRUE(fetched.released());
  EXPECT_FALSE(bob->membership().memberList("g-1").second);

  // The next read uses a new signal; its list makes the group known.
  auto [again, next] = bob->membership().startFetch("g-1");
  EXPECT_TRUE(again);
  EXPECT_FALSE(next == fetched);
  bob->membership().setGroupMembers("g-1", {member("alice", "owner"), member("bob", "member")},
                                    clock.now());
  EXPECT_TRUE(next.released());
  auto [ids, known] = bob->membership().memberList("g-1");
  EXPECT_TRUE(known);
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"alice", "bob"}));
  EXPECT_EQ(bob->membership().groupMember("g-1", "alice")->Role, "owner");
}

}  // namespace
}  // namespace kandro::client
