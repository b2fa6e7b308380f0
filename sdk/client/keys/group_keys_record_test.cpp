// Group key records: the current epoch, adding epochs, and the store form.
#include "sdk/client/keys/group_keys_record.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace kandro::client {
namespace {

e2ee::EpochKey epochAt(uint8_t id, int64_t sc, uint64_t seq, uint32_t gen = 0, uint8_t key = 1) {
  e2ee::EpochKey e;
  e.KeyID = e2ee::Bytes(std::vector<uint8_t>(8, id));
  e.Key = e2ee::Bytes(std::vector<uint8_t>(32, key));
  e.Pos = {sc, seq};
  e.Gen = gen;
  return e;
}

GroupKeys withCard() {
  GroupKeys g;
  g.Card = e2ee::Bytes(std::vector<uint8_t>(32, 7));
  return g;
}

TEST(GroupKeysRecord, CurrentIsTheNewestByPositionGenerationThenSmallerId) {
  const struct {
    const char* name;
    std::vector<e2ee::EpochKey> epochs;
    uint8_t current;
  } cases[] = {
      {"later position", {epochAt(1, 0, 5), epochAt(2, 0, 9), epochAt(3, 0, 1)}, 2},
      {"later stream beats a higher seq", {epochAt(1, 0, 900), epochAt(2, 1, 0)}, 2},
      {"higher generation at one position", {epochAt(1, 0, 5, 2), epochAt(2, 0, 5, 1)}, 1},
      {"same position and generation: smaller id", {epochAt(9, 0, 5), epochAt(4, 0, 5)}, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GroupKeys g = withCard();
    EXPECT_FALSE(g.current());
    g.add(c.epochs, 1);
    ASSERT_TRUE(g.current());
    EXPECT_EQ(g.current()->KeyID[0], c.current);
    // Oldest first, newest last.
    EXPECT_EQ(g.Epochs.back().KeyID[0], c.current);
  }
}

TEST(GroupKeysRecord, AddKeepsHeldIdsAndSortsOldestFirst) {
  GroupKeys g = withCard();
  EXPECT_TRUE(g.add(std::vector{epochAt(5, 0, 10, 0, 1), epochAt(5, 0, 11, 0, 2)}, 100));
  ASSERT_EQ(g.Epochs.size(), 1u);  // the second of equal ids in one call is skipped
  EXPECT_EQ(g.Epochs[0].Key[0], 1);

  // A held id with another key: nothing added, the held key stays.
  EXPECT_FALSE(g.add(std::vector{epochAt(5, 3, 0, 0, 9)}, 200));
  EXPECT_EQ(g.Epochs[0].Key[0], 1);
  EXPECT_EQ(g.Seen.at(g.Epochs[0].KeyID.String()), 100);

  // An older epoch is added, sorted before, and the current one stays.
  EXPECT_TRUE(g.add(std::vector{epochAt(6, 0, 2)}, 300));
  ASSERT_EQ(g.Epochs.size(), 2u);
  EXPECT_EQ(g.Epochs[0].KeyID[0], 6);
  EXPECT_EQ(g.current()->KeyID[0], 5);
  EXPECT_EQ(g.Seen.at(g.Epochs[0].KeyID.String()), 300);
}

TEST(GroupKeysRecord, StoreFormRoundTripsAndRefusesBadRecords) {
  GroupKeys g = withCard();
  g.add(std::vector{epochAt(1, -3, 18446744073709551615ull, 2), epochAt(2, 0, 0)}, 42);
  const std::string text = encodeGroupKeys(g);
  auto j = nlohmann::ordered_json::parse(text);
  std::vector<std::string> keys;
  for (const auto& [k, v] : j.items()) keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<std::string>{"card", "epochs", "seen"}));
  EXPECT_EQ(j["card"].get<std::string>().size(), 43u);
  EXPECT_EQ(j["epochs"][0]["gen"], 2);           // stream -3 comes first
  EXPECT_FALSE(j["epochs"][1].contains("gen"));  // (0, 0), generation 0
  auto back = decodeGroupKeys(text);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->Card, g.Card);
  ASSERT_EQ(back->Epochs.size(), 2u);
  EXPECT_EQ(back->Epochs[0].Pos.SC, -3);
  EXPECT_EQ(back->Epochs[0].Pos.Seq, 18446744073709551615ull);
  EXPECT_EQ(back->Epochs[0].Gen, 2u);
  EXPECT_EQ(back->Seen, g.Seen);

  // A record with the card key alone.
  const std::string cardOnly = encodeGroupKeys(withCard());
  auto cj = nlohmann::json::parse(cardOnly);
  EXPECT_TRUE(cj["epochs"].is_null());
  EXPECT_FALSE(cj.contains("seen"));
  auto readBack = decodeGroupKeys(cardOnly);
  ASSERT_TRUE(readBack.ok());
  EXPECT_TRUE(readBack->Epochs.empty());
  EXPECT_FALSE(readBack->current());

  const std::string card = withCard().Card.String();
  const std::string badCard = e2ee::Bytes(std::vector<uint8_t>(16, 1)).String();
  for (const std::string& bad :
       {std::string("[]"), std::string("{}"), "{\"card\":\"" + badCard + "\",\"epochs\":[]}",
        "{\"card\":\"" + card + "\",\"epochs\":5}", std::string("not json")}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(decodeGroupKeys(bad).ok());
  }
  EXPECT_TRUE(decodeGroupKeys("{\"card\":\"" + card + "\",\"epochs\":[]}").ok());
}

}  // namespace
}  // namespace kandro::client
