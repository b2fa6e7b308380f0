#include "pkg/frame/media_feedback.h"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kandro::frame {
namespace {

std::vector<uint8_t> bytesOf(std::string_view s) { return {s.begin(), s.end()}; }

std::vector<uint8_t> concat(std::string_view head, std::vector<uint8_t> tail) {
  std::vector<uint8_t> out = bytesOf(head);
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

TEST(MediaReportTest, WritesTheExactBinaryReport) {
  MediaFeedback f{.Kind = "report",
                  .IntervalMs = 1000,
                  .VideoReceived = 30,
                  .VideoLost = 2,
                  .VideoPackets = 300,
                  .VideoPacketsExpected = 310,
                  .VideoBytes = 123456,
                  .AudioReceived = 50,
                  .AudioExpected = 51,
                  .DelayGrowthMs = -5,
                  .DelayOverMs = -1,
                  .Usage = 200,
                  .Frames = {{.Seq = 1}}};
  Result<std::vector<uint8_t>> payload = EncodeMediaReport("r", 5, f);
  ASSERT_TRUE(payload.ok());
  const std::string head = R"({"room_id":"r","stream_id":5})";
  std::vector<uint8_t> want = concat(
      head, {0x1E, 0x01, 0x03, 0xE8, 0x00, 0x1E, 0x00, 0x02, 0x00, 0x32, 0x00, 0x33, 0x01, 0x2C,
             0x01, 0x36, 0xFF, 0xFB, 0x00, 0x01, 0xE2, 0x40, 0xFF, 0xFF, 0xFF, 0xFF, 0xC8});
  EXPECT_EQ(*payload, want);
  EXPECT_EQ(payload->size(), head.size() + 27);

  std::optional<MediaFeedbackHeadView> view = MediaFeedbackHead(*payload);
  ASSERT_TRUE(view.has_value());
  EXPECT_EQ(view->Header, (MediaFeedbackHeader{.RoomID = "r", .StreamID = 5}));
  ASSERT_EQ(view->Body.size(), kMediaReportSize);
  EXPECT_EQ(view->Body.data(), payload->data() + head.size() + 1);

  std::optional<MediaFeedback> back = DecodeMediaFeedback(view->Body);
  ASSERT_TRUE(back.has_value());
  MediaFeedback expected = f;
  expected.Frames.clear();
  EXPECT_EQ(*back, expected);
}

TEST(MediaReportTest, CapsAndClampsTheShortFields) {
  struct Case {
    const char* name;
    MediaFeedback in;
    MediaFeedback out;
  };
  const std::array<Case, 6> cases = {{
      {"interval above 65535 is capped", {.IntervalMs = 70000}, {.IntervalMs = 65535}},
      {"every 16-bit counter capped",
       {.VideoReceived = 65536,
        .VideoLost = 4000000000u,
        .VideoPackets = 70000,
        .VideoPacketsExpected = 65535,
        .AudioReceived = 99999,
        .AudioExpected = 100000},
       {.VideoReceived = 65535,
        .VideoLost = 65535,
        .VideoPackets = 65535,
        .VideoPacketsExpected = 65535,
        .AudioReceived = 65535,
        .AudioExpected = 65535}},
      {"delay growth clamped below", {.DelayGrowthMs = -40000}, {.DelayGrowthMs = -32768}},
      {"delay growth clamped above", {.DelayGrowthMs = 40000}, {.DelayGrowthMs = 32767}},
      {"delay growth in range", {.DelayGrowthMs = 1000}, {.DelayGrowthMs = 1000}},
      {"4-byte fields are written whole",
       {.VideoBytes = 4294967295u, .DelayOverMs = -2147483647 - 1, .Usage = 255},
       {.VideoBytes = 4294967295u, .DelayOverMs = -2147483647 - 1, .Usage = 255}},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result<std::vector<uint8_t>> payload = EncodeMediaReport("room", 1, c.in);
    ASSERT_TRUE(payload.ok());
    std::optional<MediaFeedbackHeadView> view = MediaFeedbackHead(*payload);
    ASSERT_TRUE(view.has_value());
    std::optional<MediaFeedback> back = DecodeMediaFeedback(view->Body);
    ASSERT_TRUE(back.has_value());
    MediaFeedback want = c.out;
    want.Kind = "report";
    EXPECT_EQ(*back, want);
  }
}

TEST(MediaReportTest, BodyLengthRules) {
  std::vector<uint8_t> body(30, 0);
  body[0] = 1;
  body[2] = 7;   // interval 7
  body[25] = 9;  // usage
  body[26] = 0xEE;
  std::optional<MediaFeedback> fromLong = DecodeMediaFeedback(body);
  ASSERT_TRUE(fromLong.has_value());
  EXPECT_EQ(*fromLong, (MediaFeedback{.Kind = "report", .IntervalMs = 7, .Usage = 9}));

  EXPECT_FALSE(DecodeMediaFeedback(std::span(body).first(25)).has_value());
  EXPECT_TRUE(DecodeMediaFeedback(std::span(body).first(26)).has_value());
  EXPECT_FALSE(DecodeMediaFeedback({}).has_value());
}

TEST(MediaFeedbackTest, NackTravelsAsJson) {
  MediaFeedback nack{.Kind = "nack", .Frames = {{.Seq = 9, .Missing = 5}}};
  Result<std::vector<uint8_t>> payload = EncodeMediaFeedback("room", 3, nack);
  ASSERT_TRUE(payload.ok());
  std::vector<uint8_t> want = concat(R"({"room_id":"room","stream_id":3})", {0x1E});
  std::vector<uint8_t> body = bytesOf(R"({"kind":"nack","frames":[{"seq":9,"missing":5}]})");
  want.insert(want.end(), body.begin(), body.end());
  EXPECT_EQ(*payload, want);

  std::optional<MediaFeedbackHeadView> view = MediaFeedbackHead(*payload);
  ASSERT_TRUE(view.has_value());
  std::optional<MediaFeedback> back = DecodeMediaFeedback(view->Body);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, nack);
  EXPECT_EQ(back->Frames[0].From, 0);
  EXPECT_FALSE(back->Frames[0].Whole);
}

TEST(MediaFeedbackTest, JsonBodyWithEveryKey) {
  MediaFeedback f{
      .Kind = "report",
      .IntervalMs = 1,
      .VideoReceived = 2,
      .VideoLost = 3,
      .VideoPackets = 4,
      .VideoPacketsExpected = 5,
      .VideoBytes = 6,
      .AudioReceived = 7,
      .AudioExpected = 8,
      .DelayGrowthMs = -9,
      .DelayOverMs = 10,
      .Usage = 11,
      .Frames = {{.Seq = 1, .Missing = 18446744073709551615u, .From = 3, .Whole = true}}};
  const std::string json =
      R"({"kind":"report","interval_ms":1,"video_received":2,"video_lost":3,"video_packets":4,)"
      R"("video_packets_expected":5,"video_bytes":6,"audio_received":7,"audio_expected":8,)"
      R"("delay_growth_ms":-9,"delay_over_ms":10,"usage":11,"frames":[{"seq":1,)"
      R"("missing":18446744073709551615,"from":3,"whole":true}]})";
  EXPECT_EQ(*encodeJson(f), json);
  std::optional<MediaFeedback> back = DecodeMediaFeedback(bytesOf(json));
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, f);
  EXPECT_EQ(*encodeJson(MediaFeedback{}), R"({"kind":""})");
}

TEST(MediaFeedbackTest, HeadFailures) {
  struct Case {
    const char* name;
    std::vector<uint8_t> payload;
  };
  const std::array<Case, 6> cases = {{
      {"no separator", bytesOf(R"({"room_id":"r","stream_id":1})")},
      {"separator first", concat("", {0x1E, '{', '}'})},
      {"empty payload", {}},
      {"header without room id", concat(R"({"stream_id":1})", {0x1E, 1})},
      {"empty room id", concat(R"({"room_id":"","stream_id":1})", {0x1E})},
      {"header not json", concat(R"({"room_id":"r")", {0x1E, '}'})},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(MediaFeedbackHead(c.payload).has_value());
  }
  std::vector<uint8_t> noBody = concat(R"({"room_id":"r","stream_id":1})", {0x1E});
  std::optional<MediaFeedbackHeadView> view = MediaFeedbackHead(noBody);
  ASSERT_TRUE(view.has_value());
  EXPECT_TRUE(view->Body.empty());
}

TEST(MediaFeedbackTest, BadJsonBodiesDoNotDecode) {
  const std::array<std::string, 4> bad = {"{x", R"({"usage":300})", R"({"frames":[{"from":-1}]})",
                                          "\x02"};
  for (const std::string& body : bad) {
    SCOPED_TRACE(body);
    EXPECT_FALSE(DecodeMediaFeedback(bytesOf(body)).has_value());
  }
}

}  // namespace
}  // namespace kandro::frame
