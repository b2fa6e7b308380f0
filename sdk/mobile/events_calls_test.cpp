// The call-signalling, media-frame and call-status adapters driven directly:
// what reaches the app for each frame, the defaults filled in, what is
// dropped and with which line, and the frames crossing without a copy.
#include "sdk/mobile/events_calls.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "pkg/frame/frame_types.h"
#include "sdk/mobile/log_forward.h"

namespace kandro::mobile {
namespace {

struct Recorder : logger::Logger {
  std::vector<std::string> calls;
  std::vector<std::string> lines;
  const unsigned char* data = nullptr;
  void write(logger::Level level, std::string_view message,
             std::span<const logger::Field> fields) override {
    std::string l = std::string(levelText(level)) + " " + std::string(message);
    for (const auto& f : fields) l += " " + f.key + "=" + f.value;
    lines.push_back(l);
  }
  bool logged(const std::string& part) const {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.find(part) != std::string::npos; });
  }
  static Recorder& of(void* ctx) { return *static_cast<Recorder*>(ctx); }
};

void onInvite(char* call, char* caller, char* room, char* kind, void* ctx) {
  Recorder::of(ctx).calls.push_back(std::string("invite ") + call + "|" + caller + "|" + room +
                                    "|" + kind);
}
void onAck(char* call, char* callee, char* room, char* kind, void* ctx) {
  Recorder::of(ctx).calls.push_back(std::string("ack ") + call + "|" + callee + "|" + room + "|" +
                                    kind);
}
void onAnswered(char* call, char* room, void* ctx) {
  Recorder::of(ctx).calls.push_back(std::string("answered ") + call + "|" + room);
}
void onRedirect(char* call, char* addr, void* ctx) {
  Recorder::of(ctx).calls.push_back(std::string("redirect ") + call + "|" + addr);
}
void onCancelled(char* call, char* reason, void* ctx) {
  Recorder::of(ctx).calls.push_back(std::string("cancelled ") + call + "|" + reason);
}
void onEnded(char* call, char* reason, void* ctx) {
  Recorder::of(ctx).calls.push_back(std::string("ended ") + call + "|" + reason);
}
void onTimeout(char* call, char* reason, void* ctx) {
  Recorder::of(ctx).calls.push_back(std::string("timeout ") + call + "|" + reason);
}
void onEscalation(char* room, char* op, char* reason, void* ctx) {
  Recorder::of(ctx).calls.push_back(std::string("failed ") + room + "|" + op + "|" + reason);
}
void onAudio(unsigned int stream, unsigned int seq, unsigned int pts, unsigned char* data,
             int length, void* ctx) {
  auto& r = Recorder::of(ctx);
  r.data = data;
  r.calls.push_back("audio " + std::to_string(stream) + " " + std::to_string(seq) + " " +
                    std::to_string(pts) + " " + std::to_string(length));
}
void onVideo(unsigned int stream, unsigned int seq, unsigned int pts, int keyframe,
             unsigned char* data, int length, void* ctx) {
  auto& r = Recorder::of(ctx);
  r.data = data;
  r.calls.push_back("video " + std::to_string(stream) + " " + std::to_string(seq) + " " +
                    std::to_string(pts) + " " + std::to_string(keyframe) + " " +
                    std::to_string(length));
}
void onStatus(char* call, char* state, void* ctx) {
  Recorder::of(ctx).calls.push_back(std::string("status ") + call + "|" + state);
}

void registerAll(Entry& e, Recorder& r) {
  void* ctx = &r;
  setPair(e, &ClientCallbacks::onCallInvite, &ClientCallbacks::onCallInviteUD, &onInvite, ctx);
  setPair(e, &ClientCallbacks::onCallInviteAck, &ClientCallbacks::onCallInviteAckUD, &onAck, ctx);
  setPair(e, &ClientCallbacks::onCallAnswered, &ClientCallbacks::onCallAnswUD, &onAnswered, ctx);
  setPair(e, &ClientCallbacks::onCallRedirect, &ClientCallbacks::onCallRedirUD, &onRedirect, ctx);
  setPair(e, &ClientCallbacks::onCallCancelled, &ClientCallbacks::onCallCancUD, &onCancelled, ctx);
  setPair(e, &ClientCallbacks::onCallEnded, &ClientCallbacks::onCallEndED, &onEnded, ctx);
  setPair(e, &ClientCallbacks::onCallTimeout, &ClientCallbacks::onCallTimeoutUD, &onTimeout, ctx);
}

frame::Frame frameOf(frame::FrameType type, std::string_view payload, uint32_t stream = 0) {
  frame::Frame f;
  f.Type = type;
  f.StreamID = stream;
  f.Payload = frame::PayloadBytes::copyOf(payload);
  return f;
}

// Runs the adapter of the frame's type.
void deliver(const Entry& e, Recorder& log, const frame::Frame& f) {
  switch (f.Type) {
    case frame::FrameCallInvite:
      onCallInviteAdapter(e, log, f);
      break;
    case frame::FrameCallInviteAck:
      onCallInviteAckAdapter(e, log, f);
      break;
    case frame::FrameCallAnswered:
      onCallAnsweredAdapter(e, log, f);
      break;
    case frame::FrameCallRedirect:
      onCallRedirectAdapter(e, log, f);
      break;
    case frame::FrameCallCancel:
      onCallCancelledAdapter(e, f);
      break;
    case frame::FrameCallEnded:
      onCallEndedAdapter(e, log, f);
      break;
    case frame::FrameCallTimeout:
      onCallTimeoutAdapter(e, log, f);
      break;
    default:
      FAIL() << "not a call frame";
  }
}

TEST(CallAdapters, PassTheKeysOfEachFrameWithTheReasonDefaults) {
  struct Case {
    const char* name;
    frame::FrameType type;
    const char* payload;
    uint32_t stream;
    const char* want;
  };
  const std::array cases{
      Case{
          "invite passes the caller, not the callee", frame::FrameCallInvite,
          R"({"call_id":"c1","caller_id":"alice","callee_id":"bob","room_id":"r","kind":"video","e2e":true})",
          0, "invite c1|alice|r|video"},
      Case{"invite missing keys read as empty", frame::FrameCallInvite, R"({"call_id":"c1"})", 0,
           "invite c1|||"},
      Case{"acknowledgement passes the callee", frame::FrameCallInviteAck,
           R"({"call_id":"c1","caller_id":"alice","callee_id":"bob","room_id":"r","kind":"audio"})",
           0, "ack c1|bob|r|audio"},
      Case{"answered", frame::FrameCallAnswered, R"({"call_id":"c1","room_id":"r"})", 0,
           "answered c1|r"},
      Case{"redirect", frame::FrameCallRedirect, R"({"call_id":"c1","addr":"h2.example:443"})", 0,
           "redirect c1|h2.example:443"},
      Case{"cancel without a call id goes by its stream id", frame::FrameCallCancel,
           R"({"reason":"busy"})", 42, "cancelled 42|answered_elsewhere"},
      Case{"cancel that is not JSON goes by its stream id", frame::FrameCallCancel, "not json", 7,
           "cancelled 7|answered_elsewhere"},
      Case{"cancel without a reason", frame::FrameCallCancel, R"({"call_id":"c1"})", 42,
           "cancelled c1|answered_elsewhere"},
      Case{"cancel with a reason", frame::FrameCallCancel,
           R"({"call_id":"c1","reason":"declined_by_callee"})", 0,
           "cancelled c1|declined_by_callee"},
      Case{"ended without a reason", frame::FrameCallEnded, R"({"call_id":"c1"})", 0,
           "ended c1|hangup"},
      Case{"ended with a reason", frame::FrameCallEnded, R"({"call_id":"c1","reason":"busy"})", 0,
           "ended c1|busy"},
      Case{"timed out without a reason", frame::FrameCallTimeout, R"({"call_id":"c1"})", 0,
           "timeout c1|timeout"},
      Case{"timed out with a reason", frame::FrameCallTimeout,
           R"({"call_id":"c1","reason":"no_answer"})", 0, "timeout c1|no_answer"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder r;
    Entry e;
    registerAll(e, r);
    deliver(e, r, frameOf(c.type, c.payload, c.stream));
    EXPECT_EQ(r.calls, std::vector<std::string>{c.want});
  }
}

TEST(CallAdapters, AMalformedPayloadOnlyWarns) {
  struct Case {
    frame::FrameType type;
    const char* warning;
  };
  const std::array cases{
      Case{frame::FrameCallInvite, "WARN mobile: OnCallInvite malformed payload err="},
      Case{frame::FrameCallInviteAck, "WARN mobile: OnCallInviteAck malformed payload err="},
      Case{frame::FrameCallAnswered, "WARN mobile: OnCallAnswered malformed payload err="},
      Case{frame::FrameCallRedirect, "WARN mobile: OnCallRedirect malformed payload err="},
      Case{frame::FrameCallEnded, "WARN mobile: OnCallEnded malformed payload err="},
      Case{frame::FrameCallTimeout, "WARN mobile: OnCallTimeout malformed payload err="},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.warning);
    Recorder r;
    Entry e;
    registerAll(e, r);
    deliver(e, r, frameOf(c.type, "{not json"));
    EXPECT_TRUE(r.calls.empty());
    EXPECT_TRUE(r.logged(c.warning));
  }
}

TEST(CallAdapters, WithoutAFunctionWarnOrStaySilentAndNeverReplay) {
  struct Case {
    frame::FrameType type;
    const char* warning;  // nullptr: silent
  };
  const std::array cases{
      Case{frame::FrameCallInvite,
           "WARN mobile: OnCallInvite — cb.onCallInvite (C func ptr) is nil, "
           "Kandro_SetOnCallInvite not registered"},
      Case{frame::FrameCallInviteAck,
           "WARN mobile: OnCallInviteAck — cb.onCallInviteAck (C func ptr) is nil, "
           "Kandro_SetOnCallInviteAck not registered"},
      Case{frame::FrameCallAnswered,
           "WARN mobile: OnCallAnswered — cb.onCallAnswered (C func ptr) is nil, "
           "Kandro_SetOnCallAnswered not registered"},
      Case{frame::FrameCallEnded,
           "WARN mobile: OnCallEnded — cb.onCallEnded (C func ptr) is nil, "
           "Kandro_SetOnCallEnded not registered"},
      Case{frame::FrameCallTimeout,
           "WARN mobile: OnCallTimeout — cb.onCallTimeout (C func ptr) is nil, "
           "Kandro_SetOnCallTimeout not registered"},
      Case{frame::FrameCallRedirect, nullptr},
      Case{frame::FrameCallCancel, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.type));
    Recorder r;
    Entry e;
    deliver(e, r, frameOf(c.type, R"({"call_id":"c1","room_id":"r"})"));
    if (c.warning) {
      EXPECT_TRUE(r.logged(c.warning));
    } else {
      EXPECT_TRUE(std::none_of(r.lines.begin(), r.lines.end(),
                               [](const std::string& l) { return l.rfind("WARN", 0) == 0; }));
    }
    registerAll(e, r);
    EXPECT_TRUE(r.calls.empty());  // registering later replays nothing
  }
}

TEST(CallAdapters, LogPayloadsByTheirKeysNeverTheirValues) {
  Recorder r;
  Entry e;
  registerAll(e, r);
  deliver(
      e, r,
      frameOf(
          frame::FrameCallInvite,
          R"({"call_id":"c9","caller_id":"alice","room_id":"r","kind":"video","key":"S3CR3T"})"));
  deliver(e, r, frameOf(frame::FrameCallEnded, R"({"call_id":"c9","reason":"S3CR3T"})"));
  deliver(e, r, frameOf(frame::FrameCallInvite, "S3CR3T not json"));
  for (const auto& l : r.lines) EXPECT_EQ(l.find("S3CR3T"), std::string::npos) << l;
  EXPECT_TRUE(
      r.logged("INFO mobile: OnCallInvite handler called "
               "payload={call_id,caller_id,room_id,kind,key} payload_size=80"));
  EXPECT_TRUE(
      r.logged("INFO mobile: OnCallInvite dispatching via bridge_on_call_invite "
               "call_id=c9"));
  EXPECT_TRUE(r.logged("INFO mobile: OnCallEnded handler called payload={call_id,reason}"));
  EXPECT_TRUE(r.logged("payload=<15 bytes>"));
}

TEST(CallAdapters, EscalationFailureIsLoggedAndPassed) {
  Recorder r;
  Entry e;
  onCallEscalationFailedAdapter(e, r, "r1", "StartCall", "no answer about the callee's keys");
  EXPECT_TRUE(
      r.logged("INFO mobile: OnCallEscalationFailed handler called room_id=r1 "
               "operation=StartCall reason=no answer about the callee's keys"));
  EXPECT_TRUE(
      r.logged("WARN mobile: OnCallEscalationFailed — cb.onCallEscFailed (C func ptr) "
               "is nil, Kandro_SetOnCallEscalationFailed not registered"));
  EXPECT_TRUE(r.calls.empty());
  setPair(e, &ClientCallbacks::onCallEscFailed, &ClientCallbacks::onCallEscFailedUD, &onEscalation,
          static_cast<void*>(&r));
  onCallEscalationFailedAdapter(e, r, "r1", "StartCall", "the user did not confirm a clear call");
  EXPECT_EQ(r.calls,
            std::vector<std::string>{"failed r1|StartCall|the user did not confirm a clear call"});
}

TEST(MediaFrameAdapters, PassTheClientsOwnBufferAndTheKeyframeFlag) {
  const std::vector<uint8_t> bytes{1, 2, 3, 4, 5};
  const frame::MediaHeader h{7, 960};
  Recorder r;
  Entry e;
  setPair(e, &ClientCallbacks::onAudioFrame, &ClientCallbacks::onAudioFrameUD, &onAudio,
          static_cast<void*>(&r));
  setPair(e, &ClientCallbacks::onVideoFrame, &ClientCallbacks::onVideoFrameUD, &onVideo,
          static_cast<void*>(&r));
  onAudioFrameAdapter(e, r, 0xB0B, h, bytes);
  EXPECT_EQ(r.data, bytes.data());  // not copied
  onVideoFrameAdapter(e, 0xB0B, h, true, bytes);
  EXPECT_EQ(r.data, bytes.data());
  onVideoFrameAdapter(e, 0xB0B, h, false, bytes);
  EXPECT_EQ(r.calls, (std::vector<std::string>{"audio 2827 7 960 5", "video 2827 7 960 1 5",
                                               "video 2827 7 960 0 5"}));
  EXPECT_TRUE(
      r.logged("DEBUG mobile: dispatching audio frame to native stream_id=2827 seq=7 pts=960 "
               "payload_size=5"));

  // Empty payloads never reach the app; the video adapter leaves no trace.
  r.calls.clear();
  r.lines.clear();
  onVideoFrameAdapter(e, 0xB0B, h, true, {});
  EXPECT_TRUE(r.lines.empty());
  onAudioFrameAdapter(e, r, 0xB0B, h, {});
  EXPECT_TRUE(r.calls.empty());
  EXPECT_EQ(r.lines, std::vector<std::string>{"DEBUG mobile: OnAudioFrame payload is empty — "
                                              "dropping stream_id=2827 seq=7 pts=960"});
}

TEST(MediaFrameAdapters, WithoutAFunctionDropTheFrame) {
  const std::vector<uint8_t> bytes{1, 2, 3};
  Recorder r;
  Entry e;
  onAudioFrameAdapter(e, r, 5, {1, 2}, bytes);
  onVideoFrameAdapter(e, 5, {1, 2}, true, bytes);
  EXPECT_TRUE(r.calls.empty());
  EXPECT_EQ(r.lines, std::vector<std::string>{"DEBUG mobile: OnAudioFrame callback is nil — "
                                              "dropping audio frame stream_id=5 seq=1 pts=2"});
}

TEST(CallStatusAdapter, PassesTheAnswerOnlyWhenRegistered) {
  Recorder r;
  Entry e;
  onCallStatusAdapter(e, "c1", "ringing");
  EXPECT_TRUE(r.calls.empty());
  setPair(e, &ClientCallbacks::onCallStatus, &ClientCallbacks::onCallStatusUD, &onStatus,
          static_cast<void*>(&r));
  onCallStatusAdapter(e, "c1", "ringing");
  EXPECT_EQ(r.calls, std::vector<std::string>{"status c1|ringing"});
}

TEST(CallPayloadForLog, NamesKeysOrSize) {
  EXPECT_EQ(callPayloadForLog(R"({"a":1,"b":{"c":2}})"), "{a,b}");
  EXPECT_EQ(callPayloadForLog("{}"), "{}");
  EXPECT_EQ(callPayloadForLog("[1,2]"), "<5 bytes>");
  EXPECT_EQ(callPayloadForLog(""), "<0 bytes>");
}

TEST(CallPayloadForLog, AMemberNestedPastTheLimitIsLoggedBySize) {
  const std::string deep =
      "{\"call_id\":\"c1\",\"x\":" + std::string(100000, '[') + std::string(100000, ']') + "}";
  EXPECT_EQ(callPayloadForLog(deep), "<" + std::to_string(deep.size()) + " bytes>");
}

}  // namespace
}  // namespace kandro::mobile
