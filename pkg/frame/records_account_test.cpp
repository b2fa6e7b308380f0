#include "pkg/frame/records_account.h"

#include <gtest/gtest.h>

#include "pkg/frame/records_test_util.h"

namespace kandro::frame {
namespace {

using testing::decodes;
using testing::golden;

const ContactRecord kFullContact{.KandroID = "k",
                                 .GivenName = "G",
                                 .FamilyName = "F",
                                 .MiddleName = "M",
                                 .Organization = "O",
                                 .JobTitle = "J",
                                 .Phones = {"+1"},
                                 .Emails = {"e@x"},
                                 .Notes = "n",
                                 .UpdatedAt = 7,
                                 .Blocked = true,
                                 .Rev = 8};
constexpr const char* kFullContactJson =
    R"({"kandro_id":"k","given_name":"G","family_name":"F","middle_name":"M",)"
    R"("organization":"O","job_title":"J","phones":["+1"],"emails":["e@x"],"notes":"n",)"
    R"("updated_at":7,"blocked":true,"rev":8})";

TEST(AccountRecordsTest, GoldenContacts) {
  testing::runAll({
      golden("deletion is an upsert of a deleted record",
             ContactsRequest{.Op = "upsert",
                             .ReqID = "c1",
                             .Contacts = {{.KandroID = "bob", .UpdatedAt = 10, .Deleted = true}}},
             R"({"op":"upsert","req_id":"c1","contacts":[{"kandro_id":"bob","updated_at":10,)"
             R"("deleted":true}]})"),
      golden("reading the privacy setting leaves privacy out",
             ContactsRequest{.Op = "privacy", .ReqID = "c2"}, R"({"op":"privacy","req_id":"c2"})"),
      golden("setting privacy writes it even when false",
             ContactsRequest{.Op = "privacy", .ReqID = "c3", .Privacy = ContactsPrivacy{}},
             R"({"op":"privacy","req_id":"c3","privacy":{"hide_activity":false}})"),
      golden("sync from the start", ContactsRequest{.Op = "sync", .Cursor = SyncCursor{}},
             R"({"op":"sync","cursor":{"seq":0,"stream_created":0}})"),
      golden("unblock", ContactsRequest{.Op = "block", .Block = ContactBlock{.KandroID = "x"}},
             R"({"op":"block","block":{"kandro_id":"x","blocked":false}})"),
      golden("full contact", kFullContact, kFullContactJson),
      golden("changes answer",
             ContactsResponse{.Op = "changes",
                              .ReqID = "c4",
                              .Contacts = {kFullContact},
                              .Cursor = SyncCursor{.Seq = 5, .StreamCreated = 6},
                              .More = true,
                              .Rejected = {{.Index = 1, .Error = "bad"}}},
             std::string(R"({"op":"changes","req_id":"c4","contacts":[)") + kFullContactJson +
                 R"(],"cursor":{"seq":5,"stream_created":6},"more":true,"rejected":[)"
                 R"({"index":1,"error":"bad"}]})"),
      golden("privacy answer",
             ContactsResponse{
                 .Op = "privacy", .Privacy = ContactsPrivacy{.HideActivity = true}, .Error = "e"},
             R"({"op":"privacy","privacy":{"hide_activity":true},"error":"e"})"),
      golden("rejection with id", ContactRejection{.Index = 0, .KandroID = "k", .Error = ""},
             R"({"index":0,"kandro_id":"k","error":""})"),
  });
}

TEST(AccountRecordsTest, GoldenPushKeysModerationReports) {
  testing::runAll({
      golden("push register with prefs",
             PushRegister{.Platform = "apns",
                          .Env = "sandbox",
                          .Token = "t",
                          .VoIPToken = "v",
                          .Prefs = PushPrefs{.Messages = true},
                          .DataOnly = true},
             R"({"platform":"apns","env":"sandbox","token":"t","voip_token":"v","prefs":)"
             R"({"messages":true,"files":false,"calls":false},"data_only":true})"),
      golden("push result", PushRegisterResult{.Status = "ok"}, R"({"status":"ok"})"),
      golden("keys put with raw record kept byte for byte",
             KeysRequest{.Op = "put",
                         .ReqID = "k1",
                         .Record = RawJson{R"({"b":1, "a":[true,null]})"},
                         .Have = {{"bob", {.Epoch = 2, .Version = 9}}}},
             R"({"op":"put","req_id":"k1","record":{"b":1, "a":[true,null]},"have":{"bob":)"
             R"({"e":2,"v":9}}})"),
      golden("keys link with password",
             KeysRequest{.Op = "link",
                         .Link = RawJson{"[1,2]"},
                         .Password = "pw",
                         .Backup = RawJson{R"("x")"},
                         .CodewordAuth = "ca"},
             R"({"op":"link","link":[1,2],"password":"pw","backup":"x","codeword_auth":"ca"})"),
      golden("keys answer",
             KeysResponse{.Op = "get_batch",
                          .Records = {RawJson{R"({"u":"x"})"}, RawJson{"[1, 2]"}},
                          .Gone = {"g"},
                          .More = {"m"},
                          .MinEpoch = 3,
                          .Link = RawJson{R"("s")"},
                          .RetryAfter = 30,
                          .Error = "e",
                          .Backup = RawJson{"{}"},
                          .CodewordKind = "argon2id"},
             R"({"op":"get_batch","records":[{"u":"x"},[1, 2]],"gone":["g"],"more":["m"],)"
             R"("min_epoch":3,"link":"s","retry_after":30,"error":"e","backup":{},)"
             R"("codeword_kind":"argon2id"})"),
      decodes(
          "raw fields keep their exact text, null included",
          R"( { "op" : "get", "record" :  {"z" : 1 } , "link":null })",
          KeysRequest{.Op = "get", .Record = RawJson{R"({"z" : 1 })"}, .Link = RawJson{"null"}}),
      decodes("raw list elements keep their exact text",
              R"({"op":"x","records":[ {"a" : "\u003c"} ,  7 ]})",
              KeysResponse{.Op = "x", .Records = {RawJson{R"({"a" : "\u003c"})"}, RawJson{"7"}}}),
      golden("moderation with the required keys", ModerationOp{}, R"({"req_id":"","op":""})"),
      golden("moderation with every key",
             ModerationOp{.ReqID = "r",
                          .Op = "ban",
                          .User = "u",
                          .Room = "g",
                          .Post = "p",
                          .Report = "rp",
                          .Reason = "spam",
                          .OK = true,
                          .Error = "e"},
             R"({"req_id":"r","op":"ban","user":"u","room":"g","post":"p","report":"rp",)"
             R"("reason":"spam","ok":true,"error":"e"})"),
      golden("message report",
             MessageReport{.Target = "message", .MessageID = "m", .Reason = "spam"},
             R"({"target":"message","message_id":"m","reason":"spam"})"),
      golden("post report with every key",
             MessageReport{.Target = "post",
                           .User = "u",
                           .Room = "c",
                           .MessageID = "m",
                           .SentAt = 5,
                           .Reason = "other",
                           .Comment = "c",
                           .Forwards = {"a", "b"},
                           .Thumb = "dGg=",
                           .App = "kandro-linux"},
             R"({"target":"post","user":"u","room":"c","message_id":"m","sent_at":5,)"
             R"("reason":"other","comment":"c","forwards":["a","b"],"thumb":"dGg=",)"
             R"("app":"kandro-linux"})"),
  });
}

TEST(AccountRecordsTest, PushGroupsFlagNeverTravels) {
  PushRegister withGroups{.Platform = "p", .Token = "t", .Groups = true};
  Result<std::string> encoded = encodeJson(withGroups);
  ASSERT_TRUE(encoded.ok());
  EXPECT_EQ(*encoded, R"({"platform":"p","token":"t"})");
  Result<PushRegister> decoded =
      decodeJson<PushRegister>(R"({"platform":"p","token":"t","groups":true,"-":true})");
  ASSERT_TRUE(decoded.ok());
  EXPECT_FALSE(decoded->Groups);
}

TEST(AccountRecordsTest, InvalidRawJsonFailsTheEncoding) {
  const std::array<std::string, 4> bad = {"{bad", "[1,]", "1 2", "\xEF\xBB\xBF{}"};
  for (const std::string& text : bad) {
    SCOPED_TRACE(text);
    Result<std::string> encoded = encodeJson(KeysRequest{.Op = "put", .Record = RawJson{text}});
    ASSERT_FALSE(encoded.ok());
    EXPECT_TRUE(errors::is(encoded.error(), ErrInvalidRawJson));
    EXPECT_EQ(encoded.error().message(), "frame: encode KeysRequest: record: not valid json");
  }
  Result<std::string> inList =
      encodeJson(KeysResponse{.Op = "x", .Records = {RawJson{"1"}, RawJson{"nul"}}});
  ASSERT_FALSE(inList.ok());
  EXPECT_EQ(inList.error().message(), "frame: encode KeysResponse: records[1]: not valid json");
}

}  // namespace
}  // namespace kandro::frame
