#include "app/client/group_payloads.h"

#include <array>
#include <functional>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kandro::app {
namespace {

using nlohmann::json;

struct DecodeCase {
  const char* name;
  std::function<bool(std::string_view)> decode;
  const char* document;
  bool ok;
};

bool asOp(std::string_view t) { return decodeGroupOpPayload(t).ok(); }
bool asNotice(std::string_view t) { return decodeGroupNotice(t).ok(); }
bool asBody(std::string_view t) { return decodeGroupEventBody(t).ok(); }
bool asCursor(std::string_view t) { return decodeGroupCursor(t).ok(); }

#define RESULT(payload) R"({"type":"result","result":)" payload "}"

TEST(GroupPayloadsTest, StrictDecodingTable) {
  const std::array cases{
      DecodeCase{"reply with op, req_id and ok", asOp, R"({"op":"list","req_id":"r1","ok":true})",
                 true},
      DecodeCase{"reply without op", asOp, R"({"req_id":"r1","ok":true})", false},
      DecodeCase{"reply with numeric op", asOp, R"({"op":7})", false},
      DecodeCase{"ok as the string true", asOp, R"({"op":"list","ok":"true"})", false},
      DecodeCase{"limit with a fraction", asOp, R"({"op":"history","limit":1.5})", false},
      DecodeCase{"limit written whole with a fraction", asOp, R"({"op":"history","limit":50.0})",
                 true},
      DecodeCase{"unknown key ignored", asOp, R"({"op":"sync","seq":12,"e2e":true})", true},
      DecodeCase{"null fields are absent", asOp, R"({"op":"sync","ok":null,"groups":null})", true},
      DecodeCase{"after at the largest unsigned value", asOp,
                 R"({"op":"members","after":18446744073709551615})", true},
      DecodeCase{"negative after", asOp, R"({"op":"members","after":-1})", false},
      DecodeCase{"after beyond 64 bits", asOp, R"({"op":"members","after":18446744073709551616})",
                 false},
      DecodeCase{"group info without room_id", asOp, R"({"op":"list","groups":[{"name":"x"}]})",
                 false},
      DecodeCase{"group info with extra keys", asOp,
                 R"({"op":"list","groups":[{"room_id":"g-1","blocked":true}]})", true},
      DecodeCase{"group info last not base64", asOp,
                 R"({"op":"list","groups":[{"room_id":"g-1","last":"a*"}]})", false},
      DecodeCase{"member without role", asOp, R"({"op":"members","member_list":[{"user_id":"u"}]})",
                 false},
      DecodeCase{"member without joined_at", asOp,
                 R"({"op":"members","member_list":[{"user_id":"u","role":"admin"}]})", true},
      DecodeCase{"stream beyond signed 64 bits", asOp,
                 R"({"op":"sync","streams":{"g-1":9223372036854775808}})", false},
      DecodeCase{"cursor map value not a cursor", asOp, R"({"op":"sync","cursors":{"g-1":3}})",
                 false},
      DecodeCase{"avatar_data not base64", asOp, R"({"op":"avatar_get","avatar_data":"@@@@"})",
                 false},
      DecodeCase{"avatar_data unpadded", asOp, R"({"op":"avatar_get","avatar_data":"YWI"})", false},
      DecodeCase{"avatar without rev", asOp, R"({"op":"avatar_get","avatar":{"kind":"color"}})",
                 false},
      DecodeCase{"reactions without message_id", asOp,
                 R"({"op":"reactions","reactions":[{"counts":{"x":1}}]})", false},
      DecodeCase{"reaction count with a fraction", asOp,
                 R"({"op":"reactions","reactions":[{"message_id":"m","counts":{"x":1.5}}]})",
                 false},
      DecodeCase{"notice with only type", asNotice, R"({"type":"keys"})", true},
      DecodeCase{"notice without type", asNotice, R"({"room":"g-1"})", false},
      DecodeCase{"notice with a bad result rejects the notice", asNotice, RESULT(R"({"ok":true})"),
                 false},
      DecodeCase{"notice result not an object", asNotice, RESULT("[1]"), false},
      DecodeCase{"notice negative seq", asNotice, R"({"type":"sent","seq":-3})", false},
      DecodeCase{"notice fractional ts", asNotice, R"({"type":"event","ts":1.25})", false},
      DecodeCase{"notice replay as a number", asNotice, R"({"type":"event","replay":1})", false},
      DecodeCase{"body with a wrongly typed member", asBody, R"({"members":"alice"})", false},
      DecodeCase{"body empty", asBody, "{}", true},
      DecodeCase{"cursor without stream_created", asCursor, R"({"seq":1})", false},
      DecodeCase{"cursor bucket beyond 32 bits", asCursor,
                 R"({"seq":1,"stream_created":2,"bucket":2147483648})", false},
      DecodeCase{"cursor negative seq", asCursor, R"({"seq":-1,"stream_created":2})", false},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.decode(c.document), c.ok) << c.document;
  }
}

TEST(GroupPayloadsTest, ReplyFieldsDecodeAndSuccessNeedsOkTrue) {
  auto reply = decodeGroupNotice(
      R"({"type":"result","result":{"op":"sync","req_id":"7","ok":true,"more":true,)"
      R"("streams":{"g-1":-5},"behind":["g-1"],"after":18446744073709551615,)"
      R"("before":{"seq":3,"stream_created":9},"avatar_data":"YWI=",)"
      R"("groups":[{"room_id":"g-1","members":3,"notify":false,"avatar":{"rev":2}}]}})");
  ASSERT_TRUE(reply.ok());
  ASSERT_TRUE(reply->result);
  const GroupOpPayload& p = *reply->result;
  EXPECT_TRUE(p.succeeded());
  EXPECT_EQ(p.reqId, "7");
  EXPECT_EQ(p.streams->at("g-1"), -5);
  EXPECT_EQ(p.after, std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(p.before, (GroupCursor{3, 9, std::nullopt}));
  EXPECT_EQ(p.avatarData, (std::vector<uint8_t>{'a', 'b'}));
  ASSERT_EQ(p.groups->size(), 1u);
  EXPECT_EQ(p.groups->front().members, 3);
  EXPECT_EQ(p.groups->front().avatar, (GroupAvatarWire{2, {}, {}, {}}));
  EXPECT_FALSE(p.error);

  auto bare = decodeGroupOpPayload(R"({"op":"list","req_id":"r"})");
  ASSERT_TRUE(bare.ok());
  EXPECT_FALSE(bare->succeeded());
  auto refused = decodeGroupOpPayload(R"({"op":"list","ok":false,"error":"not allowed"})");
  ASSERT_TRUE(refused.ok());
  EXPECT_FALSE(refused->succeeded());
  EXPECT_EQ(refused->error, "not allowed");
}

TEST(GroupPayloadsTest, EncodingWritesOnlyPresentFields) {
  EXPECT_EQ(json::parse(encodeGroupOpPayload(GroupOpPayload("leave", "g-1"))),
            json({{"op", "leave"}, {"room_id", "g-1"}}));
  EXPECT_EQ(json::parse(encodeGroupOpPayload(GroupOpPayload("list", std::nullopt))),
            json({{"op", "list"}}));

  GroupOpPayload create("create", std::nullopt);
  create.members = std::vector<std::string>{};
  create.avatarData = std::vector<uint8_t>{'a', 'b', 'c', 'd'};
  create.cursors = std::map<std::string, GroupCursor>{{"g-1", GroupCursor{4, 5, 0}}};
  create.after = std::numeric_limits<uint64_t>::max();
  const json written = json::parse(encodeGroupOpPayload(create));
  EXPECT_EQ(written["members"], json::array());
  EXPECT_EQ(written["avatar_data"], "YWJjZA==");
  EXPECT_EQ(written["cursors"]["g-1"], json({{"seq", 4}, {"stream_created", 5}, {"bucket", 0}}));
  EXPECT_EQ(written["after"].get<uint64_t>(), std::numeric_limits<uint64_t>::max());
  EXPECT_FALSE(written.contains("poll_ids"));

  // What is written reads back as the same record.
  auto back = decodeGroupOpPayload(encodeGroupOpPayload(create));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->avatarData, create.avatarData);
  EXPECT_EQ(back->cursors, create.cursors);
}

TEST(GroupPayloadsTest, CursorsCompareBucketsAndRoundTrip) {
  EXPECT_NE((GroupCursor{1, 2, 0}), (GroupCursor{1, 2, std::nullopt}));
  EXPECT_EQ((GroupCursor{1, 2, std::nullopt}), (GroupCursor{1, 2, std::nullopt}));
  const GroupCursor c{std::numeric_limits<uint64_t>::max(), -3, -7};
  auto back = decodeGroupCursor(encodeGroupCursor(c));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, c);
  EXPECT_EQ(encodeGroupCursor(GroupCursor{1, 2, std::nullopt}), R"({"seq":1,"stream_created":2})");
}

TEST(GroupPayloadsTest, NoticeBodyKeepsCompactTextOfTheValue) {
  struct Case {
    const char* name;
    const char* body;
    std::optional<std::string> kept;
  };
  const std::array cases{
      Case{"object", R"({ "b": 2, "a": "x" })", std::string(R"({"a":"x","b":2})")},
      Case{"text keeps its quotes", R"("hi")", std::string(R"("hi")")},
      Case{"null is absent", "null", std::nullopt},
      Case{"empty object", "{}", std::string("{}")},
      Case{"integer beyond a double's precision", "9007199254740993",
           std::string("9007199254740992")},
      Case{"slash escaped", R"({"u":"a/b"})", std::string(R"({"u":"a\/b"})")},
      Case{"fraction kept", R"([0.5,true,null])", std::string("[0.5,true,null]")},
      Case{"whole number written with a fraction", "3.0", std::string("3")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto n = decodeGroupNotice(std::string(R"({"type":"event","body":)") + c.body + "}");
    ASSERT_TRUE(n.ok());
    EXPECT_EQ(n->body, c.kept);
  }
}

TEST(GroupPayloadsTest, EventBodyRoundTripsAndCardReadsLeniently) {
  auto body = decodeGroupEventBody(
      R"({"members":["a","b"],"role":"admin","add_by":"admins","avatar":{"rev":4,"kind":"emoji"},"x":1})");
  ASSERT_TRUE(body.ok());
  EXPECT_EQ(body->addBy, "admins");
  auto again = decodeGroupEventBody(encodeGroupEventBody(*body));
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->members, body->members);
  EXPECT_EQ(again->avatar, body->avatar);
  EXPECT_EQ(encodeGroupEventBody(GroupEventBody{}), "{}");

  auto card = decodeGroupCardView(R"({"name":null,"color":"#fff"})");
  ASSERT_TRUE(card);
  EXPECT_EQ(card->name, "");
  EXPECT_EQ(card->desc, "");
  EXPECT_EQ(card->color, "#fff");
  EXPECT_EQ(card->avatarRev, 0);
  EXPECT_FALSE(decodeGroupCardView("[]"));
}

}  // namespace
}  // namespace kandro::app
