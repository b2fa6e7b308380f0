#include "pkg/frame/records_group.h"

#include <gtest/gtest.h>

#include "pkg/frame/records_test_util.h"

namespace kandro::frame {
namespace {

using testing::decodes;
using testing::golden;

TEST(GroupRecordsTest, GoldenOperations) {
  testing::runAll({
      golden("request with only op and room", GroupOpPayload{.Op = "info", .RoomID = "g-1"},
             R"({"op":"info","room_id":"g-1"})"),
      golden("op is written even when empty", GroupOpPayload{}, R"({"op":""})"),
      golden("sync writes map keys sorted",
             GroupOpPayload{.Op = "sync",
                            .Cursors = {{"g-b", {.Seq = 5, .StreamCreated = 100}},
                                        {"g-a", {.Seq = 1, .StreamCreated = 2, .Bucket = -1}}},
                            .Streams = {{"z", 1}, {"a", 2}}},
             R"({"op":"sync","cursors":{"g-a":{"seq":1,"stream_created":2,"bucket":-1},)"
             R"("g-b":{"seq":5,"stream_created":100}},"streams":{"a":2,"z":1}})"),
      golden("reply with nested records",
             GroupOpPayload{
                 .Op = "list",
                 .ReqID = "7",
                 .OK = true,
                 .Groups = {{.RoomID = "g-1",
                             .Type = "channel",
                             .Members = 3,
                             .Last = {0x01, 0x02, 0xFF},
                             .E2E = true,
                             .Avatar = GroupAvatar{}}},
                 .Before = GroupCursor{.Seq = 3, .StreamCreated = 4},
                 .Limit = 50,
                 .More = true,
                 .After = 12,
                 .MemberList = {{.UserID = "u", .Role = "owner", .JoinedAt = 5}},
                 .Reactions = {{.MessageID = "m", .Counts = {{"👍", 2}, {"❤", 1}}, .Votes = {1, 0}}},
                 .AvatarData = {0, 1, 2, 3},
                 .AvatarRev = 9,
                 .NotModified = true},
             R"({"op":"list","req_id":"7","ok":true,"groups":[{"room_id":"g-1",)"
             R"("type":"channel","members":3,"last":"AQL/","e2e":true,"avatar":{"rev":0}}],)"
             R"("before":{"seq":3,"stream_created":4},"limit":50,"more":true,"after":12,)"
             R"("member_list":[{"user_id":"u","role":"owner","joined_at":5}],"reactions":[)"
             R"({"message_id":"m","counts":{"❤":1,"👍":2},"votes":[1,0]}],)"
             R"("avatar_data":"AAECAw==","avatar_rev":9,"not_modified":true})"),
      golden("settings request",
             GroupOpPayload{
                 .Op = "meta",
                 .RoomID = "g",
                 .Type = "group",
                 .Name = "N",
                 .Desc = "D",
                 .Members = {"a", "b"},
                 .Role = "admin",
                 .Error = "e",
                 .Rooms = {"r"},
                 .Behind = {"b"},
                 .Gone = {"x"},
                 .Deleted = {"d"},
                 .On = true,
                 .Access = "invite",
                 .E2E = true,
                 .Seq = 8,
                 .Card = "c",
                 .AddBy = "admins",
                 .Forward = "none",
                 .Invite = "tok",
                 .Revoke = true,
                 .MessageID = "m",
                 .MessageIDs = {"m1"},
                 .PollIDs = {"p1"},
                 .ClearDesc = true,
                 .Avatar = GroupAvatar{.Rev = 1, .Kind = "emoji", .Color = "#f00", .Emoji = "🎉"},
                 .ClearAvatar = true},
             R"({"op":"meta","room_id":"g","type":"group","name":"N","desc":"D",)"
             R"("members":["a","b"],"role":"admin","error":"e","rooms":["r"],"behind":["b"],)"
             R"("gone":["x"],"deleted":["d"],"on":true,"access":"invite","e2e":true,"seq":8,)"
             R"("card":"c","add_by":"admins","forward":"none","invite":"tok","revoke":true,)"
             R"("message_id":"m","message_ids":["m1"],"poll_ids":["p1"],"clear_desc":true,)"
             R"("avatar":{"rev":1,"kind":"emoji","color":"#f00","emoji":"🎉"},)"
             R"("clear_avatar":true})"),
  });
}

TEST(GroupRecordsTest, GoldenNestedRecords) {
  testing::runAll({
      golden("avatar rev written when 0", GroupAvatar{}, R"({"rev":0})"),
      golden("group info with every key",
             GroupInfo{.RoomID = "g",
                       .Type = "t",
                       .Role = "r",
                       .Name = "n",
                       .Desc = "d",
                       .Owner = "o",
                       .Members = 2,
                       .Last = {0x7B},
                       .Notify = true,
                       .E2E = true,
                       .Card = "c",
                       .Access = "a",
                       .AddBy = "ab",
                       .Forward = "f",
                       .Avatar = GroupAvatar{.Rev = 4},
                       .Blocked = true},
             R"({"room_id":"g","type":"t","role":"r","name":"n","desc":"d","owner":"o",)"
             R"("members":2,"last":"ew==","notify":true,"e2e":true,"card":"c","access":"a",)"
             R"("add_by":"ab","forward":"f","avatar":{"rev":4},"blocked":true})"),
      golden("member", GroupMemberInfo{.UserID = "u", .Role = "member"},
             R"({"user_id":"u","role":"member"})"),
      golden("reactions always write counts", GroupReactions{.MessageID = "m"},
             R"({"message_id":"m","counts":{}})"),
      golden("reactions with my votes",
             GroupReactions{.MessageID = "m", .Counts = {{"x", 0}}, .Mine = {"x"}, .MyVotes = {2}},
             R"({"message_id":"m","counts":{"x":0},"mine":["x"],"my_votes":[2]})"),
      golden("empty event", GroupEvent{}, "{}"),
      golden("event with members and avatar",
             GroupEvent{.Members = {"a", "b"},
                        .Owner = "o",
                        .Avatar = GroupAvatar{.Rev = 2, .Kind = "emoji", .Emoji = "🎉"}},
             R"({"members":["a","b"],"owner":"o","avatar":{"rev":2,"kind":"emoji",)"
             R"("emoji":"🎉"}})"),
      golden("delete event", GroupDeleteEvent{.MessageID = "m"}, R"({"message_id":"m"})"),
      golden("delete event with role", GroupDeleteEvent{.MessageID = "m", .Role = "admin"},
             R"({"message_id":"m","role":"admin"})"),
      golden("poll ref writes options when 0", GroupPollRef{}, R"({"options":0})"),
      golden("quiz poll ref", GroupPollRef{.Options = 4, .Multiple = true, .Quiz = true},
             R"({"options":4,"multiple":true,"quiz":true})"),
      golden("empty clear part", GroupClear{}, "{}"),
      decodes("cursor map with null entry and unknown keys",
              R"({"op":"sync","cursors":{"g":null},"extra":[1,{"y":2}]})",
              GroupOpPayload{.Op = "sync", .Cursors = {{"g", GroupCursor{}}}}),
  });
}

}  // namespace
}  // namespace kandro::frame
