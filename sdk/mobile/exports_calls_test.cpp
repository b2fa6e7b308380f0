// The call exports against the real SDK and the loopback service: the packed
// video target, the result codes of frame sends, the fixed quality values,
// the bitrate ranges, unknown handles, the call-status question, and calls
// that are cancelled or time out between two clients.
#include "sdk/mobile/exports_calls.h"

#include <gtest/gtest.h>

#include <array>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "pkg/frame/frame_types.h"
#include "sdk/client/calls/video_send.h"
#include "sdk/mobile/connected_fixture_for_test.h"
#include "sdk/mobile/handles.h"
#include "sdk/mobile/kandro.h"

namespace kandro::mobile {
namespace {

using testsupport::text;

TEST(PackVideoTarget, FillsEachBitField) {
  struct Case {
    const char* name;
    client::VideoTarget t;
    long long want;
  };
  const std::array cases{
      Case{"every field",
           {450000, 2, 640, 480, 2, false, 3, 32000},
           450000LL + (2LL << 32) + (3LL << 41) + (3LL << 48) + (32LL << 56)},
      Case{"paused",
           {120000, 1, 352, 288, 4, true, 0, 0},
           120000LL + (1LL << 32) + (1LL << 40) + (5LL << 41)},
      Case{"no bitrate leaves the step out", {0, 1, 640, 480, 2, false, 0, 0}, 1LL << 32},
      Case{"no step", {300000, 1, 0, 0, -1, false, 0, 0}, 300000LL + (1LL << 32)},
      Case{"audio above 127 kbit/s is cut", {0, 0, 0, 0, -1, false, 0, 200000}, 127LL << 56},
      Case{"audio kbit/s truncated", {0, 0, 0, 0, -1, false, 0, 64999}, 64LL << 56},
      Case{"loss and divisor keep their low 8 bits",
           {0, 0x102, 0, 0, -1, false, 0x1FF, 0},
           (2LL << 32) + (0xFFLL << 48)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(packVideoTarget(c.t), c.want);
    EXPECT_GE(packVideoTarget(c.t), 0);
  }
}

TEST(VideoSendResult, ClassifiesByTheClientsError) {
  struct Case {
    Status st;
    int want;
  };
  const std::array cases{
      Case{okStatus(), 0},
      Case{client::ErrVideoQueueFull, 1},
      Case{client::ErrVideoKeyframeWanted, 2},
      Case{client::ErrVideoKeyframeAsked, 3},
      Case{client::ErrVideoFrameTooLarge, -3},
      Case{errors::withCauses("client: video frame exceeds max fragmentable size: 76801 bytes > "
                              "76800 max",
                              {client::ErrVideoFrameTooLarge}),
           -3},
      Case{errors::sentinel("e2ee: seal failed"), -1},
      // The same text without the identity is not the sentinel.
      Case{errors::sentinel("client: video frame dropped, the queue is full"), -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.st.message());
    EXPECT_EQ(videoSendResult(c.st), c.want);
  }
}

TEST(VideoQuality, CeilingsStepSizesAndFloor) {
  struct Ceiling {
    int w, h, want;
  };
  for (const auto& c : std::array<Ceiling, 8>{{{1920, 1080, 2000000},
                                               {1280, 720, 2000000},
                                               {1279, 720, 700000},
                                               {1000, 600, 700000},
                                               {640, 480, 450000},
                                               {320, 240, 120000},
                                               {0, 0, 120000},
                                               {100000, 100000, 2000000}}}) {
    EXPECT_EQ(Kandro_VideoQualityCeiling(c.w, c.h), c.want) << c.w << "x" << c.h;
  }
  struct Step {
    int step;
    long long want;
  };
  for (const auto& s : std::array<Step, 5>{{{0, (1280LL << 32) + 720},
                                            {2, (640LL << 32) + 480},
                                            {4, (352LL << 32) + 288},
                                            {5, 0},
                                            {-1, 0}}}) {
    EXPECT_EQ(Kandro_VideoQualityStepSize(s.step), s.want) << s.step;
  }
  EXPECT_EQ(Kandro_VideoQualityFloor(), 60000);
}

class CallExports : public testsupport::ConnectedClient {};

TEST_F(CallExports, UnknownHandlesFailWithTheirLine) {
  const unsigned long long unknown = 987654321ULL;
  unsigned char byte = 1;
  struct Case {
    const char* line;
    int got;
  };
  const std::array cases{
      Case{"mobile: StartCall: unknown handle",
           Kandro_StartCall(unknown, text("bob"), text("r"), text("audio"))},
      Case{"mobile: AnswerCall: unknown handle",
           Kandro_AnswerCall(unknown, text("c"), text("r"), text("audio"), 1)},
      Case{"mobile: JoinCallMedia: unknown handle",
           Kandro_JoinCallMedia(unknown, text("c"), text("r"), 1)},
      Case{"mobile: CancelCall: unknown handle",
           Kandro_CancelCall(unknown, text("c"), text("r"), text("x"))},
      Case{"mobile: HangUp: unknown handle", Kandro_HangUp(unknown, 1)},
      // The handle is looked up before the data is checked.
      Case{"mobile: SendAudioFrame: unknown handle",
           Kandro_SendAudioFrame(unknown, 1, 1, nullptr, 0)},
      Case{"mobile: SendVideoFrame: unknown handle",
           Kandro_SendVideoFrame(unknown, 1, 1, 1, &byte, 1)},
      Case{"mobile: QueryCallStatus: unknown handle", Kandro_QueryCallStatus(unknown, text("c"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(c.got, -1);
    EXPECT_EQ(log.containing(c.line).size(), 1u);
  }
  EXPECT_EQ(Kandro_VideoTarget(unknown), -1);
  Kandro_SetVideoBitrateRange(unknown, 60000, 100000, 200000);
  Kandro_SetAudioBitrateRange(unknown, 32000);
  Kandro_SetOnCallStatus(unknown, nullptr, nullptr);
}

TEST_F(CallExports, FrameResultCodes) {
  std::vector<unsigned char> small(1000, 7), big(76801, 7);
  EXPECT_EQ(Kandro_SendAudioFrame(h, 9, 1, nullptr, 160), -2);
  EXPECT_EQ(Kandro_SendAudioFrame(h, 9, 1, small.data(), 0), -2);
  EXPECT_EQ(Kandro_SendAudioFrame(h, 9, 1, small.data(), -5), -2);
  EXPECT_EQ(Kandro_SendAudioFrame(h, 9, 1, small.data(), 160), 0);
  EXPECT_EQ(Kandro_SendVideoFrame(h, 9, 1, 1, nullptr, 10), -2);
  EXPECT_EQ(Kandro_SendVideoFrame(h, 9, 1, 1, small.data(), 0), -2);

  EXPECT_EQ(Kandro_SendVideoFrame(h, 9, 2, 1, big.data(), 76801), -3);
  EXPECT_EQ(
      log.containing("WARN mobile: SendVideoFrame: frame too large len=76801 stream_id=9").size(),
      1u);
  EXPECT_EQ(Kandro_SendVideoFrame(h, 9, 3, 0, small.data(), 1000), 2);
  EXPECT_EQ(Kandro_SendVideoFrame(h, 9, 4, 1, big.data(), 76800), 0);  // the largest clear frame
  lookupClient(h).c->calls().videoSender().keyframeAsked(9);
  EXPECT_EQ(Kandro_SendVideoFrame(h, 9, 5, 0, small.data(), 1000), 3);
  EXPECT_EQ(Kandro_SendVideoFrame(h, 9, 6, 1, small.data(), 1000), 0);
  EXPECT_EQ(Kandro_SendVideoFrame(h, 9, 7, 0, small.data(), 1000), 0);
  EXPECT_TRUE(log.containing("SendVideoFrame failed").empty());
  EXPECT_TRUE(log.containing("SendAudioFrame failed").empty());
}

TEST_F(CallExports, BitrateRangesStartTheTarget) {
  EXPECT_EQ(Kandro_VideoTarget(h), 1LL << 32);  // nothing set: no bitrate, full frame rate
  // Out of order or not positive: nothing changes.
  Kandro_SetVideoBitrateRange(h, 500000, 400000, 1000000);
  Kandro_SetVideoBitrateRange(h, 0, 400000, 1000000);
  Kandro_SetVideoBitrateRange(h, 60000, 400000, 300000);
  Kandro_SetAudioBitrateRange(h, 0);
  Kandro_SetAudioBitrateRange(h, -1);
  EXPECT_EQ(Kandro_VideoTarget(h), 1LL << 32);

  struct Case {
    const char* name;
    int floor, start, ceiling;
    long long want;  // without the audio bits
  };
  const std::array cases{
      Case{"a start above 400 kbit/s starts at 400 kbit/s on 640x480", 60000, 1000000, 2000000,
           400000LL + (1LL << 32) + (3LL << 41)},
      Case{"a lower ceiling and start pick a smaller step", 60000, 300000, 700000,
           300000LL + (1LL << 32) + (4LL << 41)},
      Case{"the floor wins over the cap", 500000, 500000, 2000000,
           500000LL + (1LL << 32) + (3LL << 41)},
      Case{"a tiny ceiling keeps the smallest step, at half the frame rate", 60000, 60000, 100000,
           60000LL + (2LL << 32) + (5LL << 41)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Kandro_SetVideoBitrateRange(h, c.floor, c.start, c.ceiling);
    EXPECT_EQ(Kandro_VideoTarget(h), c.want);
  }
  Kandro_SetAudioBitrateRange(h, 200000);
  EXPECT_EQ(Kandro_VideoTarget(h) >> 56, 127);
  Kandro_SetAudioBitrateRange(h, 32000);
  EXPECT_EQ(Kandro_VideoTarget(h) >> 56, 32);
}

// What one client's call callbacks heard, as "<event> <args>" lines.
struct Heard {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::string> events;
  void add(std::string e) {
    std::lock_guard lk(mu);
    events.push_back(std::move(e));
    cv.notify_all();
  }
  bool waitFor(const std::string& e) {
    std::unique_lock lk(mu);
    return cv.wait_for(lk, std::chrono::seconds(30),
                       [&] { return std::find(events.begin(), events.end(), e) != events.end(); });
  }
  std::string first(const std::string& prefix) {
    std::lock_guard lk(mu);
    for (const auto& e : events) {
      if (e.rfind(prefix, 0) == 0) return e.substr(prefix.size());
    }
    return "";
  }
  static Heard& of(void* ctx) { return *static_cast<Heard*>(ctx); }
};

void heardInvite(char* call, char* caller, char* room, char* kind, void* ctx) {
  Heard::of(ctx).add(std::string("invite ") + call + "|" + caller + "|" + room + "|" + kind);
}
void heardCancelled(char* call, char* reason, void* ctx) {
  Heard::of(ctx).add(std::string("cancelled ") + call + "|" + reason);
}
void heardTimeout(char* call, char* reason, void* ctx) {
  Heard::of(ctx).add(std::string("timeout ") + call + "|" + reason);
}
void heardStatus(char* call, char* state, void* ctx) {
  Heard::of(ctx).add(std::string("status ") + call + "|" + state);
}

void heardInviteAck(char* call, char* callee, char* room, char* kind, void* ctx) {
  Heard::of(ctx).add(std::string("ack ") + call + "|" + callee + "|" + room + "|" + kind);
}
void heardAnswered(char* call, char* room, void* ctx) {
  Heard::of(ctx).add(std::string("answered ") + call + "|" + room);
}
void heardEnded(char* call, char* reason, void* ctx) {
  Heard::of(ctx).add(std::string("ended ") + call + "|" + reason);
}

// A server that nests a member of a call frame far deeper than any record
// does: each such frame is dropped as malformed, with or without the app's
// callbacks, and the next frame still arrives.
TEST_F(CallExports, DeeplyNestedCallFramesAreDroppedAndTheNextFrameArrives) {
  Heard heard;
  auto deep = [](size_t depth) {
    return R"({"call_id":"c-deep","caller_id":"bob","x":)" + std::string(depth, '[') +
           std::string(depth, ']') + "}";
  };
  const std::array<uint16_t, 5> types{frame::FrameCallInvite, frame::FrameCallInviteAck,
                                      frame::FrameCallAnswered, frame::FrameCallEnded,
                                      frame::FrameCallTimeout};
  // Far past any limit, and past the reader's limit but within what the
  // record decoder once allowed.
  const std::array<size_t, 2> depths{100000, 5000};
  int next = 0;
  auto nextInviteArrives = [&] {
    const std::string call = "c-next-" + std::to_string(++next);
    ASSERT_EQ(service->core().sendRaw("alice", frame::FrameCallInvite,
                                      R"({"call_id":")" + call +
                                          R"(","caller_id":"bob","room_id":"r","kind":"audio"})"),
              1u);
    EXPECT_TRUE(heard.waitFor("invite " + call + "|bob|r|audio"));
  };
  auto sendDeep = [&] {
    for (uint16_t type : types) {
      for (size_t depth : depths) {
        SCOPED_TRACE(std::to_string(type) + " nested " + std::to_string(depth));
        ASSERT_EQ(service->core().sendRaw("alice", type, deep(depth)), 1u);
      }
    }
  };

  sendDeep();
  Kandro_SetOnCallInvite(h, &heardInvite, &heard);
  nextInviteArrives();

  Kandro_SetOnCallInviteAck(h, &heardInviteAck, &heard);
  Kandro_SetOnCallAnswered(h, &heardAnswered, &heard);
  Kandro_SetOnCallEnded(h, &heardEnded, &heard);
  Kandro_SetOnCallTimeout(h, &heardTimeout, &heard);
  sendDeep();
  nextInviteArrives();

  // Every deep frame was refused before any callback could be raised.
  for (const char* event :
       {"OnCallInvite", "OnCallInviteAck", "OnCallAnswered", "OnCallEnded", "OnCallTimeout"}) {
    SCOPED_TRACE(event);
    EXPECT_TRUE(log.waitForCount(std::string("mobile: ") + event + " malformed payload",
                                 2 * depths.size()));
  }
  for (const char* event : {"invite", "ack", "answered", "ended", "timeout"}) {
    EXPECT_EQ(heard.first(std::string(event) + " c-deep"), "") << event;
  }
}

TEST_F(CallExports, TheServiceAnswersTheStatusQuestion) {
  Heard heard;
  Kandro_SetOnCallStatus(h, &heardStatus, &heard);
  ASSERT_EQ(Kandro_QueryCallStatus(h, text("call-none")), 0);
  EXPECT_TRUE(heard.waitFor("status call-none|unknown"));
}

TEST_F(CallExports, CancelledAndTimedOutCallsReachThePeer) {
  testsupport::LogCapture bobLog;
  const unsigned long long bob = connect("tok-b", &bobLog);
  Heard atAlice, atBob;
  for (auto [c, heard] : {std::pair{h, &atAlice}, std::pair{bob, &atBob}}) {
    Kandro_SetOnCallInvite(c, &heardInvite, heard);
    Kandro_SetOnCallCancelled(c, &heardCancelled, heard);
    Kandro_SetOnCallTimeout(c, &heardTimeout, heard);
    Kandro_SetOnCallStatus(c, &heardStatus, heard);
  }
  // Cancelled by the caller: the callee hears the reason as sent.
  ASSERT_EQ(Kandro_StartCall(h, text("bob"), text("room-1"), text("audio")), 0);
  ASSERT_TRUE(atBob.waitFor("invite call-1|alice|room-1|audio"));
  ASSERT_EQ(Kandro_CancelCall(h, text("call-1"), text("room-1"), text("cancelled_by_caller")), 0);
  EXPECT_TRUE(atBob.waitFor("cancelled call-1|cancelled_by_caller"));
  ASSERT_EQ(Kandro_QueryCallStatus(bob, text("call-1")), 0);
  EXPECT_TRUE(atBob.waitFor("status call-1|ended"));

  // Timed out by the service without a reason: both sides hear "timeout".
  ASSERT_EQ(Kandro_StartCall(h, text("bob"), text("room-2"), text("video")), 0);
  ASSERT_TRUE(atBob.waitFor("invite call-2|alice|room-2|video"));
  ASSERT_TRUE(service->core().timeOutCall("call-2"));
  EXPECT_TRUE(atAlice.waitFor("timeout call-2|timeout"));
  EXPECT_TRUE(atBob.waitFor("timeout call-2|timeout"));
  EXPECT_TRUE(log.containing("OnCallInvite malformed payload").empty());
}

}  // namespace
}  // namespace kandro::mobile
