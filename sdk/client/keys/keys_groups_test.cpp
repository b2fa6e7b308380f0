// The key manager's encrypted groups: stored group keys and their index, and
// group messages sealed by one member device and opened by another (held for
// a missing record or epoch, refused when moved, unsigned or too far ahead).
#include <gtest/gtest.h>

#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/group_keys.h"
#include "sdk/client/keys/group_clear.h"
#include "sdk/client/keys/keys_groups_fixture_for_test.h"

namespace kandro::client {
namespace {

using keystest::answer;
using keystest::KeysGroups;
using keystest::TestAccount;

TEST_F(KeysGroups, NewGroupKeysAreStoredAndIndexedOnce) {
  auto made = alice->groupEpochs().keyring().createGroupKeys("g2");
  ASSERT_TRUE(made.ok());
  EXPECT_EQ(made->Card.size(), 32u);
  ASSERT_EQ(made->Epochs.size(), 1u);
  EXPECT_EQ(made->Epochs[0].Pos.SC, 0);
  EXPECT_EQ(made->Epochs[0].Pos.Seq, 0u);
  EXPECT_EQ(made->Epochs[0].Gen, 0u);
  EXPECT_EQ(made->Seen.count(made->Epochs[0].KeyID.String()), 1u);
  ASSERT_TRUE(alice->groupEpochs().keyring().createGroupKeys("g1").ok());
  ASSERT_TRUE(alice->groupEpochs().keyring().createGroupKeys("g10").ok());
  EXPECT_EQ(store->text("alice/egroups"), R"(["g1","g10","g2"])");
  const size_t saves = store->saves();
  ASSERT_TRUE(alice->groupEpochs().keyring().createGroupKeys("g1").ok());  // saved again: the index
                                                                           // is not rewritten
  EXPECT_EQ(store->saves(), saves + 1);
  EXPECT_EQ(alice->groupEpochs().keyring().groupsWithKeys(),
            (std::vector<std::string>{"g1", "g10", "g2"}));

  // A fresh manager reads the record and index from the store; a 16-byte
  // card key reads as no keys.
  auto again = make("alice");
  EXPECT_EQ(again->groupEpochs().keyring().groupKeysOf("g2")->Card, made->Card);
  EXPECT_EQ(again->groupEpochs().keyring().groupsWithKeys().size(), 3u);
  GroupKeys bad = *made;
  bad.Card = e2ee::Bytes(std::vector<uint8_t>(16, 1));
  shareKeys("alice", "g3", bad);
  EXPECT_FALSE(again->groupEpochs().keyring().groupKeysOf("g3"));
}

TEST_F(KeysGroups, AFailedIndexReadNeverOverwritesTheStoredIndex) {
  ASSERT_TRUE(alice->groupEpochs().keyring().createGroupKeys("g1").ok());
  auto again = make("alice");
  store->failLoadsOf("alice/egroups", errors::sentinel("disk"));
  ASSERT_TRUE(again->groupEpochs().keyring().createGroupKeys("g2").ok());
  EXPECT_EQ(store->text("alice/egroups"), R"(["g1"])");
  store->failLoadsOf("alice/egroups", Error());
  ASSERT_TRUE(again->groupEpochs().keyring().createGroupKeys("g2").ok());
  EXPECT_EQ(store->text("alice/egroups"), R"(["g1","g2"])");
}

TEST_F(KeysGroups, MembersOpenEachOthersSealedMessages) {
  giveRecord(*alice, "bob", publishedRecord("bob"));
  giveRecord(*bob, "alice", publishedRecord("alice"));
  auto keys = alice->groupEpochs().keyring().createGroupKeys("g");
  ASSERT_TRUE(keys.ok());
  shareKeys("bob", "g", *keys);

  for (int i = 0; i < 3; ++i) {
    for (auto [from, to, name] :
         {std::tuple{alice.get(), bob.get(), "alice"}, std::tuple{bob.get(), alice.get(), "bob"}}) {
      auto h = header(name, "g", std::string(name) + std::to_string(i));
      h.Entities = {{"bold", 0, 2, ""}, {"link", 3, 4, "https://x.example"}};
      const auto entities = h.Entities;
      auto sealed = from->groupEpochs().sealing().sealGroup(h, bytes("hello"));
      ASSERT_TRUE(sealed.ok()) << sealed.error().message();
      EXPECT_TRUE(h.Entities.empty());
      EXPECT_FALSE(h.E2E.empty());
      auto opened = to->groupEpochs().sealing().openGroup(h, *sealed);
      ASSERT_FALSE(opened.held);
      ASSERT_TRUE(opened.err.ok()) << opened.err.message();
      EXPECT_EQ(opened.plain, bytes("hello"));
      EXPECT_EQ(h.Entities, entities);
    }
  }

  // Moved to another group, sender or kind: it does not open.
  auto h = header("alice", "g", "m1");
  auto sealed = alice->groupEpochs().sealing().sealGroup(h, bytes("hi"));
  ASSERT_TRUE(sealed.ok());
  shareKeys("bob", "other", *keys);
  for (auto change : {+[](frame::MessageHeader& m) { m.TargetID = "other"; },
                      +[](frame::MessageHeader& m) { m.Kind = "poll"; },
                      +[](frame::MessageHeader& m) { m.MessageID = "m2"; }}) {
    auto moved = h;
    change(moved);
    auto opened = bob->groupEpochs().sealing().openGroup(moved, *sealed);
    EXPECT_FALSE(opened.held);
    EXPECT_FALSE(opened.err.ok());
  }
  // An unsigned envelope is malformed.
  auto env = e2ee::ParseEnvelope(h.E2E);
  env->Signed = false;
  auto unsignedHeader = h;
  unsignedHeader.E2E = env->String();
  EXPECT_EQ(bob->groupEpochs().sealing().openGroup(unsignedHeader, *sealed).err,
            e2ee::ErrMalformed);
}

TEST_F(KeysGroups, SealingRefusals) {
  auto h = header("alice", "g", "m1");
  auto noEpoch = alice->groupEpochs().sealing().sealGroup(h, bytes("x"));
  ASSERT_FALSE(noEpoch.ok());
  EXPECT_EQ(noEpoch.error(), ErrNoGroupEpoch);
  auto waiting = make("dora");  // not ready: no account key yet
  auto refused = waiting->groupEpochs().sealing().sealGroup(h, bytes("x"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), ErrNoAccountKey);
}

TEST_F(KeysGroups, GroupMessagesAreSealedOnlyForEncryptedGroups) {
  const auto body = bytes(R"({"edit":{"message_id":"m0","text":"new"}})");
  auto h = header("alice", "g-plain", "m1");
  h.Kind = "edit";
  auto plain = alice->sealGroupMessage(h, body);
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(*plain, body);
  EXPECT_TRUE(h.E2E.empty());
  EXPECT_FALSE(h.Group);

  // Known as encrypted (joined by link, say) but no keys yet; a later word
  // that the group is plain changes nothing.
  alice->groupEpochs().keyring().noteEncryptedGroup("g-link", true);
  alice->groupEpochs().keyring().noteEncryptedGroup("g-link", false);
  h.TargetID = "g-link";
  auto refused = alice->sealGroupMessage(h, body);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), ErrNoGroupEpoch);

  // Keys held: sealed, with the clear part; the mark cannot be turned plain.
  ASSERT_TRUE(alice->groupEpochs().keyring().createGroupKeys("g-enc").ok());
  alice->groupEpochs().keyring().noteEncryptedGroup("g-enc", false);
  EXPECT_EQ(alice->groupEpochs().keyring().encryptedGroup("g-enc"), true);
  EXPECT_EQ(alice->groupEpochs().keyring().encryptedGroup("g-none"), std::nullopt);
  h.TargetID = "g-enc";
  auto sealed = alice->sealGroupMessage(h, body);
  ASSERT_TRUE(sealed.ok());
  EXPECT_NE(*sealed, body);
  EXPECT_FALSE(h.E2E.empty());
  ASSERT_TRUE(h.Group);
  EXPECT_EQ(h.Group->Ref, "m0");

  // An edit naming no message is refused before anything is sealed.
  auto bad = alice->sealGroupMessage(h, bytes(R"({"edit":{"text":"x"}})"));
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), ErrEventNamesNoMessage);
}

TEST_F(KeysGroups, AClearMessageInAnEncryptedGroupIsSuspect) {
  ASSERT_TRUE(alice->groupEpochs().keyring().createGroupKeys("g-enc").ok());
  alice->groupEpochs().keyring().noteEncryptedGroup("g-plain", false);
  const struct {
    const char* name;
    std::string group, e2e, role;
    std::string verdict;
  } cases[] = {
      {"clear in an encrypted group", "g-enc", "", "", "suspect"},
      {"clear with a member's role", "g-enc", "", "owner", "suspect"},
      {"the service's event", "g-enc", "", "service", ""},
      {"sealed", "g-enc", "1.AAAAAAAAAAA.AAAAAAAAAAA.0", "", "encrypted"},
      {"clear in a plain group", "g-plain", "", "", ""},
      {"clear in an unknown group", "g-other", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto h = header("bob", c.group, "m1");
    h.E2E = c.e2e;
    if (!c.role.empty()) {
      h.Group = frame::GroupClear{};
      h.Group->Role = c.role;
    }
    EXPECT_EQ(alice->messageSecurity(h), c.verdict);
  }
}

TEST_F(KeysGroups, OwnChainIsStoredAheadEvery64Messages) {
  ASSERT_TRUE(alice->groupEpochs().keyring().createGroupKeys("g").ok());
  std::vector<size_t> storing;  // messages whose sealing wrote the chain
  for (int i = 1; i <= 65; ++i) {
    const std::string before = store->text("alice/chat.g");
    auto h = header("alice", "g", "m" + std::to_string(i));
    ASSERT_TRUE(alice->groupEpochs().sealing().sealGroup(h, bytes("x")).ok());
    if (store->text("alice/chat.g") != before) storing.push_back(i);
  }
  EXPECT_EQ(storing, (std::vector<size_t>{1, 65}));
}

// Messages from "carol", sealed by hand with the key of her record's device.
class KeysGroupsFromCarol : public KeysGroups {
 protected:
  void SetUp() override {
    auto made = alice->groupEpochs().keyring().createGroupKeys("g");
    ASSERT_TRUE(made.ok());
    keys = *made;
    shareKeys("bob", "g", keys);
    device = keystest::testDevice(1);
    chain = *e2ee::GroupSenderKey(*keys.current(), "carol", device.ID);
  }
  // A message of carol's at `iteration` of her chain, under `epoch`.
  std::pair<frame::MessageHeader, std::vector<uint8_t>> fromCarol(
      uint32_t iteration, const std::string& id, std::vector<frame::TextEntity> entities = {},
      const e2ee::EpochKey* epoch = nullptr) {
    e2ee::SenderKey k = epoch ? *e2ee::GroupSenderKey(*epoch, "carol", device.ID) : chain;
    k.Next = e2ee::ChainAt(k.Next, iteration);
    auto h = header("carol", "g", id);
    std::string head;
    if (!entities.empty()) {
      nlohmann::json j;
      j["entities"] = nlohmann::json::array();
      for (const auto& e : entities) {
        j["entities"].push_back(
            {{"type", e.Type}, {"offset", e.Offset}, {"length", e.Length}, {"url", e.URL}});
      }
      head = j.dump();
    }
    auto sealed = k.Seal(device.ID, {"carol", "g", id, "text"},
                         {reinterpret_cast<const uint8_t*>(head.data()), head.size()},
                         bytes("from carol"), &signer);
    EXPECT_TRUE(sealed.ok());
    h.E2E = sealed->envelope.String();
    return {h, sealed->sealed};
  }

  GroupKeys keys;
  e2ee::Device device;
  e2ee::SenderKey chain;
  e2ee::SigningKey signer = *e2ee::SigningKeyFromSeed(std::vector<uint8_t>(32, 9));
  TestAccount carol{"carol", 31};
};

TEST_F(KeysGroupsFromCarol, HeldUntilTheRecordAndTheEpochAreThere) {
  auto [h, body] = fromCarol(0, "c1");
  const size_t asked = sender->sent().size();
  auto first = bob->groupEpochs().sealing().openGroup(h, body);
  EXPECT_TRUE(first.held);
  EXPECT_TRUE(first.err.ok());
  ASSERT_EQ(sender->sent().size(), asked + 1);
  EXPECT_EQ(sender->last().Have.count("carol"), 1u);

  bob->handle(answer(sender->last().ReqID, {carol.record(1, 1, {device})}));
  auto opened = bob->groupEpochs().sealing().openGroup(h, body);
  ASSERT_TRUE(opened.err.ok()) << opened.err.message();
  EXPECT_EQ(opened.plain, bytes("from carol"));

  // An epoch bob does not hold: held, and the epoch is wanted until it is stored.
  auto unknown = *e2ee::NewEpochKey({0, 7});
  auto [h2, body2] = fromCarol(0, "c2", {}, &unknown);
  auto later = bob->groupEpochs().sealing().openGroup(h2, body2);
  EXPECT_TRUE(later.held);
  EXPECT_EQ(bob->groupEpochs().wants().wantedEpochs("g"),
            std::vector<std::string>{unknown.KeyID.String()});
}

TEST_F(KeysGroupsFromCarol, EntitiesAndTheSkipLimit) {
  giveRecord(*bob, "carol", carol.record(1, 1, {device}));
  std::vector<frame::TextEntity> tooMany(1001, frame::TextEntity{"bold", 0, 1, ""});
  const std::vector<frame::TextEntity> good = {{"link", 0, 1, "https://a.example"}};
  const struct {
    const char* name;
    std::vector<frame::TextEntity> sent;
    std::vector<frame::TextEntity> opened;
  } cases[] = {
      {"a link", good, good},
      {"1001 entities", tooMany, {}},
      {"a url on a bold entity", {{"bold", 0, 1, "https://a.example"}}, {}},
      {"a url of 2049 bytes", {{"link", 0, 1, std::string(2049, 'u')}}, {}},
  };
  uint32_t iteration = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto [h, body] = fromCarol(iteration++, std::string("e") + c.name, c.sent);
    auto opened = bob->groupEpochs().sealing().openGroup(h, body);
    ASSERT_TRUE(opened.err.ok()) << opened.err.message();
    EXPECT_EQ(h.Entities, c.opened);
  }

  // Bob's chain of carol stands at `iteration`: 200,000 ahead opens, 200,001 does not.
  auto [far, farBody] = fromCarol(iteration + 200001, "far");
  EXPECT_EQ(bob->groupEpochs().sealing().openGroup(far, farBody).err, e2ee::ErrTooFarAhead);
  auto [edge, edgeBody] = fromCarol(iteration + 200000, "edge");
  EXPECT_TRUE(bob->groupEpochs().sealing().openGroup(edge, edgeBody).err.ok());
}

}  // namespace
}  // namespace kandro::client
