// Receive admission: late frames refused, sequence jumps counted as lost,
// keyframe asks spaced 2 s apart per stream and never for a stream whose
// sender cannot be asked; the reset hands the call's counts over. Also what a
// received keyframe request asks of this client.
#include "sdk/client/calls/quality/video_admission.h"

#include <gtest/gtest.h>

#include "sdk/client/calls/quality/keyframe_request.h"

namespace kandro::client {
namespace {

using std::chrono::milliseconds;
using Admission = VideoReceives::Admission;

constexpr uint32_t kA = 0xA;
constexpr uint32_t kB = 0xB;
const concurrency::TimePoint t0 = concurrency::TimePoint() + std::chrono::hours(1);

TEST(VideoReceives, GapsCountLostAndAskUnlessKeyframeOrNotSupported) {
  struct Case {
    const char* name;
    bool keyframe;
    bool mayAsk;
    bool wantAsk;
  };
  const Case cases[] = {
      {"delta frame after a gap asks", false, true, true},
      {"keyframe after a gap needs nothing", true, true, false},
      {"service without keyframe requests", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VideoReceives r;
    // The first frame of a stream never makes a gap.
    EXPECT_EQ(r.admitVideoFrame(kA, 5, false, true, t0), (Admission{true, false}));
    EXPECT_EQ(r.admitVideoFrame(kA, 6, false, true, t0), (Admission{true, false}));
    EXPECT_EQ(r.admitVideoFrame(kA, 9, c.keyframe, c.mayAsk, t0), (Admission{true, c.wantAsk}));
    EXPECT_EQ(r.counts(), (VideoReceives::Counts{3, 2, 0, false}));
  }
}

TEST(VideoReceives, FramesNotNewerAreLateAndChangeNothing) {
  VideoReceives r;
  r.admitVideoFrame(kA, 5, false, true, t0);
  r.admitVideoFrame(kA, 9, false, true, t0);  // 3 lost, asks
  EXPECT_EQ(r.admitVideoFrame(kA, 9, false, true, t0), (Admission{false, false}));
  EXPECT_EQ(r.admitVideoFrame(kA, 8, false, true, t0), (Admission{false, false}));
  EXPECT_EQ(r.counts(), (VideoReceives::Counts{2, 3, 2, false}));
  // The record still stands at 9: 10 follows without a gap.
  EXPECT_EQ(r.admitVideoFrame(kA, 10, false, true, t0 + std::chrono::seconds(5)),
            (Admission{true, false}));
}

TEST(VideoReceives, AsksAreSpacedTwoSecondsPerStream) {
  VideoReceives r;
  uint32_t seqA = 1, seqB = 1;
  auto gapA = [&](int atMs) {
    seqA += 2;
    return r.admitVideoFrame(kA, seqA, false, true, t0 + milliseconds(atMs)).ask;
  };
  auto gapB = [&](int atMs) {
    seqB += 2;
    return r.admitVideoFrame(kB, seqB, false, true, t0 + milliseconds(atMs)).ask;
  };
  r.admitVideoFrame(kA, seqA, false, true, t0);
  r.admitVideoFrame(kB, seqB, false, true, t0);
  EXPECT_TRUE(gapA(0));
  EXPECT_FALSE(gapA(1500));  // held back
  EXPECT_TRUE(gapB(1500));   // another stream asks on its own
  EXPECT_FALSE(gapA(1999));
  EXPECT_TRUE(gapA(2000));  // 2 s after the first ask, not after the held-back gap
  EXPECT_FALSE(gapB(3000));
  EXPECT_TRUE(gapB(3500));
}

TEST(VideoReceives, AnAskHeldBackIsMadeOnceTheSpacingEndsUnlessAKeyframeCame) {
  // A gap asks at 0 ms; a second gap at 300 ms (the asked keyframe lost in
  // the same burst, say) is held back by the spacing.
  struct Case {
    const char* name;
    bool keyframeAt1000;
    bool mayAsk;
    bool askAt2000;
  };
  const Case cases[] = {
      {"asked by the first frame after the spacing", false, true, true},
      {"a keyframe meanwhile mended the picture", true, true, false},
      {"service without keyframe requests", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    VideoReceives r;
    const auto at = [](int ms) { return t0 + milliseconds(ms); };
    r.admitVideoFrame(kA, 1, true, c.mayAsk, at(0));
    EXPECT_EQ(r.admitVideoFrame(kA, 3, false, c.mayAsk, at(0)).ask, c.mayAsk);
    EXPECT_FALSE(r.admitVideoFrame(kA, 5, false, c.mayAsk, at(300)).ask);
    EXPECT_FALSE(r.admitVideoFrame(kA, 6, c.keyframeAt1000, c.mayAsk, at(1000)).ask);
    EXPECT_FALSE(r.admitVideoFrame(kA, 7, false, c.mayAsk, at(1999)).ask);
    EXPECT_EQ(r.admitVideoFrame(kA, 8, false, c.mayAsk, at(2000)).ask, c.askAt2000);
    // Asked once: nothing is owed any more.
    EXPECT_FALSE(r.admitVideoFrame(kA, 9, false, c.mayAsk, at(4500)).ask);
  }
  SCOPED_TRACE("a stream whose sender cannot be asked owes nothing");
  VideoReceives r;
  r.admitVideoFrame(kA, 1, true, true, t0);
  EXPECT_TRUE(r.admitVideoFrame(kA, 3, false, true, t0).ask);
  EXPECT_FALSE(r.admitVideoFrame(kA, 5, false, true, t0 + milliseconds(300)).ask);
  r.markUnanswered(kA);
  EXPECT_FALSE(r.admitVideoFrame(kA, 6, false, true, t0 + milliseconds(2500)).ask);
}

TEST(VideoReceives, UnansweredStreamNeverAsksUntilReset) {
  VideoReceives r;
  r.markUnanswered(kA);  // before any frame of the stream
  r.admitVideoFrame(kA, 1, false, true, t0);
  r.admitVideoFrame(kB, 1, false, true, t0);
  for (int i = 1; i <= 3; ++i) {
    const auto at = t0 + std::chrono::seconds(3 * i);
    EXPECT_FALSE(r.admitVideoFrame(kA, 1 + 2 * i, false, true, at).ask);
    EXPECT_TRUE(r.admitVideoFrame(kB, 1 + 2 * i, false, true, at).ask);
  }
  const auto before = r.reset();
  EXPECT_EQ(before, (VideoReceives::Counts{8, 6, 0, true}));

  // The next call starts from nothing: no record, no mark, no counts.
  EXPECT_EQ(r.counts(), VideoReceives::Counts{});
  EXPECT_EQ(r.admitVideoFrame(kA, 1, false, true, t0), (Admission{true, false}));
  EXPECT_TRUE(r.admitVideoFrame(kA, 3, false, true, t0).ask);
}

TEST(KeyframeRequest, PayloadAndWhatAReceivedOneAsks) {
  auto payload = keyframeRequestPayload("room-1", 0xDEADBEEF);
  ASSERT_TRUE(payload.ok());
  EXPECT_EQ(*payload, R"({"room_id":"room-1","stream_id":3735928559})");

  using Action = KeyframeRequestRead::Action;
  struct Case {
    const char* name;
    std::string payload;
    KeyframeRequestRead want;
  };
  const Case cases[] = {
      {"ours, read back", *payload, {Action::SendKeyframe, 0xDEADBEEF}},
      {"with a call id",
       R"({"call_id":"c","room_id":"r","stream_id":7})",
       {Action::SendKeyframe, 7}},
      {"the service says unanswered",
       R"({"room_id":"r","stream_id":7,"unanswered":true})",
       {Action::MarkUnanswered, 7}},
      {"not JSON", "stream 7", {Action::Ignore, 0}},
      {"stream id out of range", R"({"room_id":"r","stream_id":4294967296})", {Action::Ignore, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readKeyframeRequest(c.payload), c.want);
  }
}

}  // namespace
}  // namespace kandro::client
