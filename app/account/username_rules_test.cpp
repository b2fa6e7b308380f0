#include "app/account/username_rules.h"

#include <gtest/gtest.h>

namespace kandro::account {
namespace {

const QString kLength = "Username must be 3-32 characters";
const QString kCharacters = "Only lowercase letters, digits, and '_' are allowed";
const QString kEnds = "Username can't start or end with '_'";
const QString kReserved = "This username is reserved";
const QString kBlocked = "This username isn't allowed";

TEST(UsernameRules, FirstBrokenRuleGivesItsMessage) {
  const std::pair<QString, std::optional<QString>> cases[] = {
      {"  Alice ", std::nullopt},  // lower-cased and trimmed first
      {"ab", kLength},
      {QString(33, u'a'), kLength},
      {"abc", std::nullopt},
      {QString(32, u'a'), std::nullopt},
      {"ab!", kCharacters},  // length is tested before the characters
      {"a!", kLength},
      {QStringLiteral("a\u0332bc"), std::nullopt},  // no precomposed form: a letter
      {QStringLiteral("\u00e9te"), kCharacters},
      {QStringLiteral("e\u0301te"), kCharacters},  // NFC makes it the precomposed letter
      {"_abc", kEnds},
      {"abc_", kEnds},
      {"a_b", std::nullopt},
      {"Admin", kReserved},
      {"KANDRO", kReserved},
      {"bot_x", kReserved},
      {"kandro_team", kReserved},
      {"botany", std::nullopt},
      {"bee", std::nullopt},
      {"agents", std::nullopt},
      {"123", std::nullopt},
  };
  for (const auto& [name, message] : cases) {
    SCOPED_TRACE(name.toStdString());
    EXPECT_EQ(validateUsername(name), message);
  }
}

TEST(UsernameRules, BlockedWordsAndTheirHarmlessNeighbours) {
  const std::pair<const char*, bool> cases[] = {
      {"f_u_c_k", true},  // underscores removed for the substring stage
      {"fuuuck", true},   // collapsed form
      {"t1ts", true},     // token "tits" through the digit map
      {"dick123", true},  // letter run
      {"sexy", true},     // stem "sex"
      {"asses", true},    // stem "ass"
      {"cocks", true},     {"sh1t", true},      {"scunthorpe", false}, {"shiitake", false},
      {"pussycat", false}, {"cocky", false},    {"spicy", false},      {"classic", false},
      {"essex", false},    {"assassin", false},
  };
  for (const auto& [name, blocked] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(containsBlockedWord(name), blocked);
    EXPECT_EQ(validateUsername(name), blocked ? std::optional(kBlocked) : std::nullopt);
  }
}

TEST(UsernameRules, TokensAndVariantsInTheirOrder) {
  EXPECT_EQ(usernameTokens("t1ts_99x"),
            (QStringList{"t", "ts", "tits", "tlts", "x", "ggx", "ggx"}));
  EXPECT_EQ(substringVariants("sh11t"),
            (QStringList{"shiit", "shit", "shllt", "shlt", "sht", "sht"}));
  EXPECT_EQ(leetNormalized("0123456789", u'l'), "ol2eas6tbg");
  EXPECT_EQ(collapseRepeats("shiitake"), "shitake");
}

TEST(UsernameRules, FilterKeepsOnlyAllowedCharacters) {
  const std::pair<QString, QString> cases[] = {
      {"Alice_01!", "alice_01"},
      {"Ann Lee!", "annlee"},
      {"_x_", "_x_"},
      {QString(40, u'b'), QString(40, u'b')},
      {QStringLiteral("caf\u00e9"), "caf"},
  };
  for (const auto& [typed, kept] : cases) {
    SCOPED_TRACE(typed.toStdString());
    EXPECT_EQ(filterUsernameInput(typed), kept);
  }
}

}  // namespace
}  // namespace kandro::account
