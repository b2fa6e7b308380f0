#include "app/people/profiles/profile_wire.h"

#include <array>
#include <string>

#include <gtest/gtest.h>

namespace kandro::profile {
namespace {

using json = nlohmann::json;

// An answer carrying one profile view; `view` is spliced in as JSON text.
std::string answerWith(const std::string& view) {
  return R"({"op":"result","req_id":"p1","profile":)" + view + "}";
}

TEST(ProfileWireTest, DecodeTable) {
  struct Case {
    const char* name;
    std::string text;
    bool decodes;
  };
  const std::array cases{
      Case{"only op", R"({"op":"result"})", true},
      Case{"no op", R"({"req_id":"p1","profile":{"username":"a","rev":1}})", false},
      Case{"op null", R"({"op":null})", false},
      Case{"not an object", R"(["op"])", false},
      Case{"not JSON", "op", false},
      Case{"empty object", "{}", false},
      Case{"view without rev", answerWith(R"({"username":"a"})"), false},
      Case{"view without username", answerWith(R"({"rev":1})"), false},
      Case{"view without rev inside a batch",
           R"({"op":"result","profiles":[{"username":"a","rev":1},{"username":"b"}]})", false},
      Case{"field without public",
           answerWith(R"({"username":"a","rev":1,"fields":{"notes":{"value":"x",)"
                      R"("visibility":"only_me"}}})"),
           false},
      Case{"avatar without public",
           answerWith(R"({"username":"a","rev":1,"avatar":{"visibility":"contacts"}})"), false},
      Case{"rev -1", answerWith(R"({"username":"a","rev":-1})"), false},
      Case{"rev 1.5", answerWith(R"({"username":"a","rev":1.5})"), false},
      Case{"rev 2^64 - 1", answerWith(R"({"username":"a","rev":18446744073709551615})"), true},
      Case{"rev as text", answerWith(R"({"username":"a","rev":"1"})"), false},
      Case{"optional of the wrong type", answerWith(R"({"username":"a","rev":1,"email":3})"),
           false},
      Case{"avatar_rev negative", R"({"op":"avatar","avatar_rev":-2})", false},
      Case{"unknown keys at every level",
           R"({"op":"media","avatar":"AAAA","media_kind":"gif","media":"x",)"
           R"("profile":{"username":"a","rev":1,"extra":1,)"
           R"("fields":{"notes":{"value":"x","public":false,"what":2}}}})",
           true},
      Case{"thumbnail base64", R"({"op":"media_thumbs","thumbs":[{"id":"1","data":"AQID"}]})",
           true},
      Case{"thumbnail without padding",
           R"({"op":"media_thumbs","thumbs":[{"id":"1","data":"AQ"}]})", false},
      Case{"thumbnail with a line break",
           R"({"op":"media_thumbs","thumbs":[{"id":"1","data":"AQID\nAQID"}]})", false},
      Case{"thumbnail url-safe alphabet",
           R"({"op":"media_thumbs","thumbs":[{"id":"1","data":"-_-_"}]})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeResponseText(std::string_view(c.text)).has_value(), c.decodes);
  }
}

TEST(ProfileWireTest, DecodedMembersKeepAbsenceApart) {
  auto only = decodeResponseText(std::string_view(R"({"op":"result"})"));
  ASSERT_TRUE(only);
  EXPECT_FALSE(only->reqId || only->username || only->notModified || only->profile ||
               only->profiles || only->gone || only->avatarRev || only->avatarKind || only->error ||
               only->mediaId || only->thumbs);

  auto a = decodeResponseText(std::string_view(
      R"({"op":"result","req_id":"p7","profile":{"username":"u","rev":12,"deleted":null,)"
      R"("fields":{"given_name":{"value":"Ann","public":true,"visibility":"everyone"}},)"
      R"("phones":[{"value":"+1 555","public":false,"visibility":"contacts"}],)"
      R"("avatar":{"kind":"emoji","public":true,"color":"#0A84FF","emoji":"x"},)"
      R"("media":[{"id":"ab","kind":"photo","size":3,"width":4,"height":5}]},)"
      R"("thumbs":[{"id":"ab","data":"AQI="}]})"));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->reqId, "p7");
  ASSERT_TRUE(a->profile);
  const ProfileWireView& v = *a->profile;
  EXPECT_EQ(v.rev, 12u);
  EXPECT_FALSE(v.updatedAt);
  EXPECT_FALSE(v.deleted);  // null reads as absent
  EXPECT_FALSE(v.email);
  EXPECT_FALSE(v.avatar->rev);
  ASSERT_TRUE(v.media);
  EXPECT_EQ((*v.media)[0].size, 3);
  EXPECT_FALSE((*v.media)[0].width);  // "width" is not "w"
  EXPECT_FALSE((*v.media)[0].height);
  EXPECT_EQ((*a->thumbs)[0].data, QByteArray("\x01\x02", 2));

  auto big = decodeResponseText(
      std::string_view(answerWith(R"({"username":"a","rev":18446744073709551615})")));
  ASSERT_TRUE(big && big->profile);
  EXPECT_EQ(big->profile->rev, UINT64_MAX);
}

TEST(ProfileWireTest, EncodingOmitsAbsentAndRoundTrips) {
  ProfileWireAvatar contactsOnly;
  contactsOnly.isPublic = false;
  contactsOnly.visibility = "contacts";
  const json aj = toJson(contactsOnly);
  EXPECT_EQ(aj.size(), 2u);
  EXPECT_EQ(aj["visibility"], "contacts");
  EXPECT_EQ(aj["public"], false);

  ProfileWireView v;
  v.username = "u";
  v.rev = 3;
  v.phones = std::vector<ProfileWireField>{};
  json vj = toJson(v);
  EXPECT_TRUE(vj["phones"].is_array() && vj["phones"].empty());
  v.phones.reset();
  EXPECT_FALSE(toJson(v).contains("phones"));
  EXPECT_EQ(toJson(v).dump().find(' '), std::string::npos);

  ProfileWireView full;
  full.username = "u";
  full.rev = UINT64_MAX;
  full.updatedAt = -5;
  full.fields =
      ProfileWireFields{{"notes", {"", false, "only_me"}}, {"given_name", {"A", true, {}}}};
  full.phones = std::vector<ProfileWireField>{{"+1", false, "contacts"}};
  full.avatar = ProfileWireAvatar{"photo", 0, true, "everyone", "#FFFFFF", std::nullopt};
  full.email = "";
  full.deleted = false;
  full.media = std::vector<ProfileWireMedia>{{"ab", "gif", 0, 1, 2}};
  EXPECT_EQ(decodeView(toJson(full)), full);
  EXPECT_EQ(decodeView(toJson(v)), v);
  for (const auto& f : *full.phones) EXPECT_EQ(decodeField(toJson(f)), f);
  EXPECT_EQ(decodeAvatar(toJson(*full.avatar)), full.avatar);
  EXPECT_EQ(decodeMedia(toJson((*full.media)[0])), (*full.media)[0]);
  const ProfileWireData data{full.fields, full.phones, full.avatar};
  EXPECT_EQ(decodeData(toJson(data)), data);
  EXPECT_EQ(toJson(ProfileWireData{std::nullopt, std::nullopt, contactsOnly}).dump(),
            R"({"avatar":{"public":false,"visibility":"contacts"}})");
}

TEST(ProfileWireTest, Equality) {
  ProfileWireView a;
  a.username = "u";
  ProfileWireView b = a;
  b.deleted = false;
  EXPECT_NE(a, b);  // absent differs from false
  a.deleted = false;
  EXPECT_EQ(a, b);
  a.email = "Ren\u00e9";
  b.email = "Rene\u0301";
  EXPECT_EQ(a, b);
  a.media = std::vector<ProfileWireMedia>{};
  EXPECT_NE(a, b);  // an empty list differs from none
}

}  // namespace
}  // namespace kandro::profile
