#include "app/people/profiles/profile_conversions.h"

#include <array>
#include <string>

#include <gtest/gtest.h>

namespace kandro::profile {
namespace {

using V = ProfileVisibility;

ProfileWireView viewOf(const char* text) {
  auto v = decodeView(nlohmann::json::parse(text));
  EXPECT_TRUE(v) << text;
  return v.value_or(ProfileWireView{});
}

TEST(ProfileConversionsTest, ReadingViews) {
  const ProfileDraft bare = draftFromView(viewOf(R"({"username":"u","rev":1})"), std::nullopt);
  EXPECT_EQ(bare, ProfileDraft());

  const ProfileDraft d = draftFromView(
      viewOf(R"({"username":"u","rev":1,"email":"u@example.org","deleted":true,)"
             R"("fields":{"given_name":{"value":"Ann","public":false},)"
             R"("job_title":{"value":"Boss","public":true,"visibility":"contacts"},)"
             R"("notes":{"value":"n","public":true,"visibility":"bogus"}},)"
             R"("phones":[{"value":"12","public":false},{"value":"3","public":true}],)"
             R"("media":[{"id":"ab","kind":"photo"}]})"),
      std::nullopt);
  EXPECT_EQ(d.givenName, (ProfileField{"Ann", V::onlyMe}));    // flag decides
  EXPECT_EQ(d.jobTitle, (ProfileField{"Boss", V::contacts}));  // string wins
  EXPECT_EQ(d.notes, (ProfileField{"n", V::everyone}));        // unknown string: flag
  EXPECT_EQ(d.familyName, (ProfileField{"", V::everyone}));
  ASSERT_EQ(d.phones.size(), 2u);  // two digits stay when read
  EXPECT_EQ(d.phones[0], (ProfileField{"12", V::onlyMe}));
  EXPECT_EQ(d.email, "u@example.org");
  EXPECT_TRUE(d.isDeleted);
  EXPECT_EQ(d.media.size(), 1u);
}

TEST(ProfileConversionsTest, ReadingAvatarsTable) {
  const QByteArray picture("PNG", 3);
  struct Case {
    const char* name;
    const char* avatar;
    bool pictureTaken;
    std::optional<std::string> color;
    std::optional<std::string> emoji;
    V visibility;
  };
  const std::array cases{
      Case{"colour", R"({"kind":"color","public":true,"color":"#111111","emoji":"e"})", false,
           "#111111", std::nullopt, V::everyone},
      Case{"emoji, not public reads contacts",
           R"({"kind":"emoji","public":false,"color":"#222222","emoji":"e"})", false, "#222222",
           "e", V::contacts},
      Case{"gif takes picture and colour", R"({"kind":"gif","public":true,"color":"#333333"})",
           true, "#333333", std::nullopt, V::everyone},
      Case{"photo only me", R"({"kind":"photo","public":false,"visibility":"only_me"})", true,
           std::nullopt, std::nullopt, V::onlyMe},
      Case{"unknown kind takes nothing", R"({"kind":"Photo","public":true,"color":"#444444"})",
           false, std::nullopt, std::nullopt, V::everyone},
      Case{"no kind takes nothing", R"({"public":true,"color":"#444444"})", false, std::nullopt,
           std::nullopt, V::everyone},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = std::string(R"({"username":"u","rev":1,"avatar":)") + c.avatar + "}";
    const ProfileDraft d = draftFromView(viewOf(text.c_str()), picture);
    EXPECT_EQ(d.avatar.has_value(), c.pictureTaken);
    EXPECT_EQ(d.avatarColor, c.color);
    EXPECT_EQ(d.avatarEmoji, c.emoji);
    EXPECT_EQ(d.avatarVisibility, c.visibility);
  }
  // A gif whose picture is not held yet keeps its colour.
  const ProfileDraft noPicture = draftFromView(
      viewOf(R"({"username":"u","rev":1,"avatar":{"kind":"gif","public":true,"color":"#5"}})"),
      std::nullopt);
  EXPECT_FALSE(noPicture.avatar);
  EXPECT_EQ(noPicture.avatarColor, "#5");
}

TEST(ProfileConversionsTest, WritingTheSaveBody) {
  ProfileDraft d;
  d.givenName = {" Ann ", V::everyone};
  d.familyName = {"   \n", V::everyone};
  d.jobTitle = {"Boss", V::contacts};
  d.phones = {
      {"12", V::everyone}, {"+49 (30) 1234 5678", V::onlyMe}, {"\u0663\u0664\u0665", V::contacts}};
  d.email = "x@example.org";
  d.isDeleted = true;
  d.media = {{"ab", "photo", std::nullopt, std::nullopt, std::nullopt}};
  const ProfileWireData body = wireDataFromDraft(d);
  ASSERT_TRUE(body.fields);
  EXPECT_EQ(body.fields->size(), 2u);
  EXPECT_EQ(body.fields->at("given_name"), (ProfileWireField{" Ann ", true, "everyone"}));
  EXPECT_EQ(body.fields->at("job_title"), (ProfileWireField{"Boss", false, "contacts"}));
  ASSERT_TRUE(body.phones);
  ASSERT_EQ(body.phones->size(), 2u);
  EXPECT_EQ((*body.phones)[0], (ProfileWireField{"+49 (30) 1234 5678", false, "only_me"}));
  EXPECT_EQ((*body.phones)[1].value, "\u0663\u0664\u0665");  // numbers of any script count
  const nlohmann::json j = toJson(body);
  EXPECT_FALSE(j.contains("email") || j.contains("deleted") || j.contains("media"));

  ProfileDraft blank;
  blank.phones = {{"1-2", V::everyone}};
  EXPECT_EQ(toJson(wireDataFromDraft(blank)).dump(),
            R"({"avatar":{"public":true,"visibility":"everyone"}})");
}

TEST(ProfileConversionsTest, WritingAvatarsTable) {
  struct Case {
    const char* name;
    bool picture;
    std::optional<std::string> color;
    std::optional<std::string> emoji;
    V visibility;
    const char* expected;
  };
  const std::array cases{
      Case{
          "colour and emoji", false, "#0A84FF", "e", V::contacts,
          R"({"color":"#0A84FF","emoji":"e","kind":"emoji","public":false,"visibility":"contacts"})"},
      Case{"colour only", false, "#0A84FF", std::nullopt, V::everyone,
           R"({"color":"#0A84FF","kind":"color","public":true,"visibility":"everyone"})"},
      Case{"picture keeps only the colour", true, "#0A84FF", "e", V::everyone,
           R"({"color":"#0A84FF","public":true,"visibility":"everyone"})"},
      Case{"emoji without colour sends nothing", false, std::nullopt, "e", V::everyone,
           R"({"public":true,"visibility":"everyone"})"},
      Case{"only me stays only me", true, std::nullopt, std::nullopt, V::onlyMe,
           R"({"public":false,"visibility":"only_me"})"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProfileDraft d;
    if (c.picture) d.avatar = QByteArray("GIF89a", 6);
    d.avatarColor = c.color;
    d.avatarEmoji = c.emoji;
    d.avatarVisibility = c.visibility;
    const ProfileWireData body = wireDataFromDraft(d);
    EXPECT_EQ(toJson(*body.avatar).dump(), c.expected);
    // Read back, the avatar keeps the audience it was saved with.
    ProfileWireView echoed;
    echoed.avatar = body.avatar;
    EXPECT_EQ(draftFromView(echoed, std::nullopt).avatarVisibility, c.visibility);
  }
}

TEST(ProfileConversionsTest, ErrorTextTable) {
  struct Case {
    const char* code;
    const char* text;
  };
  const std::array cases{
      Case{"rate_limited", "Too many changes. Try again in a minute."},
      Case{"invalid:job_title", "Job Title: not accepted."},
      Case{"invalid:given_name: too long \t", "Given Name: too long."},
      Case{"invalid:notes:a: b: c", "Notes: a: b: c."},
      Case{"invalid:family_name:", "Family Name: not accepted."},
      Case{"invalid:phones.2:too_long", "Phone: too_long."},
      Case{"invalid:avatar_color", "Photo: not accepted."},
      Case{"invalid:username", "username: not accepted."},
      Case{"internal_error", "The profile could not be saved (internal_error)."},
      Case{"not_found", "The profile could not be saved (not_found)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(profileErrorText(c.code), QString::fromUtf8(c.text));
  }
}

}  // namespace
}  // namespace kandro::profile
