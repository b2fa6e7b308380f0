// The clear part of encrypted group messages and the service's role on a
// deletion.
#include "sdk/client/keys/group_clear.h"

#include <gtest/gtest.h>

#include "pkg/frame/json_record.h"

namespace kandro::client {
namespace {

std::vector<uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

std::string clearText(const std::optional<frame::GroupClear>& c) {
  return c ? *frame::encodeJson(*c) : "none";
}

TEST(GroupClear, ClearPartByKind) {
  const struct {
    const char* kind;
    const char* body;
    const char* clear;  // "none", or the clear part's JSON
  } cases[] = {
      {"text", "not even json", "none"},
      {"edit", R"({"edit":{"message_id":"m1","text":"x"}})", R"({"ref":"m1"})"},
      {"reaction", R"({"reaction":{"message_id":"m2","emoji":"+"}})", R"({"ref":"m2"})"},
      {"delete", R"({"delete":{"message_id":"m3","role":"owner"}})", R"({"ref":"m3"})"},
      {"vote", R"({"vote":{"message_id":"m4","option":1,"options":[1,2],"remove":true}})",
       R"({"ref":"m4","vote":{"message_id":"m4","option":1,"options":[1,2],"remove":true}})"},
      {"vote", R"({"vote":{"message_id":"m5","option":1,"open":true}})", R"({"ref":"m5"})"},
      {"post",
       R"({"post":{"text":"q","poll":{"question":"?","options":["a","b","c","d"],"quiz":{"correct":1}}}})",
       R"({"poll":{"options":4,"quiz":true}})"},
      {"post", R"({"post":{"poll":{"question":"?","options":["a","b"],"multiple":true}}})",
       R"({"poll":{"options":2,"multiple":true}})"},
      {"post", R"({"post":{"poll":{"question":"?","options":["a"],"open":true}}})", "none"},
      {"post", R"({"post":{"text":"no poll"}})", "none"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.body);
    auto clear = groupClearOf(c.kind, bytes(c.body));
    ASSERT_TRUE(clear.ok()) << clear.error().message();
    EXPECT_EQ(clearText(*clear), c.clear);
  }
}

TEST(GroupClear, EventsThatNameNoMessageAreRefused) {
  const struct {
    const char* kind;
    const char* body;
    bool namesNoMessage;  // else: a decoding error
  } cases[] = {
      {"reaction", R"({"edit":{"message_id":"m1","text":"x"}})", true},
      {"edit", R"({"edit":{"message_id":"","text":"x"}})", true},
      {"vote", R"({})", true},
      {"delete", R"({"delete":{"message_id":""}})", true},
      {"edit", R"(not json)", false},
      {"vote", R"([1])", false},
      {"vote", R"({"vote":{"message_id":5}})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.body);
    auto clear = groupClearOf(c.kind, bytes(c.body));
    ASSERT_FALSE(clear.ok());
    EXPECT_EQ(clear.error() == ErrEventNamesNoMessage, c.namesNoMessage) << clear.error().message();
  }
}

TEST(GroupClear, DeletionCarriesTheRoleTheServiceStamped) {
  frame::MessageHeader h;
  h.Kind = "delete";
  const auto body = bytes(R"({"delete":{"message_id":"m1","role":"owner"}})");
  EXPECT_EQ(withServerRole(h, body), bytes(R"({"delete":{"message_id":"m1"}})"));
  h.Group = frame::GroupClear{};
  h.Group->Role = "member";
  EXPECT_EQ(withServerRole(h, body), bytes(R"({"delete":{"message_id":"m1","role":"member"}})"));
  EXPECT_EQ(withServerRole(h, bytes("not json")), bytes("not json"));
  h.Kind = "text";
  EXPECT_EQ(withServerRole(h, body), body);
}

}  // namespace
}  // namespace kandro::client
