#include "pkg/frame/records_call.h"

#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "pkg/frame/records_test_util.h"

namespace kandro::frame {
namespace {

using testing::golden;

TEST(CallRecordsTest, Golden) {
  testing::runAll({
      golden("endpoints",
             CallServerEndpoints{.Host = "c1.example",
                                 .WSPort = 8443,
                                 .GRPCPort = 9443,
                                 .QUICPort = 443,
                                 .HTTP3Port = 443},
             R"({"host":"c1.example","ws_port":8443,"grpc_port":9443,"quic_port":443,)"
             R"("http3_port":443})"),
      golden("status query", CallStatusQuery{.CallID = "c"}, R"({"call_id":"c"})"),
      golden("status", CallStatus{.CallID = "c", .State = "ringing"},
             R"({"call_id":"c","state":"ringing"})"),
      golden("keyframe request without call id",
             CallKeyframeRequest{.RoomID = "r", .StreamID = 4294967295u},
             R"({"room_id":"r","stream_id":4294967295})"),
      golden("keyframe request, unanswered",
             CallKeyframeRequest{.CallID = "c", .RoomID = "r", .StreamID = 7, .Unanswered = true},
             R"({"call_id":"c","room_id":"r","stream_id":7,"unanswered":true})"),
      golden("open stream", CallOpenStreamBody{.CallID = "c", .Kind = "video", .RoomID = "r"},
             R"({"call_id":"c","kind":"video","room_id":"r"})"),
      golden("invite without end-to-end encryption",
             CallInviteBody{.CalleeID = "bob", .RoomID = "r", .Kind = "voice"},
             R"({"callee_id":"bob","room_id":"r","kind":"voice"})"),
      golden("encrypted invite",
             CallInviteBody{.CalleeID = "bob", .RoomID = "r", .Kind = "voice", .E2E = true},
             R"({"callee_id":"bob","room_id":"r","kind":"voice","e2e":true})"),
      golden("join media", CallJoinMediaBody{.CallID = "c", .RoomID = "r"},
             R"({"call_id":"c","room_id":"r"})"),
      golden("redirect",
             CallRedirectBody{
                 .CallID = "c", .Addr = "c2:8443", .Endpoints = {.Host = "c2", .WSPort = 8443}},
             R"({"call_id":"c","addr":"c2:8443","endpoints":{"host":"c2","ws_port":8443,)"
             R"("grpc_port":0,"quic_port":0,"http3_port":0}})"),
      golden("cancel", CallCancelBody{.CallID = "c", .Reason = "answered_elsewhere", .RoomID = "r"},
             R"({"call_id":"c","reason":"answered_elsewhere","room_id":"r"})"),
  });
}

TEST(CallRecordsTest, MediaHeaderIsBigEndian) {
  struct Case {
    const char* name;
    MediaHeader header;
    std::array<uint8_t, 8> bytes;
  };
  const std::array<Case, 3> cases = {{
      {"sequence 1, time stamp 960", {1, 960}, {0, 0, 0, 1, 0, 0, 0x03, 0xC0}},
      {"zero", {0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}},
      {"all ones and mixed bytes",
       {0xFFFFFFFF, 0x01020304},
       {0xFF, 0xFF, 0xFF, 0xFF, 0x01, 0x02, 0x03, 0x04}},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.header.encode(), c.bytes);
    std::vector<uint8_t> withData(c.bytes.begin(), c.bytes.end());
    withData.push_back(0xAA);
    EXPECT_EQ(MediaHeader::decode(withData), c.header);
  }
  std::array<uint8_t, 7> shortInput{};
  EXPECT_FALSE(MediaHeader::decode(shortInput).has_value());
}

}  // namespace
}  // namespace kandro::frame
