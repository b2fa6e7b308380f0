#include "pkg/e2ee/safety_code.h"

#include <gtest/gtest.h>

#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/test_vectors.h"

namespace kandro::e2ee {
namespace {

using testing::unhex;

TEST(SafetyCode, MatchesIndependentValuesAndIsSymmetric) {
  const auto v = testing::loadVectors("safety_vectors.json");
  bool sawLeadingZeroGroup = false;
  for (const auto& c : v.at("cases")) {
    const auto nameA = c.at("name_a").get<std::string>();
    SCOPED_TRACE(nameA);
    const auto keyA = unhex(c.at("key_a").get<std::string>());
    const auto nameB = c.at("name_b").get<std::string>();
    const auto keyB = unhex(c.at("key_b").get<std::string>());
    EXPECT_EQ(*safetyFingerprint(nameA, keyA), c.at("fingerprint_a").get<std::string>());
    EXPECT_EQ(*safetyFingerprint(nameB, keyB), c.at("fingerprint_b").get<std::string>());

    auto ab = SafetyCode(nameA, keyA, nameB, keyB);
    auto ba = SafetyCode(nameB, keyB, nameA, keyA);
    ASSERT_TRUE(ab.ok() && ba.ok());
    EXPECT_EQ(*ab, c.at("code").get<std::string>());
    EXPECT_EQ(*ab, *ba);
    ASSERT_EQ(ab->size(), 60u);
    for (size_t g = 0; g < 12; ++g) sawLeadingZeroGroup |= (*ab)[5 * g] == '0';

    auto board = SafetyBoard(*ab);
    ASSERT_TRUE(board.ok());
    EXPECT_EQ(safetyBoardText(*board), c.at("board").get<std::string>());
  }
  // The vectors include a group below 10,000, written with its leading zero.
  EXPECT_TRUE(sawLeadingZeroGroup);
}

TEST(SafetyCode, AnyInputChangesTheCode) {
  const std::vector<uint8_t> k1(32, 1), k2(32, 2), k3(32, 3);
  const std::string base = *SafetyCode("alice", k1, "bob", k2);
  EXPECT_NE(*SafetyCode("alicE", k1, "bob", k2), base);
  EXPECT_NE(*SafetyCode("alice", k3, "bob", k2), base);
  EXPECT_NE(*SafetyCode("alice", k1, "bob2", k2), base);
  EXPECT_NE(*SafetyCode("alice", k1, "bob", k3), base);
  // The fields are length-prefixed: moving a byte from name to key is a change.
  EXPECT_NE(*safetyFingerprint("ab", std::vector<uint8_t>{'c'}),
            *safetyFingerprint("a", std::vector<uint8_t>{'b', 'c'}));
  EXPECT_TRUE(
      errors::is(SafetyCode(std::string(65536, 'a'), k1, "bob", k2).error(), ErrFieldTooLong));
}

TEST(SafetyBoard, TextAndRefusals) {
  const std::string code(60, '7');
  auto board = SafetyBoard(code);
  ASSERT_TRUE(board.ok());
  const std::string text = safetyBoardText(*board);
  ASSERT_EQ(text.size(), 64u);
  EXPECT_EQ(text.find_first_not_of(".KQRBNPkqrbnp"), std::string::npos);
  for (uint8_t sq : *board) EXPECT_LE(sq, 12);

  SafetyBoardSquares all{};
  for (size_t i = 0; i < all.size(); ++i) all[i] = static_cast<uint8_t>(i % 13);
  EXPECT_EQ(safetyBoardText(all).substr(0, 26), ".KQRBNPkqrbnp.KQRBNPkqrbnp");

  const std::array<std::pair<const char*, std::string>, 5> bad{{
      {"59 digits", std::string(59, '1')},
      {"61 digits", std::string(61, '1')},
      {"a space", std::string(30, '1') + " " + std::string(29, '1')},
      {"a letter", std::string(59, '1') + "a"},
      {"empty", ""},
  }};
  for (const auto& [name, c] : bad) {
    SCOPED_TRACE(name);
    auto r = SafetyBoard(c);
    ASSERT_FALSE(r.ok());
    EXPECT_TRUE(errors::is(r.error(), ErrMalformed));
  }
}

}  // namespace
}  // namespace kandro::e2ee
