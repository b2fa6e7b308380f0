// The sealed group card: its JSON form, sealing and opening.
#include "sdk/client/groups/group_card.h"

#include <gtest/gtest.h>

#include "pkg/e2ee/group_keys.h"

namespace kandro::client {
namespace {

const std::vector<uint8_t> kKey(32, 3);

TEST(GroupCard, JsonLeavesOutWhatIsEmpty) {
  const GroupCardAvatar avatar{7, e2ee::Bytes(std::vector<uint8_t>(32, 1))};
  const struct {
    const char* name;
    GroupCard card;
    std::string json;
  } cases[] = {
      {"empty", {}, R"({"name":""})"},
      {"name and description",
       {"Team", "Plans", "", "", std::nullopt},
       R"({"name":"Team","desc":"Plans"})"},
      {"all",
       {"T", "D", "#00ff00", "🙂", avatar},
       R"({"name":"T","desc":"D","color":"#00ff00","emoji":"🙂","avatar":{"rev":7,"key":")" +
           avatar.Key.String() + R"("}})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(encodeGroupCard(c.card), c.json);
    auto sealed = sealCard(kKey, c.card);
    ASSERT_TRUE(sealed.ok());
    EXPECT_EQ(sealed->find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
    auto [opened, ok] = openCard(kKey, *sealed);
    ASSERT_TRUE(ok);
    EXPECT_EQ(opened, c.card);
  }
}

TEST(GroupCard, CardsThatDoNotOpen) {
  auto sealed = sealCard(kKey, GroupCard{"Team", "", "", "", std::nullopt});
  ASSERT_TRUE(sealed.ok());
  const std::vector<uint8_t> other(32, 4);
  const std::string notACard =
      e2ee::base64UrlEncode(*e2ee::SealCard(kKey, std::vector<uint8_t>{'[', ']'}));
  const struct {
    const char* name;
    std::vector<uint8_t> key;
    std::string text;
  } cases[] = {
      {"another key", other, *sealed}, {"not base64", kKey, "***"},
      {"padded", kKey, *sealed + "="}, {"too short", kKey, "AAAA"},
      {"not a card", kKey, notACard},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto [card, ok] = openCard(c.key, c.text);
    EXPECT_FALSE(ok);
    EXPECT_EQ(card, GroupCard{});
  }
  EXPECT_FALSE(sealCard(std::vector<uint8_t>(31, 1), GroupCard{}).ok());
}

}  // namespace
}  // namespace kandro::client
