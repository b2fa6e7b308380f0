#include "app/client/callback_payloads.h"

#include <array>
#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace kandro::app {
namespace {

// Whether a document decodes as the record it is offered as.
struct DecodeCase {
  const char* name;
  std::function<bool(std::string_view)> decode;
  const char* document;
  bool ok;
};

bool asPayload(std::string_view t) { return decodePayload(t).ok(); }
bool asEvent(std::string_view t) { return decodeMessageEventPayload(t).ok(); }
bool asDeleted(std::string_view t) { return decodeMessageDeletedPayload(t).ok(); }
bool asCleared(std::string_view t) { return decodeChatClearedPayload(t).ok(); }
bool asPassword(std::string_view t) { return decodePasswordChangedPayload(t).ok(); }
bool asSearch(std::string_view t) { return decodeUserSearchResultPayload(t).ok(); }
bool asNotice(std::string_view t) { return decodeGroupNotice(t).ok(); }

#define EVENT(body) \
  R"({"sender":"a","target":"b","message_id":"e1","ts":5,"kind":"k","body":)" body "}"
#define DELETED(extra) \
  R"({"command_id":"c","ts":1,"actor":"a","message_id":"m","peer_id":"p","scope":"s")" extra "}"

TEST(CallbackPayloadsTest, StrictDecodingTable) {
  const std::array cases{
      DecodeCase{"message minimal", asPayload,
                 R"({"sender":"a","target":"b","message_id":"m","ts":1,"body":"hi"})", true},
      DecodeCase{"message without body", asPayload,
                 R"({"sender":"a","target":"b","message_id":"m","ts":1})", false},
      DecodeCase{"message with null body", asPayload,
                 R"({"sender":"a","target":"b","message_id":"m","ts":1,"body":null})", false},
      DecodeCase{"message with fractional ts", asPayload,
                 R"({"sender":"a","target":"b","message_id":"m","ts":1.5,"body":""})", false},
      DecodeCase{
          "message with ts beyond 64 bits", asPayload,
          R"({"sender":"a","target":"b","message_id":"m","ts":9223372036854775808,"body":""})",
          false},
      DecodeCase{"message with null security", asPayload,
                 R"({"sender":"a","target":"b","message_id":"m","ts":1,"body":"","security":null})",
                 true},
      DecodeCase{"message with numeric security", asPayload,
                 R"({"sender":"a","target":"b","message_id":"m","ts":1,"body":"","security":1})",
                 false},
      DecodeCase{"message entity without length", asPayload,
                 R"({"sender":"a","target":"b","message_id":"m","ts":1,"body":"",)"
                 R"("entities":[{"type":"b","offset":0}]})",
                 false},
      DecodeCase{"top level array", asPayload, "[]", false},
      DecodeCase{"not json", asPayload, "{\"sender\":", false},
      DecodeCase{"event empty body", asEvent, EVENT("{}"), true},
      DecodeCase{"event string body", asEvent, EVENT("\"x\""), false},
      DecodeCase{"event without body", asEvent,
                 R"({"sender":"a","target":"b","message_id":"e1","ts":5,"kind":"k"})", false},
      DecodeCase{"event reaction without emoji", asEvent,
                 EVENT(R"({"reaction":{"message_id":"m0"}})"), false},
      DecodeCase{"event vote with fractional option", asEvent,
                 EVENT(R"({"vote":{"message_id":"p","options":[1.5]}})"), false},
      DecodeCase{"event bad media fails whole event", asEvent,
                 EVENT(R"({"media":{"type":"photo"}})"), false},
      DecodeCase{"event bad edit media list element", asEvent,
                 EVENT(R"({"edit":{"message_id":"m","text":"t","media":[{"file_id":"f"}]}})"),
                 false},
      DecodeCase{"event extra keys ignored", asEvent,
                 EVENT(R"({"reaction":{"message_id":"m0","emoji":"x","peer_message":true}})"),
                 true},
      DecodeCase{"deleted complete", asDeleted, DELETED(R"(,"sequence":7)"), true},
      DecodeCase{"deleted negative sequence", asDeleted, DELETED(R"(,"sequence":-1)"), false},
      DecodeCase{"deleted string sequence", asDeleted, DELETED(R"(,"sequence":"7")"), false},
      DecodeCase{
          "deleted without actor", asDeleted,
          R"({"command_id":"c","sequence":1,"ts":1,"message_id":"m","peer_id":"p","scope":"s"})",
          false},
      DecodeCase{"deleted max sequence", asDeleted, DELETED(R"(,"sequence":18446744073709551615)"),
                 true},
      DecodeCase{"cleared complete", asCleared,
                 R"({"command_id":"c","sequence":1,"ts":1,"actor":"a","peer_id":"p","scope":"s"})",
                 true},
      DecodeCase{"cleared empty document", asCleared, "{}", false},
      DecodeCase{"password empty document", asPassword, "{}", true},
      DecodeCase{"password string expiry", asPassword, R"({"expires_in":"900"})", false},
      DecodeCase{"search empty document", asSearch, "{}", true},
      DecodeCase{"search match not a string", asSearch, R"({"matches":[1]})", false},
      DecodeCase{"search bad channel fails all", asSearch,
                 R"({"matches":["p"],"channels":[{"name":"x"}]})", false},
      DecodeCase{"notice minimal", asNotice, R"({"type":"keys","room":"g1"})", true},
      DecodeCase{"notice without type", asNotice, R"({"room":"g1"})", false},
      DecodeCase{"notice result not an object", asNotice, R"({"type":"result","result":[1]})",
                 false},
      DecodeCase{"notice negative seq", asNotice, R"({"type":"sent","seq":-3})", false},
  };
  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.decode(c.document), c.ok);
  }
}

TEST(CallbackPayloadsTest, MessageKeepsEntitiesAndSecurity) {
  auto p = decodePayload(
      R"({"sender":"a","target":"b","message_id":"m","ts":1700000000123,"body":"hi",)"
      R"("entities":[{"type":"link","offset":0,"length":2,"url":"https://x"}],"security":"suspect"})");
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p->ts, 1700000000123);
  ASSERT_TRUE(p->entities.has_value());
  ASSERT_EQ(p->entities->size(), 1u);
  EXPECT_EQ((*p->entities)[0].url, std::optional<std::string>("https://x"));
  EXPECT_EQ(p->security, std::optional<std::string>("suspect"));

  auto plain = decodePayload(R"({"sender":"a","target":"b","message_id":"m","ts":1,"body":"hi"})");
  ASSERT_TRUE(plain.ok());
  EXPECT_FALSE(plain->entities.has_value());
  EXPECT_FALSE(plain->security.has_value());
}

TEST(CallbackPayloadsTest, EventBodyDecodesEveryMemberPresent) {
  auto e = decodeMessageEventPayload(
      EVENT(R"({"edit":{"message_id":"m0","text":"new"},)"
            R"("media":{"file_id":"f","type":"photo","w":3},)"
            R"("hidden":{"message_id":"m1"},"delete":{"message_id":"m2","role":"owner"}})"));
  ASSERT_TRUE(e.ok());
  const auto& b = e->body;
  ASSERT_TRUE(b.edit.has_value());
  EXPECT_EQ(b.edit->text, "new");
  EXPECT_FALSE(b.edit->entities.has_value());
  EXPECT_FALSE(b.edit->role.has_value());
  EXPECT_FALSE(b.edit->media.has_value());
  ASSERT_TRUE(b.media.has_value());
  EXPECT_EQ(b.media->w, std::optional<int64_t>(3));
  ASSERT_TRUE(b.hidden.has_value());
  EXPECT_EQ(b.hidden->messageId, "m1");
  EXPECT_FALSE(b.hidden->role.has_value());
  ASSERT_TRUE(b.deleteEvent.has_value());
  EXPECT_EQ(b.deleteEvent->role, std::optional<std::string>("owner"));
  EXPECT_FALSE(b.vote || b.reaction || b.receipt || b.file || b.shown);
  EXPECT_FALSE(e->security.has_value());

  auto vote = decodeMessageEventPayload(EVENT(R"({"vote":{"message_id":"p","options":[0,2]}})"));
  ASSERT_TRUE(vote.ok());
  EXPECT_EQ(vote->body.vote->options, (std::optional<std::vector<int64_t>>{{0, 2}}));
  EXPECT_FALSE(vote->body.vote->open.has_value());

  auto reaction =
      decodeMessageEventPayload(EVENT(R"({"reaction":{"message_id":"m","emoji":"x"}})"));
  ASSERT_TRUE(reaction.ok());
  EXPECT_FALSE(reaction->body.reaction->remove.has_value());
}

TEST(CallbackPayloadsTest, OptionalRecordsStayAbsent) {
  auto pw = decodePasswordChangedPayload(R"({"error":"x"})");
  ASSERT_TRUE(pw.ok());
  EXPECT_EQ(pw->error, std::optional<std::string>("x"));
  EXPECT_FALSE(pw->accessToken || pw->refreshToken || pw->expiresIn);

  auto search = decodeUserSearchResultPayload(R"({"matches":["p1"]})");
  ASSERT_TRUE(search.ok());
  EXPECT_EQ(search->matches, (std::optional<std::vector<std::string>>{{"p1"}}));
  EXPECT_FALSE(search->channels.has_value());
}

TEST(CallbackPayloadsTest, TypingStateMapsToActivity) {
  struct Case {
    int32_t state;
    std::optional<PeerActivity> activity;
  };
  const std::array cases{
      Case{0, std::nullopt},
      Case{1, PeerActivity::typing},
      Case{2, PeerActivity::recordingAudio},
      Case{3, PeerActivity::recordingVideo},
      Case{7, PeerActivity::typing},
      Case{-1, PeerActivity::typing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    EXPECT_EQ(peerActivityFromTypingState(c.state), c.activity);
  }
}

}  // namespace
}  // namespace kandro::app
