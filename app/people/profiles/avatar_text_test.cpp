#include "app/people/profiles/avatar_text.h"

#include <array>

#include <gtest/gtest.h>

namespace kandro::profile {
namespace {

TEST(AvatarTextTest, InitialsTable) {
  struct Case {
    const char* name;
    const char* given;
    const char* family;
    const char* id;
    const char* initials;
  };
  constexpr std::array<Case, 9> cases = {{
      {"both names", "anna", "berg", "zed", "AB"},
      {"given only", "anna", "", "zed", "A"},
      {"family only", "", "berg", "zed", "B"},
      {"accented letter", "\xC3\xA9lise", "", "zed", "\xC3\x89"},
      {"combining mark stays whole", "e\xCC\x81lise", "", "zed", "E\xCC\x81"},
      {"leading spaces give a blank", "  anna", "berg", " zed", " B"},
      {"no names: the id", "", "", "zed", "Z"},
      {"nothing at all", "", "", "", ""},
      {"full upper-casing", "\xC3\x9F", "", "zed", "SS"},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProfileDraft d;
    d.givenName.value = c.given;
    d.familyName.value = c.family;
    EXPECT_EQ(avatarInitials(d, c.id), c.initials);
  }
  ProfileDraft flag;
  flag.givenName.value = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA and more";
  EXPECT_EQ(avatarInitials(flag, "z"), "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA");
}

TEST(AvatarTextTest, TextSizesFollowTheCircle) {
  EXPECT_DOUBLE_EQ(avatarTextSizes(100).initials, 40);
  EXPECT_DOUBLE_EQ(avatarTextSizes(100).emoji, 55);
  EXPECT_DOUBLE_EQ(avatarTextSizes(36).initials, 14.4);
  EXPECT_DOUBLE_EQ(avatarTextSizes(36).emoji, 19.8);
}

TEST(AvatarTextTest, PaletteMarksOnlyTheExactText) {
  EXPECT_EQ(paletteIndex(std::string("#FF453A")), 3u);
  EXPECT_EQ(paletteIndex(std::string("#0A84FF")), 0u);
  EXPECT_EQ(paletteIndex(std::string("#8E8E93")), 7u);
  EXPECT_FALSE(paletteIndex(std::string("#ff453a")));
  EXPECT_FALSE(paletteIndex(std::string("#123456")));
  EXPECT_FALSE(paletteIndex(std::nullopt));
  EXPECT_EQ(kDefaultAvatarColor, "#0A84FF");
}

TEST(AvatarTextTest, EmojiFieldKeepsOnlyALastSingleEmoji) {
  struct Case {
    const char* name;
    const char* typed;
    const char* kept;
  };
  constexpr std::array<Case, 13> cases = {{
      {"empty", "", ""},
      {"a letter", "a", ""},
      {"a digit", "7", ""},
      {"a number sign", "#", ""},
      {"a smile", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
      {"a second emoji replaces the first", "\xF0\x9F\x98\x80\xF0\x9F\x90\xB1", "\xF0\x9F\x90\xB1"},
      {"letters then an emoji", "ab\xF0\x9F\x90\xB1", "\xF0\x9F\x90\xB1"},
      {"an emoji then letters",
       "\xF0\x9F\x90\xB1"
       "ab",
       ""},
      {"keycap", "1\xEF\xB8\x8F\xE2\x83\xA3", "1\xEF\xB8\x8F\xE2\x83\xA3"},
      {"flag", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA", "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"},
      {"skin tone", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"},
      {"joined family", "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7",
       "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"},
      {"bad UTF-8", "\xF0\x9F", ""},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(oneEmojiFieldText(c.typed), c.kept);
  }
  // One character of more than 32 bytes: a family of four with skin tones.
  std::string long_family;
  for (int i = 0; i < 4; ++i) {
    if (i) long_family += "\xE2\x80\x8D";
    long_family += "\xF0\x9F\x91\xA8\xF0\x9F\x8F\xBB";
  }
  ASSERT_GT(long_family.size(), 32u);
  ASSERT_EQ(lastCharacter(long_family), long_family);
  EXPECT_EQ(oneEmojiFieldText(long_family), "");
}

}  // namespace
}  // namespace kandro::profile
