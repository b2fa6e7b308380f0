// Call signalling on a recording main transport (which needs no call
// connection): what each operation writes and where, and the call legs it
// keeps — one call at a time, forgotten by hang-up, cancel, timeout and the
// end of the room's call, and joined again after a reconnect.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "pkg/frame/frame_types.h"
#include "sdk/client/dispatch/dispatch_fixture_for_test.h"

namespace kandro::client {
namespace {

using namespace std::chrono_literals;
using testsupport::DispatchRig;
using testsupport::Written;

nlohmann::json body(const Written& w) { return nlohmann::json::parse(w.payload); }

TEST(CallSignalling, OperationsWriteTheirFramesWithTheSaltedStreamInTheHeaderOnly) {
  DispatchRig rig;
  Client& c = *rig.client;
  const uint32_t salt = c.calls().streamSalt();
  ASSERT_TRUE(c.calls().startCall("bob", "room-1", "video").ok());
  ASSERT_TRUE(c.calls().answerCall("call-1", "room-1", "audio", 7).ok());
  ASSERT_TRUE(c.calls().joinCallMedia("call-2", "room-2", 9).ok());
  ASSERT_TRUE(c.calls().cancelCall("call-3", "room-3", "busy").ok());
  ASSERT_TRUE(c.calls().queryCallStatus("call-4").ok());
  bool done = false;
  ASSERT_TRUE(c.calls().hangUp(9, [&done] { done = true; }).ok());
  ASSERT_TRUE(rig.rec->waitWritten(6));
  rig.finish();
  EXPECT_TRUE(done);

  struct Want {
    frame::FrameType type;
    uint32_t stream;
    nlohmann::json payload;
  };
  const std::vector<Want> want = {
      {frame::FrameCallInvite, 0, {{"callee_id", "bob"}, {"room_id", "room-1"}, {"kind", "video"}}},
      {frame::FrameStreamOpen,
       7 ^ salt,
       {{"call_id", "call-1"}, {"room_id", "room-1"}, {"kind", "audio"}}},
      {frame::FrameJoinMedia, 9 ^ salt, {{"call_id", "call-2"}, {"room_id", "room-2"}}},
      {frame::FrameCallCancel,
       0,
       {{"call_id", "call-3"}, {"room_id", "room-3"}, {"reason", "busy"}}},
      {frame::FrameCallStatusQuery, 0, {{"call_id", "call-4"}}},
      {frame::FrameStreamClose, 9 ^ salt, nullptr},
  };
  auto written = rig.rec->snapshot();
  ASSERT_EQ(written.size(), want.size());
  // The queued frames and the direct ones may interleave; each is checked by type.
  for (const auto& w : want) {
    SCOPED_TRACE(w.type);
    auto it = std::find_if(written.begin(), written.end(),
                           [&](const Written& x) { return x.type == w.type; });
    ASSERT_NE(it, written.end());
    EXPECT_EQ(it->stream, w.stream);
    EXPECT_EQ(it->flags, 0);
    if (w.payload.is_null()) {
      EXPECT_TRUE(it->payload.empty());
    } else {
      EXPECT_EQ(body(*it), w.payload);
    }
  }
  // The answer is kept (app stream id) until the call ends.
  auto answer = c.calls().pendingAnswers().find("call-1");
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->streamID, 7u);
  EXPECT_EQ(answer->kind, "audio");
}

TEST(CallSignalling, HangUpSucceedsWhenTheSendFails) {
  DispatchRig rig;
  rig.rec->failWrites = true;
  ASSERT_TRUE(rig.client->calls().hangUp(5).ok());
  ASSERT_TRUE(rig.rec->waitFailed(1));
  rig.finish();
  auto lines = rig.log->find("HangUp: async send failed");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].field("stream_id"), std::to_string(5u ^ rig.client->calls().streamSalt()));
}

TEST(CallLegs, OneCallAtATimeAndTheFirstSinceKept) {
  DispatchRig rig;
  Calls& calls = rig.client->calls();
  calls.noteCallStream(1, "room-a", "call-a");
  const auto first = calls.onlyCallLeg()->since;
  rig.clock.advance(3s);
  calls.noteCallStream(1, "room-b", "call-b");
  auto only = calls.onlyCallLeg();
  ASSERT_TRUE(only);
  EXPECT_EQ(only->since, first);
  EXPECT_EQ(only->roomID, "room-b");
  EXPECT_EQ(only->callID, "call-b");

  calls.noteCallStream(2, "", "call-c");  // no room: nothing changes
  EXPECT_EQ(calls.callLegs().size(), 1u);
  EXPECT_TRUE(calls.sendsStream(1));

  calls.noteCallStream(2, "room-c", "call-c");  // another stream: the first is forgotten
  only = calls.onlyCallLeg();
  ASSERT_TRUE(only);
  EXPECT_EQ(only->stream, 2u);
  EXPECT_FALSE(calls.sendsStream(1));

  calls.forgetCallStreamFor(2, true);
  EXPECT_FALSE(calls.onlyCallLeg());
  calls.forgetCallStreamFor(77, true);  // never noted: no summary at info level
  rig.finish();
  for (const auto& l : rig.log->find("call encryption summary")) {
    EXPECT_NE(l.level, logger::Level::Info);
  }
}

TEST(CallLegs, IncomingEndsForgetTheirLegs) {
  struct Case {
    const char* name;
    frame::FrameType type;
    std::string payload;
    uint32_t frameStream;  // 0 or the leg's own stream
    bool legStays;
  };
  const std::vector<Case> cases = {
      {"answered elsewhere on this stream", frame::FrameCallCancel,
       R"({"call_id":"c1","reason":"answered_elsewhere"})", 5, true},
      {"answered elsewhere on another stream", frame::FrameCallCancel,
       R"({"call_id":"c1","reason":"answered_elsewhere"})", 6, false},
      {"cancelled", frame::FrameCallCancel, R"({"call_id":"c1","reason":"hangup"})", 5, false},
      {"other call cancelled", frame::FrameCallCancel, R"({"call_id":"c2","reason":"x"})", 0, true},
      {"other call answered elsewhere", frame::FrameCallCancel,
       R"({"call_id":"c2","reason":"answered_elsewhere"})", 6, true},
      {"timed out", frame::FrameCallTimeout, R"({"call_id":"c1"})", 0, false},
      {"other call timed out", frame::FrameCallTimeout, R"({"call_id":"c2"})", 0, true},
      {"room's call ended", frame::FrameCallEnded, R"({"call_id":"c9","room_id":"r1"})", 0, false},
      {"other room's call ended", frame::FrameCallEnded, R"({"call_id":"c1","room_id":"r2"})", 0,
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    DispatchRig rig;
    rig.client->calls().noteCallStream(5, "r1", "c1");
    rig.deliver(c.type, c.payload, c.frameStream);
    rig.finish();
    EXPECT_EQ(rig.client->calls().sendsStream(5), c.legStays);
  }
}

TEST(CallLegs, AReconnectJoinsOnlyLegsWithACallOnTheMainConnection) {
  for (const char* callID : {"call-1", ""}) {
    SCOPED_TRACE(callID);
    DispatchRig rig;
    rig.client->calls().noteCallStream(11, "room-1", callID);
    rig.client->calls().resumeCalls();
    rig.finish();
    auto written = rig.rec->snapshot();
    if (*callID == 0) {
      EXPECT_TRUE(written.empty());
      continue;
    }
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].type, frame::FrameJoinMedia);
    EXPECT_EQ(written[0].stream, 11u);
    EXPECT_EQ(written[0].payload, R"({"call_id":"call-1","room_id":"room-1"})");
    EXPECT_EQ(rig.log->find("call resumed after reconnect").size(), 1u);
  }
}

}  // namespace
}  // namespace kandro::client
