#include "app/encryption/safety_code.h"

#include <gtest/gtest.h>

#include <string>

namespace kandro::encryption {
namespace {

const std::string kDigits(60, '7');

std::string boardWith(std::size_t at, char c) {
  std::string board(64, '.');
  board[at] = c;
  return board;
}

TEST(SafetyCode, ParsesTheBoardSquareBySquare) {
  auto empty = SafetyCode::parse(kDigits, std::string(64, '.'));
  ASSERT_TRUE(empty);
  for (const auto& square : empty->squares) EXPECT_FALSE(square);

  std::string board = std::string("rnbqkbnr") + std::string(48, '.') + "PPPPPPPP";
  auto code = SafetyCode::parse(kDigits, board);
  ASSERT_TRUE(code);
  EXPECT_EQ(code->squares[4], (SafetySquare{0, false}));  // "k"
  EXPECT_EQ(code->squares[0], (SafetySquare{2, false}));  // "r"
  EXPECT_EQ(code->squares[63], (SafetySquare{5, true}));  // "P"
  EXPECT_FALSE(code->squares[8]);
  EXPECT_EQ(code->digits, kDigits);
}

TEST(SafetyCode, RefusesWhatTheSdkDoesNotMake) {
  const struct {
    const char* name;
    std::string digits;
    std::string board;
  } cases[] = {
      {"board of 63", kDigits, std::string(63, '.')},
      {"board of 65", kDigits, std::string(65, '.')},
      {"empty board", kDigits, ""},
      {"59 digits", std::string(59, '1'), std::string(64, '.')},
      {"61 digits", std::string(61, '1'), std::string(64, '.')},
      {"other letter", kDigits, boardWith(10, 'x')},
      {"a digit on the board", kDigits, boardWith(63, '1')},
      {"space", kDigits, boardWith(0, ' ')},
      {"non-ASCII in 64 bytes", kDigits, std::string(62, '.') + "\xC3\xA9"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(SafetyCode::parse(c.digits, c.board)) << c.name;
  }
}

TEST(SafetyCode, DigitsInTwelveGroupsOfFive) {
  std::string digits;
  for (int i = 0; i < 60; ++i) digits.push_back(static_cast<char>('0' + i % 10));
  auto code = SafetyCode::parse(digits, std::string(64, '.'));
  ASSERT_TRUE(code);
  const auto groups = code->digitGroups();
  ASSERT_EQ(groups.size(), 12u);
  EXPECT_EQ(groups.front(), "01234");
  EXPECT_EQ(groups[1], "56789");
  EXPECT_EQ(groups.back(), "56789");
}

}  // namespace
}  // namespace kandro::encryption
