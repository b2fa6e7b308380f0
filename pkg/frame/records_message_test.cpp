#include "pkg/frame/records_message.h"

#include <gtest/gtest.h>

#include "pkg/frame/records_test_util.h"

namespace kandro::frame {
namespace {

using testing::decodes;
using testing::golden;

TEST(MessageRecordsTest, GoldenHeaders) {
  testing::runAll({
      golden("only id and target", MessageHeader{.MessageID = "m-1", .TargetID = "bob"},
             R"({"message_id":"m-1","to":"bob"})"),
      golden("empty header", MessageHeader{}, "{}"),
      golden("every field",
             MessageHeader{.MessageID = "m-2",
                           .Sequence = 18446744073709551615u,
                           .Timestamp = -5,
                           .SenderID = "alice",
                           .TargetID = "g-team",
                           .Persistent = true,
                           .Kind = "edit",
                           .Retransmit = true,
                           .Entities = {{.Type = "bold", .Offset = 0, .Length = 4},
                                        {.Type = "link",
                                         .Offset = 5,
                                         .Length = 3,
                                         .URL = "https://a.example/?q=1&r=<2>"}},
                           .E2E = "v1",
                           .ReceiptStatus = "read",
                           .MediaType = "photo",
                           .Group = GroupClear{.Ref = "m-0",
                                               .Vote = MessageVoteEvent{.MessageID = "p-1",
                                                                        .Options = {0, 2}},
                                               .Poll = GroupPollRef{.Options = 3},
                                               .Role = "admin"}},
             R"({"message_id":"m-2","sequence":18446744073709551615,"ts":-5,"from":"alice",)"
             R"("to":"g-team","persistent":true,"kind":"edit","retransmit":true,"entities":[)"
             R"({"type":"bold","offset":0,"length":4},{"type":"link","offset":5,"length":3,)"
             R"("url":"https://a.example/?q=1\u0026r=\u003c2\u003e"}],"e2e":"v1",)"
             R"("receipt_status":"read","media_type":"photo","group":{"ref":"m-0","vote":)"
             R"({"message_id":"p-1","option":0,"options":[0,2]},"poll":{"options":3},)"
             R"("role":"admin"}})"),
  });
}

TEST(MessageRecordsTest, GoldenEvents) {
  testing::runAll({
      golden("edit with media removed",
             MessageEditEvent{
                 .MessageID = "m1", .Text = "hi", .Media = std::vector<MessageMediaEvent>{}},
             R"({"message_id":"m1","text":"hi","media":[]})"),
      golden("edit with media unchanged", MessageEditEvent{.MessageID = "m1", .Text = "hi"},
             R"({"message_id":"m1","text":"hi"})"),
      golden(
          "edit with new media and role",
          MessageEditEvent{.MessageID = "m1",
                           .Text = "",
                           .Entities = {{.Type = "code", .Offset = 1, .Length = 2}},
                           .Media = std::vector<MessageMediaEvent>{{.FileID = "f", .Type = "gif"}},
                           .Role = "admin"},
          R"({"message_id":"m1","text":"","entities":[{"type":"code","offset":1,)"
          R"("length":2}],"media":[{"file_id":"f","type":"gif"}],"role":"admin"})"),
      golden("reaction on the peer's message",
             MessageReactionEvent{.MessageID = "m", .Emoji = "👍", .PeerMessage = true},
             R"({"message_id":"m","emoji":"👍","peer_message":true})"),
      golden("reaction taken back",
             MessageReactionEvent{.MessageID = "m", .Emoji = "x", .Remove = true},
             R"({"message_id":"m","emoji":"x","remove":true})"),
      golden("receipt", MessageReceiptEvent{.MessageID = "m", .Status = "played"},
             R"({"message_id":"m","status":"played"})"),
      golden("single vote for option 0", MessageVoteEvent{.MessageID = "p"},
             R"({"message_id":"p","option":0})"),
      golden("withdrawn open multiple vote",
             MessageVoteEvent{
                 .MessageID = "p", .Option = 1, .Options = {1, 4}, .Remove = true, .Open = true},
             R"({"message_id":"p","option":1,"options":[1,4],"remove":true,"open":true})"),
      golden(
          "post with a quiz",
          MessagePostEvent{.Text = "t",
                           .Poll = MessagePoll{.Question = "q?",
                                               .Options = {"a", "b"},
                                               .Quiz = PollQuiz{.Correct = {1}, .Explanation = "e"},
                                               .Open = true}},
          R"({"text":"t","poll":{"question":"q?","options":["a","b"],"quiz":)"
          R"({"correct":[1],"explanation":"e"},"open":true}})"),
      golden("empty post", MessagePostEvent{}, "{}"),
      golden("poll without options writes the empty list", MessagePoll{.Multiple = true},
             R"({"question":"","options":[],"multiple":true})"),
      golden("media with every field",
             MessageMediaEvent{.FileID = "f",
                               .Type = "photo",
                               .MIME = "image/jpeg",
                               .Size = 1234,
                               .W = 640,
                               .H = 480,
                               .DurationMs = 1500,
                               .Thumb = "AAEC",
                               .ExpiresAt = 99,
                               .Caption = "c",
                               .Entities = {{.Type = "b", .Offset = 0, .Length = 1}},
                               .Spoiler = true,
                               .Store = "s3"},
             R"({"file_id":"f","type":"photo","mime":"image/jpeg","size":1234,"w":640,)"
             R"("h":480,"duration_ms":1500,"thumb":"AAEC","expires_at":99,"caption":"c",)"
             R"("entities":[{"type":"b","offset":0,"length":1}],"spoiler":true,"store":"s3"})"),
      golden("media with only the required keys", MessageMediaEvent{},
             R"({"file_id":"","type":""})"),
  });
}

TEST(MessageRecordsTest, GoldenChatFrames) {
  testing::runAll({
      golden("refused delivery",
             DeliveryReceipt{.MessageID = "m1",
                             .Status = 128,
                             .Timestamp = 1700000000000,
                             .Error = "blocked by Kandro"},
             R"({"message_id":"m1","status":128,"ts":1700000000000,"error":"blocked by Kandro"})"),
      golden("group delivery with sequence", DeliveryReceipt{.Status = 255, .Seq = 42},
             R"({"status":255,"seq":42})"),
      golden("app state", PresenceStatus{.Status = "foreground"}, R"({"status":"foreground"})"),
      golden(
          "presence answer",
          PresenceStatus{.UserID = "u", .Online = true, .LastSeen = 7, .Device = "d", .Query = "q"},
          R"({"user_id":"u","online":true,"last_seen":7,"device":"d","query":"q"})"),
      golden("typing stopped keeps typing false", TypingIndicator{.To = "bob"},
             R"({"to":"bob","typing":false})"),
      golden("room typing with activity",
             TypingIndicator{.RoomID = "r", .UserID = "u", .Typing = true, .Activity = "audio"},
             R"({"room_id":"r","user_id":"u","typing":true,"activity":"audio"})"),
      golden("delete", MessageDeletePayload{.MessageID = "m1", .PeerID = "bob", .Scope = "all"},
             R"({"message_id":"m1","peer_id":"bob","scope":"all"})"),
      golden("delete of a media message",
             MessageDeletePayload{
                 .MessageID = "m", .PeerID = "p", .Scope = "me", .MediaType = "voice"},
             R"({"message_id":"m","peer_id":"p","scope":"me","media_type":"voice"})"),
      golden("empty deleted command writes every key", MessageDeletedCommand{},
             R"({"command_id":"","sequence":0,"ts":0,"actor":"","message_id":"",)"
             R"("peer_id":"","scope":""})"),
      golden("cleared command",
             ChatClearedCommand{.CommandID = "c1",
                                .Sequence = 7,
                                .Timestamp = 9,
                                .Actor = "a",
                                .PeerID = "p",
                                .Scope = "me"},
             R"({"command_id":"c1","sequence":7,"ts":9,"actor":"a","peer_id":"p","scope":"me"})"),
      golden("clear", ChatClearPayload{}, R"({"peer_id":"","scope":""})"),
  });
}

TEST(MessageRecordsTest, GoldenRoomRequests) {
  testing::runAll({
      golden("create with every field",
             CreateRoomPayload{.RoomID = "r", .Name = "n", .Description = "d", .Type = "public"},
             R"({"room_id":"r","name":"n","desc":"d","type":"public"})"),
      golden("create with only the id", CreateRoomPayload{.RoomID = "r"}, R"({"room_id":"r"})"),
      golden("meta with the name set to empty",
             RoomUpdateMetaPayload{.RoomID = "r1", .Name = std::string()},
             R"({"room_id":"r1","name":""})"),
      golden("meta with the name unchanged", RoomUpdateMetaPayload{.RoomID = "r1"},
             R"({"room_id":"r1"})"),
      golden("meta with only a description",
             RoomUpdateMetaPayload{.RoomID = "r1", .Description = "d"},
             R"({"room_id":"r1","desc":"d"})"),
      golden("kick", RoomKickPayload{.RoomID = "r", .UserID = "u"},
             R"({"room_id":"r","user_id":"u"})"),
      golden("kick with reason", RoomKickPayload{.RoomID = "r", .UserID = "u", .Reason = "x"},
             R"({"room_id":"r","user_id":"u","reason":"x"})"),
      golden("role change", RoomRoleChangePayload{.RoomID = "r", .UserID = "u", .NewRole = "admin"},
             R"({"room_id":"r","user_id":"u","new_role":"admin"})"),
      golden("room delete", RoomDeletePayload{.RoomID = "r"}, R"({"room_id":"r"})"),
      golden("limits", HelloLimits{.ProfileMediaItems = 10}, R"({"profile_media_items":10})"),
      golden("no limits announced", HelloLimits{}, "{}"),
      decodes("meta name null stays absent", R"({"room_id":"r","name":null,"desc":""})",
              RoomUpdateMetaPayload{.RoomID = "r", .Description = std::string()}),
  });
}

}  // namespace
}  // namespace kandro::frame
