#include "sdk/client/core/message_payload.h"

#include <gtest/gtest.h>

#include <array>

#include "pkg/frame/frame_types.h"

namespace kandro::client {
namespace {

frame::Frame frameOf(frame::FrameType type, std::string_view payload) {
  frame::Frame f;
  f.Type = type;
  f.Payload = frame::PayloadBytes::copyOf(payload);
  return f;
}

std::string text(const frame::PayloadBytes& b) { return std::string(b.text()); }

TEST(ParseMessage, SplitsAtTheFirstSeparator) {
  struct Case {
    const char* name;
    frame::FrameType type;
    std::string payload;
    std::string wantID;
    std::string wantFrom;
    std::string wantBody;
  };
  const std::array<Case, 8> cases{{
      {"header and text", frame::FrameData, "{\"message_id\":\"m1\",\"from\":\"a\"}\x1ehi", "m1",
       "a", "hi"},
      {"empty header", frame::FrameData, "{}\x1ehi", "", "", "hi"},
      {"room message", frame::FrameRoomMessage,
       "{\"message_id\":\"r\"}\x1e"
       "body",
       "r", "", "body"},
      {"two separators keep the second in the body", frame::FrameData,
       "{\"message_id\":\"m2\"}\x1e"
       "a\x1e"
       "b",
       "m2", "",
       "a\x1e"
       "b"},
      {"empty body", frame::FrameData, "{\"message_id\":\"m3\"}\x1e", "m3", "", ""},
      {"missing separator", frame::FrameData, "just text", "", "", "just text"},
      {"separator at index 0", frame::FrameData,
       "\x1e"
       "{\"message_id\":\"x\"}",
       "", "",
       "\x1e"
       "{\"message_id\":\"x\"}"},
      {"header that is not JSON", frame::FrameData,
       "not json\x1e"
       "body",
       "", "",
       "not json\x1e"
       "body"},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    frame::Frame f = frameOf(c.type, c.payload);
    auto p = ParseMessage(f);
    ASSERT_TRUE(p.ok()) << p.error().message();
    EXPECT_EQ(p->Header.MessageID, c.wantID);
    EXPECT_EQ(p->Header.SenderID, c.wantFrom);
    EXPECT_EQ(text(p->Body), c.wantBody);
    EXPECT_EQ(p->RawFrame, &f);
  }
}

TEST(ParseMessage, RefusesOtherFrameTypes) {
  auto p = ParseMessage(frameOf(frame::FrameDeliveryReceipt, "{}\x1e"));
  ASSERT_FALSE(p.ok());
  EXPECT_EQ(p.error().message(),
            "unsupported frame type: 14 (only FrameData/FrameRoomMessage supported)");
}

TEST(ParseMessage, OptionsShapeHeaderAndBody) {
  const std::string payload =
      "{\"message_id\":\"m1\",\"sequence\":9,\"ts\":5,\"from\":\"a\",\"to\":\"b\",\"kind\":"
      "\"edit\"}"
      "\x1e"
      "body";
  frame::Frame f = frameOf(frame::FrameData, payload);

  auto some = ParseMessage(f, {WithHeaderFields({"ID", "From"})});
  ASSERT_TRUE(some.ok());
  frame::MessageHeader want;
  want.MessageID = "m1";
  want.SenderID = "a";
  EXPECT_EQ(some->Header, want);

  auto aliases = ParseMessage(f, {WithHeaderFields({"target_id", "timestamp", "sequence"})});
  ASSERT_TRUE(aliases.ok());
  EXPECT_EQ(aliases->Header.TargetID, "b");
  EXPECT_EQ(aliases->Header.Timestamp, 5);
  EXPECT_EQ(aliases->Header.Sequence, 9u);
  EXPECT_TRUE(aliases->Header.Kind.empty());

  auto none = ParseMessage(f, {WithHeaderFields({"id"}), WithoutHeader()});
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(none->Header, frame::MessageHeader{});

  auto copy = ParseMessage(f, {WithBodyCopy()});
  ASSERT_TRUE(copy.ok());
  EXPECT_TRUE(copy->Body.owned());
  f.Payload = frame::PayloadBytes::copyOf(std::string_view("other"));
  EXPECT_EQ(text(copy->Body), "body");
}

TEST(BuildPayload, HeaderSeparatorBodyInFieldOrder) {
  frame::MessageHeader h;
  h.MessageID = "m1";
  h.Timestamp = 7;
  h.SenderID = "a";
  h.TargetID = "b";
  const std::string body = "hi";
  auto p = buildPayload(h, {reinterpret_cast<const uint8_t*>(body.data()), body.size()});
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(std::string(p->begin(), p->end()),
            "{\"message_id\":\"m1\",\"ts\":7,\"from\":\"a\",\"to\":\"b\"}\x1ehi");
  frame::Frame f;
  f.Type = frame::FrameData;
  f.Payload = frame::PayloadBytes::own(*p);
  auto back = ParseMessage(f);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->Header, h);
}

}  // namespace
}  // namespace kandro::client
