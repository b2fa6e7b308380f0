// Callback documents nested far deeper than any record of the SDK, as a peer
// can make a group message body or a member of any document it writes: every
// decoder refuses them like a malformed document, without walking them (a
// walk by recursion ran out of stack at 50,000 levels, and under
// AddressSanitizer at 5,000), while the same document at an honest depth still
// decodes.
#include <array>
#include <functional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "app/client/callback_payloads.h"
#include "app/client/group_payloads.h"
#include "internal/json/json_reader.h"
#include "internal/json/nested_document.h"

namespace kandro::app {
namespace {

constexpr size_t kHonestDepth = 3;
constexpr size_t kHostileDepth = 50'000;

struct DeepCase {
  const char* name;
  std::function<bool(std::string_view)> decodes;
  // The document around a nested value; "@" stands for it.
  const char* document;
};

std::string fill(std::string_view document, const std::string& value) {
  std::string out(document);
  out.replace(out.find('@'), 1, value);
  return out;
}

bool notice(std::string_view t) { return decodeGroupNotice(t).ok(); }

// A group message as another member's app sends it, with the body a nested
// object.
#define GROUP_EVENT(kind)                                                                  \
  R"({"type":"event","room":"g-1","sender":"bob","message_id":"e1","seq":7,"kind":")" kind \
  R"(","body":@})"

const std::array kCases{
    DeepCase{"group edit", notice, GROUP_EVENT("edit")},
    DeepCase{"group post", notice, GROUP_EVENT("post")},
    DeepCase{"group vote", notice, GROUP_EVENT("vote")},
    DeepCase{"group system event", notice, GROUP_EVENT("meta_changed")},
    DeepCase{"group typing", notice,
             R"({"type":"typing","room":"g-1","user":"bob","state":"typing","extra":@})"},
    DeepCase{"group operation result", notice,
             R"({"type":"result","result":{"op":"info","req_id":"r1","ok":true,"extra":@}})"},
    DeepCase{"group operation reply", [](auto t) { return decodeGroupOpPayload(t).ok(); },
             R"({"op":"list","ok":true,"groups":[{"room_id":"g-1","extra":@}]})"},
    DeepCase{"group event body", [](auto t) { return decodeGroupEventBody(t).ok(); },
             R"({"members":["bob"],"extra":@})"},
    DeepCase{"group cursor", [](auto t) { return decodeGroupCursor(t).ok(); },
             R"({"seq":1,"stream_created":2,"extra":@})"},
    DeepCase{"group card", [](auto t) { return decodeGroupCardView(t).has_value(); },
             R"({"name":"Trip","extra":@})"},
    DeepCase{"message", [](auto t) { return decodePayload(t).ok(); },
             R"({"sender":"bob","target":"alice","message_id":"m1","ts":1,"body":"hi","extra":@})"},
    DeepCase{"message event", [](auto t) { return decodeMessageEventPayload(t).ok(); },
             R"({"sender":"bob","target":"alice","message_id":"e1","ts":1,"kind":"edit",
                 "body":{"edit":{"message_id":"m1","text":"x"},"extra":@}})"},
    DeepCase{"message event media entities",
             [](auto t) { return decodeMessageEventPayload(t).ok(); },
             R"({"sender":"bob","target":"alice","message_id":"e1","ts":1,"kind":"media",
                 "body":{"media":{"file_id":"f1","type":"photo","entities":[@]}}})"},
    DeepCase{"group message event body", [](auto t) { return decodeMessageEventBody(t).ok(); },
             R"({"edit":{"message_id":"m1","text":"x","media":[{"file_id":"f1","type":"photo",
                 "entities":[@]}]}})"},
    DeepCase{"deleted message", [](auto t) { return decodeMessageDeletedPayload(t).ok(); },
             R"({"command_id":"c","sequence":1,"ts":1,"actor":"bob","message_id":"m1",
                 "peer_id":"bob","scope":"all","extra":@})"},
    DeepCase{"cleared chat", [](auto t) { return decodeChatClearedPayload(t).ok(); },
             R"({"command_id":"c","sequence":1,"ts":1,"actor":"bob","peer_id":"bob",
                 "scope":"all","extra":@})"},
    DeepCase{"password change", [](auto t) { return decodePasswordChangedPayload(t).ok(); },
             R"({"access_token":"a","extra":@})"},
    DeepCase{"user search", [](auto t) { return decodeUserSearchResultPayload(t).ok(); },
             R"({"matches":["bob"],"channels":[{"room_id":"g-1","extra":@}]})"},
};

TEST(DeepDocumentsTest, EveryCallbackDecoderRefusesHostileNestingAndReadsHonestOnes) {
  for (const DeepCase& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.decodes(fill(c.document, kandro::json::nestedObject(kHonestDepth))));
    EXPECT_FALSE(c.decodes(fill(c.document, kandro::json::nestedObject(kHostileDepth))));
  }
}

TEST(DeepDocumentsTest, NoticeNestingStopsAtTheReadersDepth) {
  // The body sits one level inside the notice.
  const std::string deepest =
      fill(GROUP_EVENT("edit"), kandro::json::nestedObject(json::kMaxDepth - 1));
  auto decoded = decodeGroupNotice(deepest);
  ASSERT_TRUE(decoded.ok());
  EXPECT_EQ(decoded->body, kandro::json::nestedObject(json::kMaxDepth - 1));
  EXPECT_FALSE(
      decodeGroupNotice(fill(GROUP_EVENT("edit"), kandro::json::nestedObject(json::kMaxDepth)))
          .ok());
}

TEST(DeepDocumentsTest, NoticeBodyTextAtTheDepthLimitFormsAgain) {
  // What a notice keeps of its body is read again by the handlers: a body at
  // the deepest a notice can hold decodes as a message-event body as well.
  const std::string body = R"({"edit":{"message_id":"m1","text":"x","media":[{"file_id":"f1",)"
                           R"("type":"photo","entities":[)" +
                           kandro::json::nestedObject(json::kMaxDepth - 6) + "]}]}}";
  auto decoded = decodeGroupNotice(fill(GROUP_EVENT("edit"), body));
  ASSERT_TRUE(decoded.ok());
  ASSERT_TRUE(decoded->body.has_value());
  EXPECT_TRUE(decodeMessageEventBody(*decoded->body).ok());
}

}  // namespace
}  // namespace kandro::app
