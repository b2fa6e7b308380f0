// The documents the app decodes, byte for byte: key order, omitted keys and
// the escaping of the service's encoder.
#include "sdk/mobile/event_documents.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace kandro::mobile {
namespace {

frame::MessageHeader header(std::string kind = "") {
  frame::MessageHeader h;
  h.MessageID = "m-1";
  h.Timestamp = 1700000000123;
  h.SenderID = "alice";
  h.TargetID = "bob";
  h.Kind = std::move(kind);
  h.Sequence = 9;  // never part of a document
  return h;
}

TEST(MessageDocument, GoldenForms) {
  frame::MessageHeader withEntities = header();
  withEntities.Entities = {{"bold", 0, 2, ""}, {"link", 3, 4, "https://x.test/?a=1&b=2"}};
  frame::MessageHeader group = header();
  group.TargetID = "g-team";
  frame::MessageHeader sealedGroup = group;
  sealedGroup.E2E = "v1";
  frame::MessageHeader noHeader;

  struct Case {
    const char* name;
    frame::MessageHeader h;
    std::string body;
    const char* want;
  };
  const std::array<Case, 5> cases{{
      {"plain text with markup escaped", header(), "1 < 2 && 3 > 2",
       R"({"sender":"alice","target":"bob","message_id":"m-1","ts":1700000000123,)"
       R"("body":"1 \u003c 2 \u0026\u0026 3 \u003e 2","security":"clear"})"},
      {"entities, url only when set", withEntities, "hi all",
       R"({"sender":"alice","target":"bob","message_id":"m-1","ts":1700000000123,)"
       R"("body":"hi all","entities":[{"type":"bold","offset":0,"length":2},)"
       R"({"type":"link","offset":3,"length":4,"url":"https://x.test/?a=1\u0026b=2"}],)"
       R"("security":"clear"})"},
      {"unencrypted group message has no security", group, "x",
       R"({"sender":"alice","target":"g-team","message_id":"m-1","ts":1700000000123,)"
       R"("body":"x"})"},
      {"encrypted group message", sealedGroup, "x",
       R"({"sender":"alice","target":"g-team","message_id":"m-1","ts":1700000000123,)"
       R"("body":"x","security":"encrypted"})"},
      {"no header, invalid UTF-8 body", noHeader, "a\xff\n",
       R"({"sender":"","target":"","message_id":"","ts":0,"body":"a\ufffd\n","security":"clear"})"},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(messageJSON(c.h, c.body, securityLabel(c.h)), c.want);
  }
}

TEST(MessageEventDocument, BodyEmbeddedCompactly) {
  auto doc = messageEventJSON(header("edit"),
                              "{ \"edit\" : {\"message_id\": \"m-0\",\n \"text\": \"a <b> & c\"} }",
                              "clear");
  ASSERT_TRUE(doc.ok());
  EXPECT_EQ(*doc, R"({"sender":"alice","target":"bob","message_id":"m-1","ts":1700000000123,)"
                  R"("kind":"edit","body":{"edit":{"message_id":"m-0",)"
                  R"("text":"a \u003cb\u003e \u0026 c"}},"security":"clear"})");

  // Escapes already in the body stay as written; numbers keep their form.
  auto kept = messageEventJSON(header("vote"), R"({"v":[1.50,-0,"q\"\u00e9"]})", "");
  ASSERT_TRUE(kept.ok());
  EXPECT_EQ(*kept, R"({"sender":"alice","target":"bob","message_id":"m-1","ts":1700000000123,)"
                   R"("kind":"vote","body":{"v":[1.50,-0,"q\"\u00e9"]}})");

  // A raw line separator is escaped as the writer escapes it; other raw
  // UTF-8 stays as it is.
  auto lines = messageEventJSON(header("vote"),
                                "{\"v\":\"a\xE2\x80\xA8"
                                "\xC3\xA9\"}",
                                "");
  ASSERT_TRUE(lines.ok());
  EXPECT_EQ(*lines, R"({"sender":"alice","target":"bob","message_id":"m-1","ts":1700000000123,)"
                    R"("kind":"vote","body":{"v":"a\u2028)"
                    "\xC3\xA9\"}}");
}

TEST(MessageEventDocument, RefusesBodiesThatAreNotOneJsonValue) {
  const std::array<std::pair<const char*, const char*>, 5> cases{{
      {"empty", ""},
      {"plain text", "hello"},
      {"two values", "{} {}"},
      {"cut off", "{\"a\":"},
      {"only whitespace", "  "},
  }};
  for (const auto& [name, body] : cases) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(messageEventJSON(header("reaction"), body, "clear").ok());
  }
}

// The document embeds the body one level down: a body may nest one level less
// than the app's reader takes, so that the whole document stays within it.
TEST(MessageEventDocument, RefusesBodiesTooDeepToEmbed) {
  auto nested = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  const auto deepest = messageEventJSON(header("vote"), nested(json::kMaxDepth - 1), "");
  ASSERT_TRUE(deepest.ok());
  EXPECT_TRUE(json::accept(*deepest));
  EXPECT_FALSE(messageEventJSON(header("vote"), nested(json::kMaxDepth), "").ok());
  EXPECT_FALSE(messageEventJSON(header("vote"), nested(100000), "").ok());
}

TEST(CommandDocuments, EveryKeyWrittenInOrder) {
  frame::MessageDeletedCommand d;
  d.CommandID = "c-1";
  d.Sequence = 18446744073709551615ull;
  d.Timestamp = -5;
  d.MessageID = "m-<1>";
  d.PeerID = "bob";
  d.Scope = "for_everyone";
  EXPECT_EQ(messageDeletedJSON(d),
            R"({"command_id":"c-1","sequence":18446744073709551615,"ts":-5,"actor":"",)"
            R"("message_id":"m-\u003c1\u003e","peer_id":"bob","scope":"for_everyone"})");

  frame::ChatClearedCommand c;
  EXPECT_EQ(chatClearedJSON(c),
            R"({"command_id":"","sequence":0,"ts":0,"actor":"","peer_id":"","scope":""})");
  c.Actor = "alice";
  c.PeerID = "bob";
  c.Scope = "for_me";
  c.Sequence = 3;
  c.Timestamp = 1700000000000;
  EXPECT_EQ(chatClearedJSON(c),
            R"({"command_id":"","sequence":3,"ts":1700000000000,"actor":"alice",)"
            R"("peer_id":"bob","scope":"for_me"})");
}

}  // namespace
}  // namespace kandro::mobile
