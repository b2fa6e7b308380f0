// The requests of profiles, contacts, rooms, search and push, checked as the
// exact frames they put on the wire, and the checks that refuse a request
// before it draws a number or sends anything.
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include <nlohmann/json.hpp>

#include "sdk/client/requests/profile_fixture_for_test.h"
#include "sdk/client/requests/profile_limits.h"

namespace kandro::client {
namespace {

using testsupport::ProfileFixture;

const std::vector<frame::FrameType> kRequestTypes = {
    frame::FrameJoinRoom,       frame::FrameLeaveRoom,    frame::FrameRoomList,
    frame::FrameTyping,         frame::FrameUserSearch,   frame::FrameCreateRoom,
    frame::FrameUpdateRoomMeta, frame::FrameKickMember,   frame::FrameChangeRole,
    frame::FrameDeleteRoom,     frame::FramePushRegister, frame::FramePushUnregister,
    frame::FrameProfile,        frame::FrameContacts,     frame::FrameJoinSwarm,
    frame::FrameLeaveSwarm,     frame::FrameModerationOp};

const std::vector<uint8_t> kPicture = {1, 2, 3};  // "AQID" in base64

struct Golden {
  const char* name;
  std::function<Status(Client&)> send;
  frame::FrameType type;
  uint8_t flags;
  std::string payload;
};

Status st(const RequestOutcome& o) { return o.status; }

frame::ProfileData sampleProfile() {
  frame::ProfileData p;
  p.Fields["bio"] = frame::ProfileField{"hello", true, ""};
  p.Phones.push_back(frame::ProfileField{"+100", false, "contacts"});
  return p;
}

TEST(ProfileRequests, GoldenFramesOfEveryRequest) {
  const std::array cases = {
      Golden{"get profile", [](Client& c) { return st(c.requests().GetProfile("bob", 7)); },
             frame::FrameProfile, 0, R"({"op":"get","req_id":"p1","username":"bob","rev":7})"},
      Golden{"get profile without revision",
             [](Client& c) { return st(c.requests().GetProfile("bob", 0)); }, frame::FrameProfile,
             0, R"({"op":"get","req_id":"p1","username":"bob"})"},
      Golden{"get profiles",
             [](Client& c) {
               return st(c.requests().GetProfiles({{"ann", 3}, {"bob", 0}}));
             },
             frame::FrameProfile, 0,
             R"({"op":"get_batch","req_id":"p1","revs":{"ann":3,"bob":0}})"},
      Golden{
          "set profile", [](Client& c) { return st(c.requests().SetProfile(sampleProfile())); },
          frame::FrameProfile, 0,
          R"({"op":"set","req_id":"p1","profile":{"fields":{"bio":{"value":"hello","public":true}},)"
          R"("phones":[{"value":"+100","public":false,"visibility":"contacts"}]}})"},
      Golden{"put avatar on colour",
             [](Client& c) { return st(c.requests().PutAvatarOnColor(kPicture, "#ff8800", true)); },
             frame::FrameProfile, 0,
             R"({"op":"avatar_put","req_id":"p1","avatar":"AQID","avatar_public":true,)"
             R"("avatar_color":"#ff8800"})"},
      Golden{"put avatar, visibility unchanged",
             [](Client& c) { return st(c.requests().PutAvatar(kPicture, std::nullopt)); },
             frame::FrameProfile, 0, R"({"op":"avatar_put","req_id":"p1","avatar":"AQID"})"},
      Golden{"put private avatar",
             [](Client& c) { return st(c.requests().PutAvatar(kPicture, false)); },
             frame::FrameProfile, 0,
             R"({"op":"avatar_put","req_id":"p1","avatar":"AQID","avatar_public":false})"},
      Golden{"delete avatar", [](Client& c) { return st(c.requests().DeleteAvatar()); },
             frame::FrameProfile, 0, R"({"op":"avatar_delete","req_id":"p1"})"},
      Golden{"get avatar", [](Client& c) { return st(c.requests().GetAvatar("bob", 2)); },
             frame::FrameProfile, 0,
             R"({"op":"avatar_get","req_id":"a1","username":"bob","rev":2})"},
      Golden{"put profile media",
             [](Client& c) { return st(c.requests().PutProfileMedia(kPicture)); },
             frame::FrameProfile, 0, R"({"op":"media_put","req_id":"p1","media":"AQID"})"},
      Golden{"delete profile media",
             [](Client& c) { return st(c.requests().DeleteProfileMedia("x1")); },
             frame::FrameProfile, 0, R"({"op":"media_delete","req_id":"p1","media_id":"x1"})"},
      Golden{"order profile media",
             [](Client& c) {
               return st(c.requests().OrderProfileMedia({"x2", "x1"}));
             },
             frame::FrameProfile, 0,
             R"({"op":"media_order","req_id":"p1","media_ids":["x2","x1"]})"},
      Golden{"get profile media",
             [](Client& c) { return st(c.requests().GetProfileMedia("bob", "x1")); },
             frame::FrameProfile, 0,
             R"({"op":"media_get","req_id":"m1","username":"bob","media_id":"x1"})"},
      Golden{"get profile media thumbs",
             [](Client& c) {
               return st(c.requests().GetProfileMediaThumbs("bob", {"x1", "x2"}));
             },
             frame::FrameProfile, 0,
             R"({"op":"media_thumbs","req_id":"m1","username":"bob","media_ids":["x1","x2"]})"},
      Golden{"upsert contacts",
             [](Client& c) {
               frame::ContactRecord r;
               r.KandroID = "bob";
               r.GivenName = "Bob";
               r.Phones = {"+100"};
               r.UpdatedAt = 5;
               return st(c.requests().UpsertContacts({r}));
             },
             frame::FrameContacts, 0,
             R"({"op":"upsert","req_id":"c1","contacts":[{"kandro_id":"bob","given_name":"Bob",)"
             R"("phones":["+100"],"updated_at":5}]})"},
      Golden{"delete contacts",
             [](Client& c) {
               return st(c.requests().DeleteContacts({"a", "b", "c"}, 9));
             },
             frame::FrameContacts, 0,
             R"({"op":"upsert","req_id":"c1","contacts":[{"kandro_id":"a","updated_at":9,)"
             R"("deleted":true},{"kandro_id":"b","updated_at":9,"deleted":true},)"
             R"({"kandro_id":"c","updated_at":9,"deleted":true}]})"},
      Golden{"sync contacts from the start",
             [](Client& c) { return st(c.requests().SyncContacts(std::nullopt)); },
             frame::FrameContacts, 0, R"({"op":"sync","req_id":"c1"})"},
      Golden{"sync contacts after a cursor",
             [](Client& c) {
               return st(c.requests().SyncContacts(frame::SyncCursor{4, 2}));
             },
             frame::FrameContacts, 0,
             R"({"op":"sync","req_id":"c1","cursor":{"seq":4,"stream_created":2}})"},
      Golden{"block user", [](Client& c) { return st(c.requests().BlockUser("bob", true)); },
             frame::FrameContacts, 0,
             R"({"op":"block","req_id":"c1","block":{"kandro_id":"bob","blocked":true}})"},
      Golden{"unblock user", [](Client& c) { return st(c.requests().BlockUser("bob", false)); },
             frame::FrameContacts, 0,
             R"({"op":"block","req_id":"c1","block":{"kandro_id":"bob","blocked":false}})"},
      Golden{"show activity", [](Client& c) { return st(c.requests().SetHideActivity(false)); },
             frame::FrameContacts, 0,
             R"({"op":"privacy","req_id":"c1","privacy":{"hide_activity":false}})"},
      Golden{"read presence privacy",
             [](Client& c) { return st(c.requests().GetPresencePrivacy()); }, frame::FrameContacts,
             0, R"({"op":"privacy","req_id":"c1"})"},
      Golden{"join room", [](Client& c) { return c.requests().JoinRoom("r1"); },
             frame::FrameJoinRoom, 0, R"({"room_id":"r1"})"},
      Golden{"leave room", [](Client& c) { return c.requests().LeaveRoom("r1"); },
             frame::FrameLeaveRoom, 0, R"({"room_id":"r1"})"},
      Golden{"room list has no payload", [](Client& c) { return c.requests().GetRoomList(); },
             frame::FrameRoomList, 0, ""},
      Golden{"typing goes low", [](Client& c) { return c.requests().SendTyping("r1", true); },
             frame::FrameTyping, 8, R"({"room_id":"r1","typing":true})"},
      Golden{"search users", [](Client& c) { return c.requests().SearchUsers("al"); },
             frame::FrameUserSearch, 0, R"({"prefix":"al"})"},
      Golden{"create room",
             [](Client& c) {
               return c.requests().CreateRoom({"r1", "Crew", "", ""});
             },
             frame::FrameCreateRoom, 0, R"({"room_id":"r1","name":"Crew"})"},
      Golden{"create room in full",
             [](Client& c) {
               return c.requests().CreateRoom({"r1", "Crew", "all of us", "group"});
             },
             frame::FrameCreateRoom, 0,
             R"({"room_id":"r1","name":"Crew","desc":"all of us","type":"group"})"},
      Golden{"rename room",
             [](Client& c) {
               return c.requests().UpdateRoomMeta({"r1", "New", std::nullopt});
             },
             frame::FrameUpdateRoomMeta, 0, R"({"room_id":"r1","name":"New"})"},
      Golden{"clear room name",
             [](Client& c) {
               return c.requests().UpdateRoomMeta({"r1", "", std::nullopt});
             },
             frame::FrameUpdateRoomMeta, 0, R"({"room_id":"r1","name":""})"},
      Golden{"kick without reason",
             [](Client& c) { return c.requests().KickMember("r1", "bob", ""); },
             frame::FrameKickMember, 0, R"({"room_id":"r1","user_id":"bob"})"},
      Golden{"kick with reason",
             [](Client& c) { return c.requests().KickMember("r1", "bob", "spam"); },
             frame::FrameKickMember, 0, R"({"room_id":"r1","user_id":"bob","reason":"spam"})"},
      Golden{"change role", [](Client& c) { return c.requests().ChangeRole("r1", "bob", "admin"); },
             frame::FrameChangeRole, 0, R"({"room_id":"r1","user_id":"bob","new_role":"admin"})"},
      Golden{"delete room", [](Client& c) { return c.requests().DeleteRoom("r1"); },
             frame::FrameDeleteRoom, 0, R"({"room_id":"r1"})"},
      Golden{"join swarm", [](Client& c) { return c.requests().JoinSwarm("s1"); },
             frame::FrameJoinSwarm, 0, R"({"room_id":"s1"})"},
      Golden{"leave swarm", [](Client& c) { return c.requests().LeaveSwarm("s1"); },
             frame::FrameLeaveSwarm, 0, R"({"room_id":"s1"})"},
      Golden{"register push",
             [](Client& c) {
               return c.requests().RegisterPush("linux", "", "tok", "", std::nullopt, false);
             },
             frame::FramePushRegister, 0, R"({"platform":"linux","token":"tok"})"},
      Golden{"register push in full",
             [](Client& c) {
               return c.requests().RegisterPush("ios", "sandbox", "tok", "voip",
                                                frame::PushPrefs{true, false, true}, true);
             },
             frame::FramePushRegister, 0,
             R"({"platform":"ios","env":"sandbox","token":"tok","voip_token":"voip",)"
             R"("prefs":{"messages":true,"files":false,"calls":true},"data_only":true})"},
      Golden{"unregister push", [](Client& c) { return c.requests().UnregisterPush(); },
             frame::FramePushUnregister, 0, "{}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProfileFixture fx;
    fx.hello(R"(["avatar_color","profile_media","block_list"])");
    ASSERT_TRUE(c.send(*fx.client).ok());
    auto w = fx.written(kRequestTypes, 1);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].type, c.type);
    EXPECT_EQ(w[0].flags, c.flags);
    EXPECT_EQ(w[0].stream, 0u);
    EXPECT_EQ(w[0].payload, c.payload);
  }
}

TEST(ProfileRequests, ProfileAndContactsRequestsShareOneCounter) {
  ProfileFixture fx;
  EXPECT_EQ(fx.client->requests().GetProfile("a", 0).id, "p1");
  EXPECT_EQ(fx.client->requests().SyncContacts(std::nullopt).id, "c2");
  EXPECT_EQ(fx.client->requests().GetAvatar("a", 0).id, "a3");
  EXPECT_EQ(fx.client->requests().DeleteAvatar().id, "p4");
  EXPECT_EQ(fx.written({frame::FrameProfile, frame::FrameContacts}, 4).size(), 4u);
}

// A refused request returns no id, draws no number and sends nothing: the
// request after it is numbered 1 and is the only frame written.
struct Refusal {
  const char* name;
  const char* features;
  std::function<RequestOutcome(Client&)> call;
  Error want;
};

TEST(ProfileRequests, RefusalsDrawNoNumberAndSendNothing) {
  const std::vector<uint8_t> empty;
  const std::vector<uint8_t> tooBig(kAvatarMaxBytes + 1, 7);
  std::map<std::string, uint64_t> batch301;
  for (int i = 0; i < 301; ++i) batch301["u" + std::to_string(i)] = 0;
  std::vector<frame::ContactRecord> contacts201(201, frame::ContactRecord{});
  std::vector<std::string> ids201(201, "x");
  const char* all = R"(["avatar_color","profile_media","block_list"])";
  const char* none = "[]";
  const std::array cases = {
      Refusal{"empty batch", all, [](Client& c) { return c.requests().GetProfiles({}); },
              ErrProfileBatchSize},
      Refusal{"batch of 301", all, [&](Client& c) { return c.requests().GetProfiles(batch301); },
              ErrProfileBatchSize},
      Refusal{"empty avatar", all, [&](Client& c) { return c.requests().PutAvatar(empty, true); },
              ErrAvatarSize},
      Refusal{
          "avatar one byte too big", all,
          [&](Client& c) { return c.requests().PutAvatarOnColor(tooBig, "#fff", std::nullopt); },
          ErrAvatarSize},
      Refusal{"media put without the feature, even empty", none,
              [&](Client& c) { return c.requests().PutProfileMedia(empty); }, ErrNoProfileMedia},
      Refusal{"media delete without the feature", none,
              [](Client& c) { return c.requests().DeleteProfileMedia("x"); }, ErrNoProfileMedia},
      Refusal{"media order without the feature", none,
              [](Client& c) { return c.requests().OrderProfileMedia({}); }, ErrNoProfileMedia},
      Refusal{"media get without the feature", none,
              [](Client& c) { return c.requests().GetProfileMedia("a", "x"); }, ErrNoProfileMedia},
      Refusal{"media thumbs without the feature", none,
              [](Client& c) { return c.requests().GetProfileMediaThumbs("a", {"x"}); },
              ErrNoProfileMedia},
      Refusal{"empty media item", all,
              [&](Client& c) { return c.requests().PutProfileMedia(empty); }, ErrProfileMediaSize},
      Refusal{"media item one byte too big", all,
              [&](Client& c) { return c.requests().PutProfileMedia(tooBig); }, ErrProfileMediaSize},
      Refusal{"no contacts", all, [](Client& c) { return c.requests().UpsertContacts({}); },
              ErrContactsUpsertSize},
      Refusal{"201 contacts", all,
              [&](Client& c) { return c.requests().UpsertContacts(contacts201); },
              ErrContactsUpsertSize},
      Refusal{"delete 201 contacts", all,
              [&](Client& c) { return c.requests().DeleteContacts(ids201, 1); },
              ErrContactsUpsertSize},
      Refusal{"block without a block list", none,
              [](Client& c) { return c.requests().BlockUser("b", true); }, ErrNoBlockList},
      Refusal{"hide activity without a block list", none,
              [](Client& c) { return c.requests().SetHideActivity(true); }, ErrNoBlockList},
      Refusal{"read privacy without a block list", none,
              [](Client& c) { return c.requests().GetPresencePrivacy(); }, ErrNoBlockList},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProfileFixture fx;
    fx.hello(c.features);
    auto out = c.call(*fx.client);
    EXPECT_TRUE(errors::is(out.status, c.want)) << out.status.message();
    EXPECT_EQ(out.status.message(), c.want.message());
    EXPECT_EQ(out.id, "");
    EXPECT_EQ(fx.client->requests().DeleteAvatar().id, "p1");
    auto w = fx.written({frame::FrameProfile, frame::FrameContacts}, 1);
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0].payload, R"({"op":"avatar_delete","req_id":"p1"})");
  }
}

TEST(ProfileRequests, SizesAtTheLimitsAreSent) {
  ProfileFixture fx;
  fx.hello(R"(["profile_media"])");
  const std::vector<uint8_t> largest(kAvatarMaxBytes, 7);
  std::map<std::string, uint64_t> batch300;
  for (int i = 0; i < 300; ++i) batch300["u" + std::to_string(i)] = 1;
  std::vector<frame::ContactRecord> contacts200(200, frame::ContactRecord{"k"});
  EXPECT_TRUE(fx.client->requests().PutAvatar(largest, std::nullopt).status.ok());
  EXPECT_TRUE(fx.client->requests().PutProfileMedia(largest).status.ok());
  EXPECT_TRUE(fx.client->requests().GetProfiles(batch300).status.ok());
  EXPECT_TRUE(fx.client->requests().UpsertContacts(contacts200).status.ok());
  auto w = fx.written({frame::FrameProfile, frame::FrameContacts}, 4);
  ASSERT_EQ(w.size(), 4u);
  auto batch = nlohmann::json::parse(w[2].payload);
  EXPECT_EQ(batch["revs"].size(), 300u);
  EXPECT_EQ(nlohmann::json::parse(w[3].payload)["contacts"].size(), 200u);
}

TEST(ProfileRequests, ColourOnlyWhenTheServerKnowsIt) {
  ProfileFixture fx;
  fx.hello("[]");
  EXPECT_TRUE(
      fx.client->requests().PutAvatarOnColor(kPicture, "#ff8800", std::nullopt).status.ok());
  auto w = fx.written({frame::FrameProfile}, 1);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].payload, R"({"op":"avatar_put","req_id":"p1","avatar":"AQID"})");
}

TEST(ProfileRequests, OversizedRequestKeepsItsIdButSendsNothing) {
  ProfileFixture fx;
  frame::ProfileData p;
  p.Fields["bio"].Value = std::string(frame::ProfileFrameMaxBytes, 'x');
  auto out = fx.client->requests().SetProfile(p);
  EXPECT_TRUE(errors::is(out.status, ErrProfileRequestTooLarge));
  EXPECT_EQ(out.status.message(), "request larger than frame.ProfileFrameMaxBytes");
  EXPECT_EQ(out.id, "p1");
  EXPECT_EQ(fx.client->requests().DeleteAvatar().id, "p2");
  auto w = fx.written({frame::FrameProfile}, 1);
  ASSERT_EQ(w.size(), 1u);
  EXPECT_EQ(w[0].payload, R"({"op":"avatar_delete","req_id":"p2"})");
}

TEST(ProfileRequests, RoomTextThatIsNotUtf8FailsToEncode) {
  ProfileFixture fx;
  const std::string bad = "r\xff";
  EXPECT_EQ(
      fx.client->requests().JoinRoom(bad).message().rfind("failed to marshal join request: ", 0),
      0u);
  EXPECT_EQ(fx.client->requests().SendTyping(bad, true).message().rfind(
                "failed to marshal typing request: ", 0),
            0u);
  EXPECT_FALSE(fx.client->requests().SearchUsers(bad).ok());
}

}  // namespace
}  // namespace kandro::client
