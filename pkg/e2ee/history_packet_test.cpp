#include "pkg/e2ee/history_packet.h"

#include <array>
#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "pkg/e2ee/device_seal.h"
#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/field_writer.h"
#include "pkg/e2ee/json_text.h"
#include "pkg/e2ee/labels.h"
#include "pkg/e2ee/packet_test_util.h"
#include "pkg/e2ee/test_vectors.h"

namespace kandro::e2ee {
namespace {

using testing::failsWith;
using testing::makeDevice;
using testing::TestDevice;

HistoryEntry chatEntry(uint8_t n) {
  HistoryEntry e;
  e.Chat = "chat-" + std::to_string(n);
  e.User = "bob";
  e.Device = Bytes(std::vector<uint8_t>(8, n));
  e.KeyID = Bytes(std::vector<uint8_t>(8, static_cast<uint8_t>(n + 1)));
  e.Chain = ChainKey{Bytes(std::vector<uint8_t>(32, static_cast<uint8_t>(n + 2))), n * 3u};
  return e;
}

HistoryEntry groupEntry(uint8_t n, bool withEpoch) {
  HistoryEntry e;
  e.Group = "group-" + std::to_string(n);
  e.Card = Bytes(std::vector<uint8_t>(32, n));
  if (withEpoch) {
    e.Epoch =
        EpochKey{Bytes(std::vector<uint8_t>(8, n)), Bytes(std::vector<uint8_t>(32, 9)), {-1, n}, 2};
  }
  return e;
}

class HistoryPacketTest : public ::testing::Test {
 protected:
  TestDevice old = makeDevice("alice", 1);
  TestDevice fresh = makeDevice("alice", 2);
  TestDevice other = makeDevice("alice", 3);

  Result<std::vector<HistoryPacket>> seal(std::span<const HistoryEntry> entries) {
    return SealHistory("alice", old.id, old.sig, fresh.id, fresh.kem.Public(), entries);
  }
  Result<std::vector<HistoryEntry>> open(const HistoryPacket& p, const TestDevice& d) {
    return p.Open("alice", old.sig.Public(), d.id, d.kem);
  }
};

TEST_F(HistoryPacketTest, OneHundredThirtyEntriesGiveThreeParts) {
  std::vector<HistoryEntry> entries;
  for (uint8_t i = 0; i < 130; ++i) {
    entries.push_back(i % 3 == 0 ? groupEntry(i, i % 2 == 0) : chatEntry(i));
  }
  auto parts = seal(entries);
  ASSERT_TRUE(parts.ok()) << parts.error().message();
  ASSERT_EQ(parts->size(), 3u);
  const std::array<size_t, 3> sizes{64, 64, 2};
  std::vector<HistoryEntry> got;
  for (uint32_t n = 0; n < 3; ++n) {
    SCOPED_TRACE(n);
    auto p = fromJsonText<HistoryPacket>(toJsonText((*parts)[n]));
    ASSERT_TRUE(p.ok());
    EXPECT_EQ(p->N, n);
    EXPECT_EQ(p->Last, n == 2);
    auto part = open(*p, fresh);
    ASSERT_TRUE(part.ok()) << part.error().message();
    EXPECT_EQ(part->size(), sizes[n]);
    got.insert(got.end(), part->begin(), part->end());
  }
  ASSERT_EQ(got.size(), entries.size());
  for (size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(nlohmann::json(got[i]), nlohmann::json(entries[i]));
  }
}

TEST_F(HistoryPacketTest, EmptyHandOverIsOneLastPart) {
  auto parts = seal({});
  ASSERT_TRUE(parts.ok());
  ASSERT_EQ(parts->size(), 1u);
  EXPECT_EQ(parts->front().N, 0u);
  EXPECT_TRUE(parts->front().Last);
  auto got = open(parts->front(), fresh);
  ASSERT_TRUE(got.ok());
  EXPECT_TRUE(got->empty());
}

TEST_F(HistoryPacketTest, RefusesChangedOrMisdirectedParts) {
  const std::vector<HistoryEntry> entries{chatEntry(1), groupEntry(2, true)};
  auto parts = seal(entries);
  ASSERT_TRUE(parts.ok());
  const HistoryPacket sent = parts->front();
  struct Case {
    const char* name;
    std::function<void(HistoryPacket&)> change;
    const TestDevice* opener;
    Error want;
  };
  const std::array<Case, 8> cases{{
      {"for another device of the account", [](HistoryPacket&) {}, &other, ErrNoEntry},
      {"part number", [](HistoryPacket& p) { p.N = 1; }, &fresh, ErrBadSignature},
      {"last flag", [](HistoryPacket& p) { p.Last = false; }, &fresh, ErrBadSignature},
      {"sealed byte", [](HistoryPacket& p) { p.Sealed[1700] ^= 1; }, &fresh, ErrBadSignature},
      {"sending device", [](HistoryPacket& p) { p.Device[0] ^= 1; }, &fresh, ErrBadSignature},
      {"signature checked before the device", [](HistoryPacket& p) { p.Sig[0] ^= 1; }, &other,
       ErrBadSignature},
      {"7-byte receiving id", [](HistoryPacket& p) { p.To = Bytes(std::vector<uint8_t>(7, 2)); },
       &fresh, ErrMalformed},
      {"version 2", [](HistoryPacket& p) { p.V = 2; }, &fresh, ErrUnknownVersion},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HistoryPacket p = sent;
    c.change(p);
    EXPECT_TRUE(failsWith(open(p, *c.opener), c.want));
  }
  EXPECT_TRUE(failsWith(sent.Open("bob", old.sig.Public(), fresh.id, fresh.kem), ErrBadSignature));

  // Re-signed by the sender after changing n or last, the part still does not
  // open: both are bound into the seal as well.
  for (int which = 0; which < 2; ++which) {
    SCOPED_TRACE(which);
    HistoryPacket p = sent;
    if (which == 0) p.N = 5;
    if (which == 1) p.Last = false;
    p.Sig = *old.sig.sign(*p.signedBytes("alice"));
    EXPECT_TRUE(failsWith(open(p, fresh), ErrCannotDecrypt));
  }
}

// A part signed by the sender over a plaintext chosen by the test.
HistoryPacket partWith(const TestDevice& from, const TestDevice& to, const std::string& json) {
  HistoryPacket p;
  p.V = 1;
  p.Device = from.id;
  p.To = to.id;
  p.N = 0;
  p.Last = true;
  auto info = FieldWriter(labels::kHistorySeal)
                  .field("alice")
                  .field(from.id)
                  .field(to.id)
                  .u32(0)
                  .flag(true)
                  .finish();
  p.Sealed = Bytes(*sealToDevice(to.kem.Public(), *info, testing::bytesOf(json)));
  p.Sig = *from.sig.sign(*p.signedBytes("alice"));
  return p;
}

TEST_F(HistoryPacketTest, RefusesAPartWithABadPlaintextWhole) {
  HistoryEntry shortChain = chatEntry(1);
  shortChain.Chain.Key = Bytes(std::vector<uint8_t>(31, 1));
  nlohmann::json tooMany = nlohmann::json::array();
  for (int i = 0; i < 65; ++i) tooMany.push_back(chatEntry(1));
  nlohmann::json sixtyFour = nlohmann::json::array();
  for (int i = 0; i < 64; ++i) sixtyFour.push_back(chatEntry(1));
  struct Case {
    const char* name;
    std::string json;
    bool opens;
  };
  const std::array<Case, 6> cases{{
      {"64 entries", sixtyFour.dump(), true},
      {"65 entries", tooMany.dump(), false},
      {"31-byte chain key beside a good entry",
       nlohmann::json::array({chatEntry(2), shortChain}).dump(), false},
      {"not an array", nlohmann::json(chatEntry(1)).dump(), false},
      {"not JSON", "[{", false},
      {"entry missing a key", R"([{"c":"x","u":"y","d":"","k":""}])", false},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto got = open(partWith(old, fresh, c.json), fresh);
    if (c.opens) {
      EXPECT_TRUE(got.ok()) << got.error().message();
    } else {
      EXPECT_TRUE(failsWith(got, ErrMalformed));
    }
  }
}

TEST(HistoryEntry, ValidAndJsonShape) {
  HistoryEntry noEpoch = groupEntry(1, false);
  HistoryEntry shortCard = groupEntry(1, true);
  shortCard.Card = Bytes(std::vector<uint8_t>(31, 1));
  HistoryEntry badEpoch = groupEntry(1, true);
  badEpoch.Epoch->Key = Bytes(std::vector<uint8_t>(31, 1));
  HistoryEntry shortKeyId = chatEntry(1);
  shortKeyId.KeyID = Bytes(std::vector<uint8_t>(7, 1));
  struct Case {
    const char* name;
    HistoryEntry entry;
    bool valid;
  };
  const std::array<Case, 6> cases{{
      {"chat entry", chatEntry(1), true},
      {"group entry with epoch", groupEntry(1, true), true},
      {"group entry without epoch", noEpoch, true},
      {"group entry with a 31-byte card", shortCard, false},
      {"group entry with a 31-byte epoch key", badEpoch, false},
      {"chat entry with a 7-byte key id", shortKeyId, false},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.entry.Valid(), c.valid);
  }

  const auto chat = nlohmann::json(chatEntry(1));
  EXPECT_FALSE(chat.contains("g") || chat.contains("cd") || chat.contains("e"));
  const auto group = nlohmann::json(noEpoch);
  EXPECT_EQ(group["c"], "");
  EXPECT_EQ(group["d"], "");
  EXPECT_EQ(group["ck"]["key"], "");
  EXPECT_EQ(group["ck"]["i"], 0);
  EXPECT_TRUE(group.contains("cd"));
  EXPECT_FALSE(group.contains("e"));
  auto back = fromJsonText<HistoryEntry>(group.dump());
  ASSERT_TRUE(back.ok());
  EXPECT_TRUE(back->Valid());
  EXPECT_FALSE(back->Epoch.has_value());
}

TEST_F(HistoryPacketTest, SealRefusesAKeyOfTheWrongLength) {
  EXPECT_TRUE(failsWith(SealHistory("alice", old.id, old.sig, fresh.id,
                                    std::vector<uint8_t>(1664, 1), std::vector<HistoryEntry>{}),
                        ErrMalformed));
  EXPECT_TRUE(failsWith(SealHistory("alice", std::vector<uint8_t>(7, 1), old.sig, fresh.id,
                                    fresh.kem.Public(), std::vector<HistoryEntry>{}),
                        ErrMalformed));
}

TEST(HistoryPacketVectors, SignedBytesMatchIndependentLayout) {
  const auto v = testing::loadVectors("packet_vectors.json")["signed_packets"];
  auto p = fromJsonText<HistoryPacket>(v["history"].dump());
  ASSERT_TRUE(p.ok());
  Bytes pub;
  ASSERT_TRUE(pub.UnmarshalText(v["device_public"].get<std::string>()).ok());
  auto kem = KEMKeyFromBytes(std::vector<uint8_t>(32, 1));
  EXPECT_TRUE(failsWith(p->Open("bob", pub, std::vector<uint8_t>(8, 0), *kem), ErrNoEntry));
}

}  // namespace
}  // namespace kandro::e2ee
