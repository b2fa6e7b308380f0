#include "app/people/profiles/avatar_edits.h"

#include <array>
#include <functional>

#include <gtest/gtest.h>

namespace kandro::profile {
namespace {

const QByteArray kPng = QByteArray::fromHex("89504e470d0a1a0a0000");
const QByteArray kJpeg = QByteArray::fromHex("ffd8ffe000104a464946");
const QByteArray kGif = QByteArray("GIF89a") + QByteArray(8, '\0');

ProfileDraft withAvatar(std::optional<QByteArray> picture, std::optional<std::string> color,
                        std::optional<std::string> emoji) {
  ProfileDraft d;
  d.givenName.value = "Anna";
  d.avatar = std::move(picture);
  d.avatarColor = std::move(color);
  d.avatarEmoji = std::move(emoji);
  d.avatarVisibility = ProfileVisibility::contacts;
  return d;
}

TEST(AvatarEditsTest, EditsTable) {
  struct Case {
    const char* name;
    ProfileDraft before;
    std::function<void(ProfileDraft&)> edit;
    std::optional<QByteArray> avatar;
    std::optional<std::string> color;
    std::optional<std::string> emoji;
  };
  const std::array<Case, 9> cases = {{
      {"remove keeps nothing", withAvatar(kPng, "#30D158", "x"), removeAvatar, {}, {}, {}},
      {"crop replaces colour and emoji",
       withAvatar({}, "#30D158", "\xF0\x9F\x90\xB1"),
       [](ProfileDraft& d) { applyCrop(d, kJpeg); },
       kJpeg,
       {},
       {}},
      {"emoji replaces a picture",
       withAvatar(kJpeg, {}, {}),
       [](ProfileDraft& d) { applyEmoji(d, "\xF0\x9F\x90\xB1", "#FF453A"); },
       {},
       "#FF453A",
       "\xF0\x9F\x90\xB1"},
      {"colour behind a PNG keeps it",
       withAvatar(kPng, "#30D158", {}),
       [](ProfileDraft& d) { applyColor(d, "#FF453A"); },
       kPng,
       "#FF453A",
       {}},
      {"colour replaces a JPEG",
       withAvatar(kJpeg, {}, {}),
       [](ProfileDraft& d) { applyColor(d, "#FF453A"); },
       {},
       "#FF453A",
       {}},
      {"colour replaces a GIF",
       withAvatar(kGif, {}, {}),
       [](ProfileDraft& d) { applyColor(d, "#FF453A"); },
       {},
       "#FF453A",
       {}},
      {"colour clears an emoji",
       withAvatar({}, "#30D158", "\xF0\x9F\x90\xB1"),
       [](ProfileDraft& d) { applyColor(d, "#FF453A"); },
       {},
       "#FF453A",
       {}},
      {"three bytes are no PNG",
       withAvatar(kPng.left(3), {}, {}),
       [](ProfileDraft& d) { applyColor(d, "#FF453A"); },
       {},
       "#FF453A",
       {}},
      {"fitted GIF becomes the avatar",
       withAvatar({}, "#30D158", "x"),
       [](ProfileDraft& d) { applyAnimated(d, kGif); },
       kGif,
       {},
       {}},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProfileDraft d = c.before;
    c.edit(d);
    EXPECT_EQ(d.avatar, c.avatar);
    EXPECT_EQ(d.avatarColor, c.color);
    EXPECT_EQ(d.avatarEmoji, c.emoji);
    // Nothing else moves, the avatar's audience included.
    EXPECT_EQ(d.avatarVisibility, ProfileVisibility::contacts);
    EXPECT_EQ(d.givenName.value, "Anna");
  }
}

TEST(AvatarEditsTest, WhatCountsAsAnAvatar) {
  EXPECT_FALSE(hasAvatar(ProfileDraft{}));
  EXPECT_TRUE(hasAvatar(withAvatar({}, "#30D158", {})));
  EXPECT_TRUE(hasAvatar(withAvatar(kJpeg, {}, {})));
  EXPECT_FALSE(hasAvatar(withAvatar({}, {}, "\xF0\x9F\x90\xB1")));
  EXPECT_TRUE(startsWithPngSignature(kPng));
  EXPECT_FALSE(startsWithPngSignature(kJpeg));
  EXPECT_FALSE(startsWithPngSignature(QByteArray()));
}

}  // namespace
}  // namespace kandro::profile
