#include "app/text/emoji.h"

#include <array>
#include <string>

#include <gtest/gtest.h>

namespace kandro::text {
namespace {

TEST(EmojiTest, SingleEmoji) {
  struct Case {
    const char* name;
    std::string text;
    bool ok;
  };
  const std::array<Case, 18> cases{{
      {"presentation emoji", "\U0001F600", true},
      {"thermometer alone (text default)", "\U0001F321", false},
      {"thermometer with VS16", "\U0001F321\uFE0F", true},
      {"heart alone (text default)", "\u2764", false},
      {"heart with VS16", "\u2764\uFE0F", true},
      {"skin tone", "\U0001F44D\U0001F3FD", true},
      {"family joined with ZWJ", "\U0001F468\u200D\U0001F469\u200D\U0001F467", true},
      {"flag", "\U0001F1E9\U0001F1EA", true},
      {"keycap", "1\uFE0F\u20E3", true},
      {"tag sequence flag",
       "\U0001F3F4\U000E0067\U000E0062\U000E0073\U000E0063\U000E0074\U000E007F", true},
      {"letter", "a", false},
      {"digit alone", "1", false},
      {"copyright sign alone (text default)", "\u00A9", false},
      {"copyright sign with VS16", "\u00A9\uFE0F", true},
      {"two emoji", "\U0001F600\U0001F600", false},
      {"emoji and letter", "\U0001F600a", false},
      {"empty", "", false},
      {"not UTF-8", "\xF0\x9F\x98", false},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isSingleEmoji(c.text), c.ok);
  }
  // One character, but over 32 bytes.
  std::string tooLong = "\U0001F3F4";
  for (int i = 0; i < 8; ++i) tooLong += "\U000E0061";
  EXPECT_EQ(graphemeCount(tooLong), 1u);
  EXPECT_FALSE(isSingleEmoji(tooLong));
}

TEST(EmojiTest, PartsOfTheTest) {
  EXPECT_EQ(graphemeCount("e\u0301\U0001F44D\U0001F3FDx"), 3u);
  EXPECT_EQ(graphemeCount(""), 0u);
  EXPECT_FALSE(hasNonEmojiScalar("", kEmojiCompanions));
  EXPECT_TRUE(hasNonEmojiScalar("\u200D", {}));
  EXPECT_FALSE(hasNonEmojiScalar("\u200D", kEmojiCompanions));
  EXPECT_FALSE(hasNonEmojiScalar("\U000E0041", {}));  // tag character
  EXPECT_FALSE(hasEmojiPresentation("#"));
  EXPECT_TRUE(hasEmojiPresentation("#\uFE0F"));
}

TEST(EmojiTest, GraphemePrefixNeverSplitsACharacter) {
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // five scalars
  const std::string flag = "\U0001F1E9\U0001F1EA";
  struct Case {
    const char* name;
    std::string text;
    std::size_t count;
    std::string want;
  };
  const std::string a499(499, 'a');
  const Case cases[] = {
      {"shorter", "abc", 5, "abc"},
      {"exactly", std::string(500, 'a'), 500, std::string(500, 'a')},
      {"one over", std::string(501, 'a'), 500, std::string(500, 'a')},
      {"joined emoji last", a499 + family + "b", 500, a499 + family},
      {"flag pair", "x" + flag + flag, 2, "x" + flag},
      {"combining mark", "e\u0301e\u0301", 1, "e\u0301"},
      {"nothing", "abc", 0, ""},
      {"not UTF-8", "ab\xff", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(graphemePrefix(c.text, c.count), c.want);
  }
}

}  // namespace
}  // namespace kandro::text
