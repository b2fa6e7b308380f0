#include "pkg/frame/records_profile.h"

#include <gtest/gtest.h>

#include "pkg/frame/records_test_util.h"

namespace kandro::frame {
namespace {

using testing::golden;

ProfileView fullView() {
  ProfileView v;
  v.Username = "al";
  v.Rev = 3;
  v.UpdatedAt = 5;
  v.Fields = {{"name", {.Value = "Al", .Public = true}},
              {"bio", {.Value = "<hi>", .Public = false, .Visibility = "contacts"}}};
  v.Phones = {{.Value = "+1", .Public = false}};
  v.Avatar = ProfileAvatar{.Kind = "photo", .Rev = 2, .Public = true};
  v.Media = {{.ID = "m1", .Kind = "photo", .Size = 100, .Width = 10, .Height = 20}};
  v.Deleted = true;
  v.Email = "a@x";
  return v;
}

ProfileView namedView(std::string name) {
  ProfileView v;
  v.Username = std::move(name);
  return v;
}

TEST(ProfileRecordsTest, GoldenViews) {
  testing::runAll({
      golden("view embeds the profile data at the same level", fullView(),
             R"({"username":"al","rev":3,"updated_at":5,"fields":{"bio":{"value":)"
             R"("\u003chi\u003e","public":false,"visibility":"contacts"},"name":{"value":"Al",)"
             R"("public":true}},"phones":[{"value":"+1","public":false}],"avatar":{"kind":)"
             R"("photo","rev":2,"public":true},"media":[{"id":"m1","kind":"photo","size":100,)"
             R"("w":10,"h":20}],"deleted":true,"email":"a@x"})"),
      golden("minimal view", ProfileView{}, R"({"username":"","rev":0,"updated_at":0})"),
      golden("avatar writes public even when false",
             ProfileAvatar{.Visibility = "all", .Color = "#000", .Emoji = "x"},
             R"({"public":false,"visibility":"all","color":"#000","emoji":"x"})"),
      golden("empty data", ProfileData{}, "{}"),
  });
}

TEST(ProfileRecordsTest, GoldenRequestsAndAnswers) {
  testing::runAll({
      golden("get", ProfileRequest{.Op = "get", .ReqID = "p1", .Username = "al", .Rev = 3},
             R"({"op":"get","req_id":"p1","username":"al","rev":3})"),
      golden("picture upload with public flag false",
             ProfileRequest{.Op = "avatar_put",
                            .ReqID = "p2",
                            .Avatar = {0xFF, 0xFE},
                            .AvatarPublic = false,
                            .AvatarColor = "#fff"},
             R"({"op":"avatar_put","req_id":"p2","avatar":"//4=","avatar_public":false,)"
             R"("avatar_color":"#fff"})"),
      golden("batch with sorted revisions",
             ProfileRequest{.Op = "get_batch", .ReqID = "p3", .Revs = {{"zed", 1}, {"al", 0}}},
             R"({"op":"get_batch","req_id":"p3","revs":{"al":0,"zed":1}})"),
      golden("set",
             ProfileRequest{
                 .Op = "set",
                 .Profile = ProfileData{.Fields = {{"name", {.Value = "A", .Public = true}}}}},
             R"({"op":"set","profile":{"fields":{"name":{"value":"A","public":true}}}})"),
      golden(
          "media order",
          ProfileRequest{.Op = "media_order", .Media = {1}, .MediaID = "m", .MediaIDs = {"b", "a"}},
          R"({"op":"media_order","media":"AQ==","media_id":"m","media_ids":["b","a"]})"),
      golden("batch answer",
             ProfileResponse{
                 .Op = "result", .ReqID = "p3", .Profiles = {namedView("al")}, .Gone = {"x"}},
             R"({"op":"result","req_id":"p3","profiles":[{"username":"al","rev":0,)"
             R"("updated_at":0}],"gone":["x"]})"),
      golden("single profile answer",
             ProfileResponse{
                 .Op = "result", .Username = "al", .NotModified = true, .Profile = namedView("al")},
             R"({"op":"result","username":"al","not_modified":true,"profile":{"username":"al",)"
             R"("rev":0,"updated_at":0}})"),
      golden("error answer", ProfileResponse{.Op = "error", .ReqID = "a4", .Error = "not_found"},
             R"({"op":"error","req_id":"a4","error":"not_found"})"),
      golden("picture and media answer",
             ProfileResponse{.Op = "avatar_get",
                             .AvatarRev = 4,
                             .AvatarKind = "photo",
                             .Avatar = {0, 0},
                             .MediaID = "m",
                             .MediaKind = "video",
                             .Media = {9},
                             .Thumbs = {{.ID = "t", .Data = {}}}},
             R"({"op":"avatar_get","avatar_rev":4,"avatar_kind":"photo","avatar":"AAA=",)"
             R"("media_id":"m","media_kind":"video","media":"CQ==","thumbs":[{"id":"t",)"
             R"("data":""}]})"),
  });
}

TEST(ProfileRecordsTest, OptionalPublicFlagKeepsAbsentApartFromFalse) {
  Result<ProfileRequest> absent = decodeJson<ProfileRequest>(R"({"op":"avatar_put"})");
  Result<ProfileRequest> falseFlag =
      decodeJson<ProfileRequest>(R"({"op":"avatar_put","avatar_public":false})");
  ASSERT_TRUE(absent.ok() && falseFlag.ok());
  EXPECT_FALSE(absent->AvatarPublic.has_value());
  ASSERT_TRUE(falseFlag->AvatarPublic.has_value());
  EXPECT_FALSE(*falseFlag->AvatarPublic);
}

}  // namespace
}  // namespace kandro::frame
