// Call signalling in the system dispatch: repeats dropped per call and frame
// type, the echo of this device's own winning answer, the call's listener
// order (also past a throwing listener), the delayed forgetting of repeats,
// and what the log lines carry.
#include <gtest/gtest.h>

#include <array>
#include <future>
#include <thread>

#include "pkg/frame/frame_types.h"
#include "sdk/client/dispatch/dispatch_fixture_for_test.h"

namespace kandro::client {
namespace {

using namespace std::chrono_literals;
using testsupport::DispatchRig;
using testsupport::EventList;
using testsupport::sorted;

// Every call listener adds "<listener> <payload>".
void listenAll(Client& c, EventList& ev) {
  auto add = [&ev](const char* name) {
    return [&ev, name](const frame::Frame& f) {
      ev.add(std::string(name) + " " + std::string(f.Payload.text()));
    };
  };
  c.hooks().onCallInvite.set(add("invite"));
  c.hooks().onCallInviteAck.set(add("ack"));
  c.hooks().onCallAnswered.set(add("answered"));
  c.hooks().onCallRedirect.set(add("redirect"));
  c.hooks().onCallCancelled.set(add("cancelled"));
  c.hooks().onCallEnded.set(add("ended"));
  c.hooks().onCallTimeout.set(add("timeout"));
}

std::string call(const std::string& id) { return R"({"call_id":")" + id + R"("})"; }

TEST(CallDispatch, RepeatsAreDroppedPerCallAndFrameType) {
  struct Frame {
    frame::FrameType type;
    std::string payload;
  };
  struct Case {
    const char* name;
    std::vector<Frame> frames;
    std::vector<std::string> want;  // listener events, in any order
    const char* duplicateLine;      // the debug line of the dropped repeat, if any
  };
  const std::string c1 = call("c1"), c2 = call("c2");
  const std::array cases = {
      Case{"ack twice",
           {{frame::FrameCallInviteAck, c1}, {frame::FrameCallInviteAck, c1}},
           {"ack " + c1},
           "received duplicate FrameCallInviteAck, ignoring"},
      Case{"answered twice",
           {{frame::FrameCallAnswered, c1}, {frame::FrameCallAnswered, c1}},
           {"answered " + c1},
           "received duplicate FrameCallAnswered, ignoring"},
      Case{"redirect twice",
           {{frame::FrameCallRedirect, c1}, {frame::FrameCallRedirect, c1}},
           {"redirect " + c1},
           "received duplicate FrameCallRedirect, ignoring"},
      Case{"cancel twice",
           {{frame::FrameCallCancel, c1}, {frame::FrameCallCancel, c1}},
           {"cancelled " + c1},
           "received duplicate FrameCallCancel, ignoring"},
      Case{"ended twice",
           {{frame::FrameCallEnded, c1}, {frame::FrameCallEnded, c1}},
           {"ended " + c1},
           "received duplicate FrameCallEnded, ignoring"},
      Case{"timeout twice",
           {{frame::FrameCallTimeout, c1}, {frame::FrameCallTimeout, c1}},
           {"timeout " + c1},
           "received duplicate FrameCallTimeout, ignoring"},
      Case{"same type, two calls",
           {{frame::FrameCallAnswered, c1}, {frame::FrameCallAnswered, c2}},
           {"answered " + c1, "answered " + c2},
           nullptr},
      Case{"two types, one call",
           {{frame::FrameCallInviteAck, c1}, {frame::FrameCallAnswered, c1}},
           {"ack " + c1, "answered " + c1},
           nullptr},
      Case{"invites are never repeats",
           {{frame::FrameCallInvite, c1}, {frame::FrameCallInvite, c1}},
           {"invite " + c1, "invite " + c1},
           nullptr},
      Case{"a frame without a call id is never a repeat",
           {{frame::FrameCallAnswered, "not json"}, {frame::FrameCallAnswered, "not json"}},
           {"answered not json", "answered not json"},
           nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EventList ev;
    DispatchRig rig;
    listenAll(*rig.client, ev);
    for (const auto& f : c.frames) rig.deliver(f.type, f.payload);
    rig.finish();
    EXPECT_EQ(sorted(ev.all()), sorted(c.want));
    if (c.duplicateLine != nullptr) {
      auto lines = rig.log->find(c.duplicateLine);
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_EQ(lines[0].level, logger::Level::Debug);
      EXPECT_EQ(lines[0].field("call_id"), "c1");
    }
  }
}

TEST(CallDispatch, CancelEchoOfOwnWinningAnswer) {
  struct Case {
    const char* name;
    const char* reason;
    bool sameStream;  // the frame carries the wire form of the pending answer's stream
    bool echo;
  };
  const std::array cases = {
      Case{"echo of own answer", "answered_elsewhere", true, true},
      Case{"answered on another device", "answered_elsewhere", false, false},
      Case{"caller hung up", "hangup", true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EventList ev;
    DispatchRig rig;
    listenAll(*rig.client, ev);
    rig.client->calls().pendingAnswers().store("c1", {"room", "audio", 7});
    const uint32_t wire = 7u ^ rig.client->calls().streamSalt();
    const std::string payload = R"({"call_id":"c1","reason":")" + std::string(c.reason) + R"("})";
    rig.deliver(frame::FrameCallCancel, payload, c.sameStream ? wire : wire ^ 0x100);
    rig.finish();
    const auto echoLines = rig.log->find(
        "received FrameCallCancel (answered_elsewhere) echoed back from our own winning answer, "
        "ignoring");
    if (c.echo) {
      EXPECT_TRUE(ev.all().empty());
      EXPECT_TRUE(rig.client->calls().pendingAnswers().find("c1").has_value());
      ASSERT_EQ(echoLines.size(), 1u);
      EXPECT_EQ(echoLines[0].field("stream_id"), std::to_string(wire));
      EXPECT_TRUE(rig.log->find("received FrameCallCancel").empty());
    } else {
      EXPECT_EQ(ev.all(), std::vector<std::string>{"cancelled " + payload});
      EXPECT_FALSE(rig.client->calls().pendingAnswers().find("c1").has_value());
      EXPECT_TRUE(echoLines.empty());
      EXPECT_EQ(rig.log->find("received FrameCallCancel").size(), 1u);
    }
  }
}

TEST(CallDispatch, OneCallsListenersKeepOrderPastAThrowingListener) {
  EventList ev;
  DispatchRig rig;
  listenAll(*rig.client, ev);
  rig.client->hooks().onCallInvite.set(
      [](const frame::Frame&) { throw std::runtime_error("listener bug"); });
  const std::string c1 = call("c1");
  rig.deliver(frame::FrameCallInvite, c1);
  rig.deliver(frame::FrameCallInviteAck, c1);
  rig.deliver(frame::FrameCallAnswered, c1);
  rig.deliver(frame::FrameCallRedirect, c1);
  rig.deliver(frame::FrameCallEnded, R"({"call_id":"c1","room_id":"r"})");
  rig.finish();
  EXPECT_EQ(ev.all(), (std::vector<std::string>{"ack " + c1, "answered " + c1, "redirect " + c1,
                                                R"(ended {"call_id":"c1","room_id":"r"})"}));
  auto faults = rig.log->find("panic in async frame callback");
  ASSERT_EQ(faults.size(), 1u);
  EXPECT_EQ(faults[0].field("handler"), "onCallInvite");
}

TEST(CallDispatch, LogLinesNameTheCallNotThePayload) {
  DispatchRig rig;
  const std::string secret = R"({"call_id":"c9","e2ee":{"key":"c2VjcmV0"}})";
  rig.deliver(frame::FrameCallInvite, secret, 42);
  rig.deliver(frame::FrameCallStatus, R"({"state":"ringing","e2ee":{"key":"c2VjcmV0"}})");
  rig.finish();
  auto lines = rig.log->find("received FrameCallInvite");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, logger::Level::Info);
  EXPECT_EQ(lines[0].field("call_id"), "c9");
  EXPECT_EQ(lines[0].field("stream_id"), "42");
  EXPECT_EQ(lines[0].field("frame_type"), "64");
  for (const auto& l : rig.log->lines()) {
    for (const auto& f : l.fields) EXPECT_EQ(f.value.find("c2VjcmV0"), std::string::npos);
  }
  auto malformed = rig.log->find("malformed call status result");
  ASSERT_EQ(malformed.size(), 1u);
  EXPECT_EQ(malformed[0].level, logger::Level::Warn);
}

TEST(CallDispatch, CallStatusNeedsACallID) {
  EventList ev;
  DispatchRig rig;
  rig.client->hooks().onCallStatus.set(
      [&](const std::string& id, const std::string& state) { ev.add(id + " " + state); });
  rig.deliver(frame::FrameCallStatus, R"({"state":"ringing"})");
  rig.deliver(frame::FrameCallStatus, "not json");
  rig.deliver(frame::FrameCallStatus, R"({"call_id":"c1","state":"active"})");
  rig.finish();
  EXPECT_EQ(ev.all(), std::vector<std::string>{"c1 active"});
  EXPECT_EQ(rig.log->find("malformed call status result").size(), 2u);
}

TEST(CallDispatch, AnEndedCallsRepeatRecordIsForgottenAfterTheDelay) {
  EventList ev;
  DispatchRig rig;
  listenAll(*rig.client, ev);
  const auto start = rig.clock.now();
  rig.deliver(frame::FrameCallEnded, call("c1"));
  // The forgetting waits on the client's timers for the default 5 s.
  ASSERT_TRUE(rig.clock.waitForSleeperUntil(start + 5s));
  EXPECT_TRUE(rig.client->calls().dedupFrame("c1", frame::FrameCallEnded));
  rig.clock.advance(5s);
  // The timer runs on its own thread once time has passed; wait for it.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  bool forgotten = false;
  while (!forgotten && std::chrono::steady_clock::now() < deadline) {
    forgotten = !rig.client->calls().dedupFrame("c1", frame::FrameCallEnded);
    if (!forgotten) std::this_thread::yield();
  }
  EXPECT_TRUE(forgotten);
  rig.finish();  // the listener may still run; `ev` must outlive it
}

// Each call's events run on a queue of the call's own; an ended call's queue
// goes with its repeat record, so that no call leaves one behind, and a call
// still going keeps its own.
TEST(CallDispatch, AnEndedCallsEventQueueGoesWithItsRepeatRecord) {
  EventList ev;
  DispatchRig rig;
  listenAll(*rig.client, ev);
  const auto start = rig.clock.now();
  rig.deliver(frame::FrameCallInvite, call("c1"));
  rig.deliver(frame::FrameCallInvite, call("c2"));
  rig.deliver(frame::FrameCallCancel, call("c1"));
  ASSERT_EQ(ev.waitFor(3).size(), 3u);
  EXPECT_EQ(rig.client->calls().eventQueueCount(), 2u);
  ASSERT_TRUE(rig.clock.waitForSleeperUntil(start + 5s));
  rig.clock.advance(5s);
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (rig.client->calls().eventQueueCount() != 1 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  EXPECT_EQ(rig.client->calls().eventQueueCount(), 1u) << "c2 has not ended";
  rig.finish();
}

// The delay can end while the ended call's last event still runs (a slow
// listener, a busy machine): the queue goes once that event has run.
TEST(CallDispatch, AnEndedCallsQueueStillRunningWhenTheDelayEndsGoesOnceItRanDry) {
  DispatchRig rig;
  std::promise<void> cancelRunning, releaseCancel;
  auto released = releaseCancel.get_future().share();
  rig.client->hooks().onCallCancelled.set([&](const frame::Frame&) {
    cancelRunning.set_value();
    released.wait();
  });
  const auto start = rig.clock.now();
  rig.deliver(frame::FrameCallCancel, call("c1"));
  ASSERT_EQ(cancelRunning.get_future().wait_for(20s), std::future_status::ready);
  ASSERT_TRUE(rig.clock.waitForSleeperUntil(start + 5s));
  rig.clock.advance(5s);
  // The repeat record is forgotten with the delay; the queue still runs.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (rig.client->calls().dedupFrame("c1", frame::FrameCallCancel) &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  EXPECT_EQ(rig.client->calls().eventQueueCount(), 1u);
  releaseCancel.set_value();
  while (rig.client->calls().eventQueueCount() != 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::yield();
  }
  EXPECT_EQ(rig.client->calls().eventQueueCount(), 0u) << "the ended call left its queue";
  rig.finish();
}

}  // namespace
}  // namespace kandro::client
