// Encrypted groups' keys handed to a newly linked device and carried in the
// key backup, on key managers of their own: what the working device puts in,
// and how the linked or restored device stores it (adding only) and tells the
// group part.
#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <mutex>
#include <optional>

#include "pkg/frame/frame_types.h"
#include "sdk/client/core/message_payload.h"
#include "sdk/client/keys/keys_linking_fixture_for_test.h"

namespace kandro::client {
namespace {

using keystest::bytesOf;

e2ee::Bytes filled(size_t n, uint8_t v) { return e2ee::Bytes(std::vector<uint8_t>(n, v)); }

// Epoch `id` (its key id is eight bytes of `id`) at (sc, seq), generation gen.
e2ee::EpochKey epochAt(uint8_t id, int64_t sc, uint64_t seq, uint32_t gen = 0) {
  e2ee::EpochKey k;
  k.KeyID = filled(8, id);
  k.Key = filled(32, static_cast<uint8_t>(id + 100));
  k.Pos = e2ee::LogPos{sc, seq};
  k.Gen = gen;
  return k;
}

GroupKeys keysOf(uint8_t card, std::vector<e2ee::EpochKey> epochs) {
  GroupKeys k;
  k.Card = filled(32, card);
  k.add(epochs, 1000);
  return k;
}

e2ee::HistoryEntry groupEntry(const std::string& group, e2ee::Bytes card,
                              std::optional<e2ee::EpochKey> epoch) {
  e2ee::HistoryEntry e;
  e.Group = group;
  e.Card = std::move(card);
  e.Epoch = std::move(epoch);
  return e;
}

e2ee::BackupSecret secretOf(uint8_t n) {
  e2ee::BackupSecret s;
  s.Key = filled(32, n);
  s.Auth = filled(32, static_cast<uint8_t>(n + 100));
  return s;
}

void expectSameEpochs(const std::vector<e2ee::EpochKey>& got,
                      const std::vector<e2ee::EpochKey>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].KeyID, want[i].KeyID);
    EXPECT_EQ(got[i].Key, want[i].Key);
    EXPECT_EQ(got[i].Pos.SC, want[i].Pos.SC);
    EXPECT_EQ(got[i].Pos.Seq, want[i].Pos.Seq);
    EXPECT_EQ(got[i].Gen, want[i].Gen);
  }
}

class GroupHandOver : public keystest::Linking {
 protected:
  // What a device told the group part.
  struct Told {
    std::mutex mu;
    int retries = 0;  // held group messages and sends retried
    std::vector<std::string> groups;
  };

  // A new device of alice whose group hooks are recorded in told[session].
  std::unique_ptr<keystest::Device> listening(const std::string& session) {
    Told& t = told[session];
    return newDevice(session, false, [&t](KeysWiring& w) {
      w.onGroupKeys = [&t] {
        std::lock_guard lk(t.mu);
        ++t.retries;
      };
      w.onGroupKeysChanged = [&t](const std::string& g) {
        std::lock_guard lk(t.mu);
        t.groups.push_back(g);
      };
    });
  }
  std::pair<int, std::vector<std::string>> toldBy(const std::string& session) {
    Told& t = told[session];
    std::lock_guard lk(t.mu);
    return {t.retries, t.groups};
  }

  // alice's working device, restarted over a store that holds these group
  // records, this group index and a chat with one of bob's keys.
  void holdGroups(const std::map<std::string, GroupKeys>& groups, const std::string& index) {
    a1->stop();
    for (const auto& [id, k] : groups) store->put("alice/egroup." + id, encodeGroupKeys(k));
    store->put("alice/egroups", index);
    ChatKeys chat;
    e2ee::SenderKey bob = *e2ee::NewSenderKey();
    chat.Received[keyName("bob", filled(8, 1), bob.KeyID)] = bob;
    store->put("alice/chat.bob", encodeChatKeys(chat));
    store->put("alice/chats", R"(["bob"])");
    a1 = ready();
  }

  void linkUp(keystest::Device& d) {
    const auto code = offered(d);
    Status s = a1->linking().acceptLink(code.String());
    ASSERT_TRUE(s.ok()) << s.message();
  }
  // Every entry the working device handed to `d`, in part order.
  std::vector<e2ee::HistoryEntry> handedTo(keystest::Device& d) {
    auto id = decodeIdentity(d.store->text("alice/identity"));
    const auto kem = *e2ee::KEMKeyFromBytes(id->KEM);
    const e2ee::Record own = *a1->directory().ownRecord();
    const e2ee::Device* from = own.Device(a1->directory().deviceId());
    std::vector<e2ee::HistoryEntry> out;
    for (const auto& body : traffic.bodies("e2e_hist")) {
      auto p = *e2ee::fromJsonText<e2ee::HistoryPacket>(body);
      auto entries = p.Open("alice", from->Sig, id->Device, kem);
      EXPECT_TRUE(entries.ok()) << entries.error().message();
      if (entries.ok()) out.insert(out.end(), entries->begin(), entries->end());
    }
    return out;
  }
  void deliverHistory(keystest::Device& d, const std::string& body) {
    frame::MessageHeader h;
    h.MessageID = "h" + std::to_string(++seq);
    h.SenderID = "alice";
    h.TargetID = "alice";
    h.Kind = "e2e_hist";
    frame::Frame f;
    f.Type = frame::FrameData;
    f.Payload = frame::PayloadBytes::own(*buildPayload(h, bytesOf(body)));
    EXPECT_TRUE(d.km->e2eeIncoming(f));
  }
  // Restores `d` from `sealed` (a sealed backup's JSON) with secretOf(1).
  void restoreFrom(keystest::Device& d, const std::string& sealed) {
    ASSERT_TRUE(d.km->backup().restore(secretOf(1)).ok());
    const auto req = d.sender->last();
    ASSERT_EQ(req.Op, "backup_get");
    frame::KeysResponse r;
    r.Op = "result";
    r.ReqID = req.ReqID;
    r.Backup.text = sealed;
    d.km->handle(r);
    ASSERT_TRUE(d.km->directory().holdsAccountKey());
  }
  std::string sealedBackupOf(std::vector<e2ee::HistoryEntry> entries) {
    e2ee::Backup b;
    b.Version = 3;
    b.Seed = e2ee::Bytes(accountKey().Seed().span());
    b.Entries = std::move(entries);
    return e2ee::toJsonText(*b.Seal("alice", secretOf(1).Key));
  }

  std::map<std::string, Told> told;
  int seq = 0;
};

TEST_F(GroupHandOver, ALinkedDeviceGetsEveryGroupAsHeldThere) {
  // Inserted out of order: held oldest first as (7,2), (7,2) gen 1, (9,0).
  const GroupKeys three = keysOf(1, {epochAt(2, 9, 0), epochAt(1, 7, 2), epochAt(3, 7, 2, 1)});
  const GroupKeys cardOnly = keysOf(2, {});
  GroupKeys shortCard = keysOf(3, {epochAt(4, 1, 1)});
  shortCard.Card = filled(16, 3);
  holdGroups({{"g-three", three}, {"g-card", cardOnly}, {"g-short", shortCard}},
             R"(["g-card","g-gone","g-short","g-three"])");

  auto a2 = listening("s2");
  // Looked at before its keys came, and found without keys.
  a2->km->groupEpochs().keyring().noteEncryptedGroup("g-three", false);
  ASSERT_FALSE(a2->km->groupEpochs().keyring().tracksMembers("g-three"));
  linkUp(*a2);

  // The chat's key first, then every group with a readable record in id
  // order: a card-only entry, or one entry per epoch, newest first.
  const auto entries = handedTo(*a2);
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_TRUE(entries[0].Group.empty());
  struct Want {
    const char* group;
    const GroupKeys* keys;
    std::optional<uint8_t> epoch;
  };
  const Want want[] = {{"g-card", &cardOnly, std::nullopt},
                       {"g-three", &three, 2},
                       {"g-three", &three, 3},
                       {"g-three", &three, 1}};
  for (size_t i = 0; i < std::size(want); ++i) {
    SCOPED_TRACE(i);
    const auto& e = entries[i + 1];
    EXPECT_EQ(e.Group, want[i].group);
    EXPECT_EQ(e.Card, want[i].keys->Card);
    EXPECT_TRUE(e.Chat.empty() && e.User.empty() && e.Device.empty() && e.KeyID.empty());
    ASSERT_EQ(e.Epoch.has_value(), want[i].epoch.has_value());
    if (e.Epoch) {
      EXPECT_EQ(e.Epoch->KeyID, filled(8, *want[i].epoch));
    }
  }

  // The linked device holds the same records, seen from the time it took
  // them, and the groups count as encrypted there.
  clock.advance(std::chrono::hours(1));
  const int64_t takenAt = clock.unixNanos() / 1'000'000;
  const auto bodies = traffic.bodies("e2e_hist");
  for (const auto& body : bodies) deliverHistory(*a2, body);
  auto got = a2->km->groupEpochs().keyring().groupKeysOf("g-three");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->Card, three.Card);
  expectSameEpochs(got->Epochs, three.Epochs);
  for (const auto& e : three.Epochs) EXPECT_EQ(got->Seen.at(e.KeyID.String()), takenAt);
  auto card = a2->km->groupEpochs().keyring().groupKeysOf("g-card");
  ASSERT_TRUE(card);
  EXPECT_EQ(card->Card, cardOnly.Card);
  EXPECT_TRUE(card->Epochs.empty());
  EXPECT_FALSE(a2->km->groupEpochs().keyring().groupKeysOf("g-short"));
  EXPECT_EQ(a2->store->text("alice/egroups"), R"(["g-card","g-three"])");
  EXPECT_EQ(a2->km->groupEpochs().keyring().encryptedGroup("g-three"), true);
  EXPECT_TRUE(a2->km->groupEpochs().keyring().tracksMembers("g-three"));
  EXPECT_EQ(toldBy("s2"), std::make_pair(1, std::vector<std::string>{"g-card", "g-three"}));

  // Handed over again: all held already, nothing is written or told.
  const size_t saves = a2->store->saves();
  for (const auto& body : bodies) deliverHistory(*a2, body);
  EXPECT_EQ(a2->store->saves(), saves);
  EXPECT_EQ(toldBy("s2").first, 1);
  EXPECT_EQ(toldBy("s2").second.size(), 2u);
}

TEST_F(GroupHandOver, APartHeldForItsSendersRecordBringsItsGroupsWhenTaken) {
  auto a2 = listening("s2");
  auto id = decodeIdentity(a2->store->text("alice/identity"));
  const auto kem = e2ee::KEMKeyFromBytes(id->KEM);
  const auto sig9 = *e2ee::SigningKeyFromSeed(std::vector<uint8_t>(32, 9));  // testDevice's
  const e2ee::Device d9 = keystest::testDevice(9);
  const std::vector<e2ee::HistoryEntry> entries = {
      groupEntry("g-a", filled(32, 5), epochAt(1, 1, 1)),
      groupEntry("g-b", filled(32, 6), std::nullopt)};
  auto parts = e2ee::SealHistory("alice", d9.ID, sig9, id->Device, kem->Public(), entries);
  ASSERT_TRUE(parts.ok());
  deliverHistory(*a2, e2ee::toJsonText((*parts)[0]));
  EXPECT_FALSE(a2->km->groupEpochs().keyring().groupKeysOf("g-a"));
  EXPECT_EQ(toldBy("s2").first, 0);

  pushOwn(*a2->km, {a1->directory().ownRecord()->Devices[0], d9});
  ASSERT_TRUE(a2->km->groupEpochs().keyring().groupKeysOf("g-a"));
  EXPECT_EQ(a2->km->groupEpochs().keyring().groupKeysOf("g-a")->Epochs.size(), 1u);
  ASSERT_TRUE(a2->km->groupEpochs().keyring().groupKeysOf("g-b"));
  EXPECT_EQ(toldBy("s2"), std::make_pair(1, std::vector<std::string>{"g-a", "g-b"}));
}

TEST_F(GroupHandOver, TheBackupCarriesTheGroupsToARestoredDevice) {
  const GroupKeys two = keysOf(1, {epochAt(1, 3, 1), epochAt(2, 3, 8)});
  const GroupKeys cardOnly = keysOf(2, {});
  holdGroups({{"g-two", two}, {"g-card", cardOnly}}, R"(["g-card","g-two"])");
  ASSERT_TRUE(a1->backup().setCodeword(secretOf(1), "").ok());
  const auto put = sender->last();
  ASSERT_EQ(put.Op, "codeword_set");

  auto d = listening("s9");
  restoreFrom(*d, put.Backup.text);
  auto got = d->km->groupEpochs().keyring().groupKeysOf("g-two");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->Card, two.Card);
  expectSameEpochs(got->Epochs, two.Epochs);
  auto card = d->km->groupEpochs().keyring().groupKeysOf("g-card");
  ASSERT_TRUE(card);
  EXPECT_EQ(card->Card, cardOnly.Card);
  EXPECT_TRUE(card->Epochs.empty());
  EXPECT_EQ(toldBy("s9"), std::make_pair(1, std::vector<std::string>{"g-card", "g-two"}));
}

TEST_F(GroupHandOver, ARestoreOnlyAddsAndSkipsInvalidEntries) {
  // A backup written before groups had keys restores, with nothing to tell.
  {
    auto old = listening("s8");
    e2ee::HistoryEntry chat;
    chat.Chat = chat.User = "bob";
    chat.Device = filled(8, 1);
    chat.KeyID = filled(8, 2);
    chat.Chain.Key = filled(32, 3);
    restoreFrom(*old, sealedBackupOf({chat}));
    EXPECT_FALSE(old->store->text("alice/chat.bob").empty());
    EXPECT_EQ(toldBy("s8"), std::make_pair(0, std::vector<std::string>{}));
  }

  auto d = listening("s9");
  const GroupKeys known = keysOf(7, {epochAt(1, 1, 1)});
  const GroupKeys grows = keysOf(7, {epochAt(2, 1, 1)});
  d->store->put("alice/egroup.g-known", encodeGroupKeys(known));
  d->store->put("alice/egroup.g-grows", encodeGroupKeys(grows));
  d->store->put("alice/egroups", R"(["g-grows","g-known"])");
  const std::string knownText = d->store->text("alice/egroup.g-known");
  d->store->failSavesOf("alice/egroup.g-fails", errors::sentinel("disk full"));
  e2ee::EpochKey shortID = epochAt(9, 1, 9);
  shortID.KeyID = filled(7, 9);

  const std::vector<e2ee::HistoryEntry> entries = {
      groupEntry("z-new", filled(31, 1), epochAt(3, 1, 1)),  // 31-byte card: skipped
      groupEntry("z-new", filled(32, 1), epochAt(4, 1, 5)),  // the new record's card
      groupEntry("g-known", filled(32, 8), epochAt(1, 1, 1)),
      groupEntry("g-grows", filled(32, 8), epochAt(5, 1, 2)),
      groupEntry("z-new", filled(32, 2), shortID),  // 7-byte key id: skipped
      groupEntry("z-new", filled(32, 2), epochAt(6, 1, 3)),
      groupEntry("m-card", filled(32, 4), std::nullopt),
      groupEntry("g-known", filled(32, 8), std::nullopt),
      groupEntry("g-fails", filled(32, 5), epochAt(7, 1, 1)),
  };
  restoreFrom(*d, sealedBackupOf(entries));

  struct Case {
    const char* group;
    uint8_t card;
    std::vector<uint8_t> epochs;  // key ids, oldest first
  };
  const Case cases[] = {
      {"z-new", 1, {6, 4}},
      {"g-known", 7, {1}},
      {"g-grows", 7, {2, 5}},
      {"m-card", 4, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.group);
    auto got = d->km->groupEpochs().keyring().groupKeysOf(c.group);
    ASSERT_TRUE(got);
    EXPECT_EQ(got->Card, filled(32, c.card));
    std::vector<uint8_t> ids;
    for (const auto& e : got->Epochs) ids.push_back(e.KeyID.size() == 8 ? e.KeyID[0] : 0);
    EXPECT_EQ(ids, c.epochs);
  }
  EXPECT_EQ(d->store->text("alice/egroup.g-known"), knownText);
  EXPECT_FALSE(d->km->groupEpochs().keyring().groupKeysOf("g-fails"));
  EXPECT_EQ(d->store->text("alice/egroups"), R"(["g-grows","g-known","m-card","z-new"])");
  // Told in first-seen order, once for the retries.
  EXPECT_EQ(toldBy("s9"),
            std::make_pair(1, std::vector<std::string>{"z-new", "g-grows", "m-card"}));
}

}  // namespace
}  // namespace kandro::client
