#include "sdk/client/dispatch/resync_cursors.h"

#include <gtest/gtest.h>

#include <array>

namespace kandro::client {
namespace {

ResyncCursors fromJson(std::string_view text) {
  auto c = frame::decodeJson<ResyncCursors>(text);
  EXPECT_TRUE(c.ok()) << c.error().message();
  return c.ok() ? *c : ResyncCursors{};
}

TEST(ResyncCursors, JsonRoundTripLeavesOutAbsentParts) {
  const std::array<std::string_view, 3> texts{
      "{}", R"({"text":{"seq":12,"stream_created":34},"history":"h1"})",
      R"({"text":{"seq":1,"stream_created":2},"file":{"seq":3,"stream_created":4},)"
      R"("cmd":{"seq":5,"stream_created":6},"history":"x"})"};
  for (auto t : texts) {
    SCOPED_TRACE(t);
    auto back = frame::encodeJson(fromJson(t));
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(*back, t);
  }
}

TEST(ResyncCursors, AdvancedOnlyOnRealProgress) {
  const auto base = fromJson(R"({"text":{"seq":10,"stream_created":1},"history":"h1"})");
  struct Case {
    const char* name;
    std::string next;
    bool want;
  };
  const std::array<Case, 7> cases{{
      {"same cursors", R"({"text":{"seq":10,"stream_created":1},"history":"h1"})", false},
      {"higher seq", R"({"text":{"seq":11,"stream_created":1}})", true},
      {"lower seq on the same stream", R"({"text":{"seq":9,"stream_created":1}})", false},
      {"new stream with a smaller seq", R"({"text":{"seq":1,"stream_created":2}})", true},
      {"a cursor that was absent", R"({"cmd":{"seq":0,"stream_created":0}})", true},
      {"only an empty history", R"({"history":""})", false},
      {"new history", R"({"history":"h2"})", true},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cursorsAdvanced(base, fromJson(c.next)), c.want);
  }
}

TEST(HistoryRequest, KeyOrderAndOmissions) {
  HistoryRequestPayload empty;
  EXPECT_EQ(*frame::encodeJson(empty), R"({"type":"history_request","cursors":{}})");
  HistoryRequestPayload full;
  full.LastReceivedSeq = {{"bob", 5}};
  full.LastReceivedCmdSeq = 6;
  full.LastReceivedFileSeq = 7;
  full.Cursors.History = "h";
  full.Continue = true;
  EXPECT_EQ(*frame::encodeJson(full),
            R"({"type":"history_request","last_received_seq":{"bob":5},)"
            R"("last_received_cmd_seq":6,"last_received_file_seq":7,"cursors":{"history":"h"},)"
            R"("continue":true})");
}

TEST(HistoryAck, CheapTestBeforeDecoding) {
  EXPECT_TRUE(looksLikeHistoryAck(R"({"type":"history_ack","more":true})"));
  EXPECT_FALSE(looksLikeHistoryAck(R"( {"type":"history_ack"})"));
  EXPECT_FALSE(looksLikeHistoryAck(R"({"type":"history_acks"})"));
  EXPECT_FALSE(looksLikeHistoryAck(""));
}

}  // namespace
}  // namespace kandro::client
