// Linking a device on key managers of their own, over a manual clock and
// in-memory stores: codes, offers and wants, accepting, and the packet.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/history_packet.h"
#include "pkg/e2ee/json_text.h"
#include "pkg/e2ee/link_packet.h"
#include "pkg/frame/frame_types.h"
#include "sdk/client/core/message_payload.h"
#include "sdk/client/keys/keys_linking_fixture_for_test.h"

namespace kandro::client {
namespace {

using namespace std::chrono_literals;
using keystest::answer;
using keystest::kMissing;
using keystest::lastOf;
using keystest::Linking;
using keystest::linksOf;
using keystest::pass;
using keystest::testDevice;

// Alice's account key sealed by device `from` to the new device that shows
// `code`, with the keys of its offer.
LinkMessage packetTo(const e2ee::LinkCode& code, const LinkMessage& offer, const e2ee::Bytes& from,
                     const e2ee::SigningKey& account, std::optional<e2ee::BackupSecret> backup) {
  LinkMessage m;
  m.Type = "packet";
  m.Packet = *e2ee::SealAccountKey(code, "alice", from, offer.KEM, offer.Sig, account, backup);
  return m;
}

TEST_F(Linking, CodesOffersAndWants) {
  auto a2 = newDevice("s2");
  auto first = a2->km->linking().linkCode();
  auto second = a2->km->linking().linkCode();
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_EQ(*first, *second);
  EXPECT_EQ(first->size(), 110u);
  EXPECT_EQ(first->rfind("kandro-link:1:", 0), 0u);
  auto links = linksOf(*a2->sender);
  ASSERT_EQ(keystest::countOf(links, "offer"), 2u);
  EXPECT_EQ(links[0].Device, a2->km->directory().deviceId());
  const e2ee::LinkCode code = *e2ee::ParseLinkCode(*first);

  // No offer here yet: one want, none again within a second.
  for (int i = 0; i < 2; ++i) {
    Status s = a1->linking().acceptLink(*first);
    EXPECT_EQ(s.message(), kMissing);
  }
  links = linksOf(*sender);
  ASSERT_EQ(keystest::countOf(links, "want"), 1u);
  EXPECT_EQ(links.back().Device, code.Device);
  clock.advance(1100ms);
  EXPECT_EQ(a1->linking().acceptLink(*first).message(), kMissing);
  EXPECT_EQ(keystest::countOf(linksOf(*sender), "want"), 2u);

  // The new device answers a want naming it once its last offer is over a
  // second old; wants naming others, and wants at a device that holds the
  // account key, are passed over.
  pass(*a2->km, LinkMessage{"want", a1->directory().deviceId(), {}, {}, {}});
  pass(*a1, LinkMessage{"want", a1->directory().deviceId(), {}, {}, {}});
  EXPECT_EQ(keystest::countOf(linksOf(*a2->sender), "offer"), 2u);
  EXPECT_EQ(keystest::countOf(linksOf(*sender), "offer"), 0u);
  pass(*a2->km, linksOf(*sender).back());
  EXPECT_EQ(keystest::countOf(linksOf(*a2->sender), "offer"), 3u);
  pass(*a2->km, linksOf(*sender).back());  // within a second of that offer
  EXPECT_EQ(keystest::countOf(linksOf(*a2->sender), "offer"), 3u);

  // An offer reaching a device without the account key is not kept.
  auto a3 = newDevice("s3");
  pass(*a3->km, linksOf(*a2->sender).back());

  // With the offer the accept seals, sends, hands over and publishes.
  pass(*a1, linksOf(*a2->sender).back());
  Status s = a1->linking().acceptLink(*first);
  ASSERT_TRUE(s.ok()) << s.message();
  EXPECT_EQ(keystest::countOf(linksOf(*sender), "packet"), 1u);
  EXPECT_EQ(traffic.bodies("e2e_hist").size(), 1u);
  auto put = sender->last();
  ASSERT_EQ(put.Op, "put");
  auto rec = *e2ee::fromJsonText<e2ee::Record>(put.Record.text);
  EXPECT_EQ(rec.Version, a1->directory().ownRecord()->Version + 1);
  ASSERT_EQ(rec.Devices.size(), 2u);
  EXPECT_EQ(rec.Devices[1].ID, a2->km->directory().deviceId());
  // The offer was used up.
  EXPECT_EQ(a1->linking().acceptLink(*first).message(), kMissing);

  // The packet gives the new device the account key; the accepted record
  // makes it ready.
  pass(*a2->km, lastOf(linksOf(*sender), "packet"));
  EXPECT_TRUE(a2->km->directory().holdsAccountKey());
  auto ask = a2->sender->last();
  ASSERT_EQ(ask.Op, "get");
  a1->handle(answer(put.ReqID, {put.Record.text}));
  a2->km->handle(answer(ask.ReqID, {put.Record.text}));
  EXPECT_EQ(a2->km->directory().state(), kStateReady);
  EXPECT_FALSE(decodeIdentity(a2->store->text("alice/identity"))->AccountSeed.empty());
  // Further link messages change nothing on it.
  const size_t sent = a2->sender->sent().size();
  pass(*a2->km, LinkMessage{"want", a2->km->directory().deviceId(), {}, {}, {}});
  EXPECT_EQ(a2->sender->sent().size(), sent);
}

TEST_F(Linking, AcceptingChecksTheOfferAndTheRecord) {
  auto a2 = newDevice("s2");
  auto a3 = newDevice("s3");
  const auto code2 = offered(*a2);

  // An offer whose keys are not the code's: refused, and kept.
  const e2ee::LinkCode code3 = *e2ee::ParseLinkCode(*a3->km->linking().linkCode());
  LinkMessage forged = linksOf(*a3->sender).back();
  forged.Device = code2.Device;
  pass(*a1, forged);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(a1->linking().acceptLink(code2.String()).message(), "e2ee: signature does not hold");
  }
  EXPECT_EQ(a1->linking().acceptLink("kandro-link:1:short").message(), "e2ee: malformed data");

  struct Case {
    const char* name;
    std::vector<e2ee::Device> record;  // alice's devices before the accept
    bool publishes;
  };
  std::vector<e2ee::Device> full = {a1->directory().ownRecord()->Devices[0]};
  for (uint8_t i = 1; full.size() < 32; ++i) full.push_back(testDevice(i));
  const e2ee::Device listed{code3.Device, testDevice(1).KEM, testDevice(1).Sig, 5};
  const Case cases[] = {
      {"device already listed", {a1->directory().ownRecord()->Devices[0], listed}, false},
      {"32 devices", full, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pushOwn(*a1, c.record);
    ASSERT_EQ(a1->directory().ownRecord()->Devices.size(), c.record.size());
    pass(*a1, linksOf(*a3->sender).back());
    const size_t puts = keystest::putsOf(*sender);
    const size_t packets = keystest::countOf(linksOf(*sender), "packet");
    const size_t hist = traffic.bodies("e2e_hist").size();
    ASSERT_TRUE(a1->linking().acceptLink(code3.String()).ok());
    EXPECT_EQ(keystest::countOf(linksOf(*sender), "packet"), packets + 1);
    EXPECT_EQ(traffic.bodies("e2e_hist").size(), hist + 1);
    EXPECT_EQ(keystest::putsOf(*sender), puts + (c.publishes ? 1 : 0));
  }

  // Not ready, or no account key: refused before anything else.
  EXPECT_EQ(a2->km->linking().acceptLink(code2.String()).message(), ErrNoAccountKey.message());
}

TEST_F(Linking, NinthOfferLeavesOnlyItself) {
  std::vector<e2ee::LinkCode> codes;
  for (uint8_t i = 1; i <= 9; ++i) {
    const e2ee::Device d = testDevice(static_cast<uint8_t>(100 + i));
    codes.push_back(*e2ee::NewLinkCode(d.ID, d.KEM, d.Sig));
    pass(*a1, LinkMessage{"offer", d.ID, d.KEM, d.Sig, {}});
  }
  EXPECT_EQ(a1->linking().acceptLink(codes[0].String()).message(), kMissing);
  EXPECT_EQ(a1->linking().acceptLink(codes[7].String()).message(), kMissing);
  EXPECT_TRUE(a1->linking().acceptLink(codes[8].String()).ok());
}

TEST_F(Linking, PacketsOpenOnlyForTheirCodeAndCarryTheBackupSecret) {
  auto a2 = newDevice("s2", true);
  auto a3 = newDevice("s3", true);
  const auto code2 = *e2ee::ParseLinkCode(*a2->km->linking().linkCode());
  (void)a3->km->linking().linkCode();
  const e2ee::Device me2 = [&] {
    const auto offer = linksOf(*a2->sender).back();
    return e2ee::Device{offer.Device, offer.KEM, offer.Sig, 0};
  }();
  const e2ee::BackupSecret backup{e2ee::Bytes(std::vector<uint8_t>(32, 1)),
                                  e2ee::Bytes(std::vector<uint8_t>(32, 2))};
  auto packet = [&](std::optional<e2ee::BackupSecret> b) {
    LinkMessage m;
    m.Type = "packet";
    m.Packet = *e2ee::SealAccountKey(code2, "alice", a1->directory().deviceId(), me2.KEM, me2.Sig,
                                     accountKey(), b);
    return m;
  };
  auto idOf = [](keystest::Device& d) { return *decodeIdentity(d.store->text("alice/identity")); };

  // A flipped tag byte, or the packet at another new device: dropped quietly.
  LinkMessage flipped = packet(backup);
  flipped.Packet->Tag[0] ^= 1;
  pass(*a2->km, flipped);
  pass(*a3->km, packet(backup));
  EXPECT_FALSE(a2->km->directory().holdsAccountKey());
  EXPECT_FALSE(a3->km->directory().holdsAccountKey());

  // A store that cannot save: still waiting, told, and the code still works.
  a2->store->failSaves(errors::sentinel("disk full"));
  pass(*a2->km, packet(backup));
  EXPECT_FALSE(a2->km->directory().holdsAccountKey());
  EXPECT_EQ(a2->km->directory().state(), kStateNeedsLink);
  {
    std::lock_guard lk(a2->events.mu);
    ASSERT_EQ(a2->events.errors.size(), 1u);
    EXPECT_EQ(a2->events.errors[0].first, "disk full");
  }
  a2->store->failSaves(Error());

  // With the backup secret: backup is on again.
  pass(*a2->km, packet(backup));
  ASSERT_TRUE(a2->km->directory().holdsAccountKey());
  EXPECT_EQ(idOf(*a2).Backup->Key, backup.Key);
  EXPECT_FALSE(idOf(*a2).BackupOff);
  EXPECT_EQ(idOf(*a2).AccountSeed, accountKey().Seed().copyOut());

  // Without one the backup settings stay as they were.
  const auto code3 = *e2ee::ParseLinkCode(*a3->km->linking().linkCode());
  const auto offer3 = linksOf(*a3->sender).back();
  const LinkMessage plain =
      packetTo(code3, offer3, a1->directory().deviceId(), accountKey(), std::nullopt);
  pass(*a3->km, plain);
  ASSERT_TRUE(a3->km->directory().holdsAccountKey());
  EXPECT_TRUE(idOf(*a3).BackupOff);
  EXPECT_FALSE(idOf(*a3).Backup.has_value());

  // A packet at a device that holds the account key changes nothing.
  const size_t saves = a3->store->saves();
  pass(*a3->km, plain);
  EXPECT_EQ(a3->store->saves(), saves);
}

TEST_F(Linking, ImportedSeedMustMatchTheRecord) {
  auto a2 = newDevice("s2");
  EXPECT_EQ(a2->km->account().importAccountKey(std::vector<uint8_t>(31, 1)).message(),
            "e2ee: malformed data");
  EXPECT_EQ(a2->km->account().importAccountKey(std::vector<uint8_t>(32, 1)).message(),
            ErrNoAccountKey.message());
  EXPECT_TRUE(a2->km->account().importAccountKey(accountKey().Seed().copyOut()).ok());
  EXPECT_TRUE(a2->km->directory().holdsAccountKey());
  EXPECT_EQ(a2->sender->last().Op, "get");
  EXPECT_EQ(a2->km->account().importAccountKey(accountKey().Seed().copyOut()).message(),
            ErrNoAccountKey.message());
}

TEST_F(Linking, AnAdoptedAccountKeyEndsTheLinkCodeByEitherRoad) {
  for (const bool byPacket : {true, false}) {
    SCOPED_TRACE(byPacket ? "by a link packet" : "by an imported seed");
    auto a2 = newDevice(byPacket ? "s2" : "s3");
    const std::string before = *a2->km->linking().linkCode();
    if (byPacket) {
      pass(*a2->km, packetTo(*e2ee::ParseLinkCode(before), linksOf(*a2->sender).back(),
                             a1->directory().deviceId(), accountKey(), std::nullopt));
    } else {
      ASSERT_TRUE(a2->km->account().importAccountKey(accountKey().Seed().copyOut()).ok());
    }
    ASSERT_TRUE(a2->km->directory().holdsAccountKey());
    // The shown code is done with: the next one asked for is a new code.
    const auto after = a2->km->linking().linkCode();
    ASSERT_TRUE(after.ok());
    EXPECT_NE(*after, before);
  }
}

}  // namespace
}  // namespace kandro::client
