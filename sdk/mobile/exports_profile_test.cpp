// The profile and contacts exports against the loopback service: request
// ids, the request documents as the service receives them, and the checks
// that refuse a request (with or without a log line).
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "sdk/mobile/connected_fixture_for_test.h"

namespace kandro::mobile {
namespace {

using namespace testsupport;
using ProfileExports = ConnectedClient;

constexpr uint16_t kProfileFrame = 40, kContactsFrame = 41;

TEST_F(ProfileExports, RequestIDsShareOneCounterAcrossKinds) {
  EXPECT_EQ(take(Kandro_GetProfile(h, text("bob"), 0)), "p1");
  EXPECT_EQ(take(Kandro_SyncContacts(h, nullptr)), "c2");
  EXPECT_EQ(take(Kandro_GetAvatar(h, text("bob"), 0)), "a3");
  EXPECT_EQ(take(Kandro_GetProfileMedia(h, text("bob"), text("pm-1"))), "m4");
}

TEST_F(ProfileExports, RequestsReachTheServiceAsDocumented) {
  const std::vector<uint8_t> picture{1, 2, 3};
  auto pic = [&] { return const_cast<uint8_t*>(picture.data()); };
  struct Case {
    const char* name;
    std::function<char*()> call;
    const char* want;
  };
  const std::vector<Case> cases{
      {"profile without a known revision", [&] { return Kandro_GetProfile(h, text("bob"), 0); },
       R"({"op":"get","req_id":"p1","username":"bob"})"},
      {"profile with a known revision", [&] { return Kandro_GetProfile(h, text("bob"), 7); },
       R"({"op":"get","req_id":"p2","username":"bob","rev":7})"},
      {"batch", [&] { return Kandro_GetProfiles(h, text(R"({"zed":1,"bob":3})")); },
       R"({"op":"get_batch","req_id":"p3","revs":{"bob":3,"zed":1}})"},
      {"set",
       [&] {
         return Kandro_SetProfile(
             h, text(R"({"phones":[{"value":"+1","public":false}],"unknown":1,"deleted":false})"));
       },
       R"({"op":"set","req_id":"p4","profile":{"phones":[{"value":"+1","public":false}]}})"},
      {"avatar visibility unchanged",
       [&] { return Kandro_PutAvatarOnColor(h, pic(), 3, -1, nullptr); },
       R"({"op":"avatar_put","req_id":"p5","avatar":"AQID"})"},
      {"avatar public", [&] { return Kandro_PutAvatar(h, pic(), 3, 1); },
       R"({"op":"avatar_put","req_id":"p6","avatar":"AQID","avatar_public":true})"},
      {"avatar 2 is not public", [&] { return Kandro_PutAvatar(h, pic(), 3, 2); },
       R"({"op":"avatar_put","req_id":"p7","avatar":"AQID","avatar_public":false})"},
      {"avatar on a colour",
       [&] { return Kandro_PutAvatarOnColor(h, pic(), 3, 0, text("#ff0000")); },
       R"({"op":"avatar_put","req_id":"p8","avatar":"AQID","avatar_public":false,)"
       R"("avatar_color":"#ff0000"})"},
      {"avatar delete", [&] { return Kandro_DeleteAvatar(h); },
       R"({"op":"avatar_delete","req_id":"p9"})"},
      {"avatar fetch", [&] { return Kandro_GetAvatar(h, text("bob"), 2); },
       R"({"op":"avatar_get","req_id":"a10","username":"bob","rev":2})"},
      {"media put", [&] { return Kandro_PutProfileMedia(h, pic(), 3); },
       R"({"op":"media_put","req_id":"p11","media":"AQID"})"},
      {"media delete", [&] { return Kandro_DeleteProfileMedia(h, text("pm-1")); },
       R"({"op":"media_delete","req_id":"p12","media_id":"pm-1"})"},
      {"media order", [&] { return Kandro_OrderProfileMedia(h, text(R"(["b","a"])")); },
       R"({"op":"media_order","req_id":"p13","media_ids":["b","a"]})"},
      {"media fetch", [&] { return Kandro_GetProfileMedia(h, text("bob"), text("pm-2")); },
       R"({"op":"media_get","req_id":"m14","username":"bob","media_id":"pm-2"})"},
      {"thumbnails",
       [&] { return Kandro_GetProfileMediaThumbs(h, text("bob"), text(R"(["pm-2"])")); },
       R"({"op":"media_thumbs","req_id":"m15","username":"bob","media_ids":["pm-2"]})"},
      {"upsert",
       [&] {
         return Kandro_UpsertContacts(
             h, text(R"([{"kandro_id":"bob","emails":["b@x"],"updated_at":4,"rev":0}])"));
       },
       R"({"op":"upsert","req_id":"c16","contacts":[{"kandro_id":"bob","emails":["b@x"],)"
       R"("updated_at":4}]})"},
      {"delete two", [&] { return Kandro_DeleteContacts(h, text(R"(["x","y"])"), 9); },
       R"({"op":"upsert","req_id":"c17","contacts":[{"kandro_id":"x","updated_at":9,)"
       R"("deleted":true},{"kandro_id":"y","updated_at":9,"deleted":true}]})"},
      {"sync from the start (NULL)", [&] { return Kandro_SyncContacts(h, nullptr); },
       R"({"op":"sync","req_id":"c18"})"},
      {"sync from the start (empty)", [&] { return Kandro_SyncContacts(h, text("")); },
       R"({"op":"sync","req_id":"c19"})"},
      {"sync from a cursor",
       [&] { return Kandro_SyncContacts(h, text(R"({"seq":5,"stream_created":0})")); },
       R"({"op":"sync","req_id":"c20","cursor":{"seq":5,"stream_created":0}})"},
      {"unblock", [&] { return Kandro_BlockUser(h, text("bob"), 0); },
       R"({"op":"block","req_id":"c21","block":{"kandro_id":"bob","blocked":false}})"},
      {"privacy query", [&] { return Kandro_PresencePrivacy(h, 0, 1); },
       R"({"op":"privacy","req_id":"c22"})"},
      {"privacy set", [&] { return Kandro_PresencePrivacy(h, 1, 0); },
       R"({"op":"privacy","req_id":"c23","privacy":{"hide_activity":false}})"},
  };
  for (const auto& c : cases) EXPECT_NE(take(c.call()), "<NULL>") << c.name;
  auto frames = framesFrom("alice", {kProfileFrame, kContactsFrame}, cases.size());
  ASSERT_EQ(frames.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(frames[i].payload, cases[i].want);
    EXPECT_EQ(frames[i].flags, 0);  // normal priority
  }
}

TEST_F(ProfileExports, RefusedRequestsReturnNullWithOrWithoutALogLine) {
  std::vector<uint8_t> big(1048577, 7);
  std::string batch = "{";
  for (int i = 0; i < 301; ++i) batch += (i ? ",\"u" : "\"u") + std::to_string(i) + "\":0";
  batch += "}";
  std::string many = "[";
  for (int i = 0; i < 201; ++i) many += (i ? ",\"u" : "\"u") + std::to_string(i) + "\"";
  many += "]";
  const std::string handle = " handle=" + std::to_string(h);
  struct Case {
    const char* name;
    std::function<char*()> call;
    std::string line;  // the failure line, "" when none is written
  };
  const std::vector<Case> cases{
      {"NULL avatar", [&] { return Kandro_PutAvatar(h, nullptr, 5, 1); }, ""},
      {"empty avatar", [&] { return Kandro_PutAvatar(h, big.data(), 0, 1); }, ""},
      {"avatar too large", [&] { return Kandro_PutAvatar(h, big.data(), 1048577, 1); },
       "ERROR mobile: PutAvatar failed" + handle + " err=avatar must be 1 to 1048576 bytes"},
      {"coloured avatar too large",
       [&] { return Kandro_PutAvatarOnColor(h, big.data(), 1048577, 1, text("red")); },
       "ERROR mobile: PutAvatarOnColor failed" + handle + " err=avatar must be 1 to 1048576 bytes"},
      {"media too large", [&] { return Kandro_PutProfileMedia(h, big.data(), 1048577); },
       "ERROR mobile: PutProfileMedia failed" + handle +
           " err=profile media must be 1 to 1048576 bytes"},
      {"NULL media", [&] { return Kandro_PutProfileMedia(h, nullptr, 3); }, ""},
      {"empty batch", [&] { return Kandro_GetProfiles(h, text("{}")); },
       "ERROR mobile: GetProfiles failed" + handle + " err=a profile batch holds 1 to 300 peers"},
      {"batch of 301", [&] { return Kandro_GetProfiles(h, text(batch)); },
       "ERROR mobile: GetProfiles failed" + handle + " err=a profile batch holds 1 to 300 peers"},
      {"absent profile", [&] { return Kandro_SetProfile(h, nullptr); },
       "ERROR mobile: SetProfile failed" + handle + " err=unexpected end of JSON input"},
      {"NULL media id", [&] { return Kandro_DeleteProfileMedia(h, nullptr); }, ""},
      {"NULL media id to fetch", [&] { return Kandro_GetProfileMedia(h, text("b"), nullptr); }, ""},
      {"order list not JSON", [&] { return Kandro_OrderProfileMedia(h, text("[x")); }, ""},
      {"order list absent", [&] { return Kandro_OrderProfileMedia(h, nullptr); }, ""},
      {"thumbnail list of numbers",
       [&] { return Kandro_GetProfileMediaThumbs(h, text("b"), text("[1]")); }, ""},
      {"no contacts", [&] { return Kandro_UpsertContacts(h, text("[]")); },
       "ERROR mobile: UpsertContacts failed" + handle + " err=upsert takes 1 to 200 contacts"},
      {"201 deletions", [&] { return Kandro_DeleteContacts(h, text(many), 1); },
       "ERROR mobile: DeleteContacts failed" + handle + " err=upsert takes 1 to 200 contacts"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    EXPECT_EQ(c.call(), nullptr);
    auto lines = log.containing(" failed");
    if (c.line.empty()) {
      EXPECT_TRUE(lines.empty()) << lines.front();
    } else {
      EXPECT_EQ(lines, std::vector<std::string>{c.line});
    }
  }
  // Arguments that do not decode are logged with the decoder's text.
  for (auto* call :
       {+[](unsigned long long c) { return Kandro_SetProfile(c, text("[1]")); },
        +[](unsigned long long c) { return Kandro_GetProfiles(c, text("{\"a\":-1}")); },
        +[](unsigned long long c) { return Kandro_SyncContacts(c, text("[]")); },
        +[](unsigned long long c) { return Kandro_DeleteContacts(c, text("{}"), 1); },
        +[](unsigned long long c) { return Kandro_UpsertContacts(c, text("[1]")); }}) {
    log.clear();
    EXPECT_EQ(call(h), nullptr);
    auto lines = log.containing(" failed" + handle + " err=");
    EXPECT_EQ(lines.size(), 1u);
  }
  // 300 entries are a full batch, not too many.
  std::string full = "{";
  for (int i = 0; i < 300; ++i) full += (i ? ",\"u" : "\"u") + std::to_string(i) + "\":0";
  full += "}";
  EXPECT_NE(take(Kandro_GetProfiles(h, text(full))), "<NULL>");
}

TEST_F(ProfileExports, UnknownHandlesSendNothing) {
  const unsigned long long unknown = h + 1000;
  uint8_t b = 1;
  EXPECT_EQ(Kandro_GetProfile(unknown, text("bob"), 0), nullptr);
  EXPECT_EQ(Kandro_PutAvatar(unknown, &b, 1, 1), nullptr);
  EXPECT_EQ(Kandro_SyncContacts(unknown, nullptr), nullptr);
  EXPECT_EQ(Kandro_PresencePrivacy(unknown, 1, 1), nullptr);
  EXPECT_EQ(Kandro_ServerSupportsProfileMedia(unknown), 0);
  EXPECT_EQ(Kandro_ServerSupportsBlockList(unknown), 0);
  EXPECT_EQ(Kandro_ServerProfileMediaItems(unknown), 0);
  Kandro_SetOnProfileResult(unknown, nullptr, nullptr);
  EXPECT_EQ(Kandro_ServerSupportsProfileMedia(h), 1);
  EXPECT_EQ(Kandro_ServerSupportsBlockList(h), 1);
  EXPECT_TRUE(log.containing("unknown handle").empty());
  EXPECT_TRUE(log.containing(" failed").empty());
}

}  // namespace
}  // namespace kandro::mobile
