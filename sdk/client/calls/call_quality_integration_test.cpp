// Call quality between two real clients on the loopback service, over TLS
// WebSockets, on one manual clock: a gap in the video one side shows asks the
// sender for a keyframe (the sender's next delta frame says so) at most once
// per 2 s on the stream; media feedback reports flow both ways, also in a
// call without audio; the end of a call writes its summary lines and leaves
// CallStats at zero.
#include <gtest/gtest.h>

#include <thread>

#include <nlohmann/json.hpp>

#include "pkg/frame/frame_types.h"
#include "sdk/client/calls/call_audio_heard_for_test.h"
#include "sdk/client/calls/call_video_seen_for_test.h"
#include "sdk/client/requests/profile_integration_fixture_for_test.h"
#include "sdk/transport/testsupport/capturing_logger.h"

namespace kandro::client {
namespace {

using namespace std::chrono_literals;
using testsupport::Heard;
using testsupport::HeardAudio;
using testsupport::SeenVideo;
using transport::testutil::CapturingLogger;

constexpr uint32_t kAliceStream = 7, kBobStream = 42;

// Waits (in real time, at most 20 s) until `pred` holds: for events of the
// other client, never for time to pass.
bool eventually(const std::function<bool()>& pred) {
  const auto until = std::chrono::steady_clock::now() + 20s;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

struct Side {
  std::shared_ptr<CapturingLogger> log = std::make_shared<CapturingLogger>();
  std::shared_ptr<Client> client;
  uint32_t stream = 0;
  uint32_t wire() const { return stream ^ client->calls().streamSalt(); }
};

class CallQualityIntegration : public testsupport::UserFeaturesIntegration {
 protected:
  CallQualityIntegration() {
    testing::ServiceOptions o;
    o.tokens = {{"tok-a", "alice"}, {"tok-b", "bob"}};
    o.features = {"keyframe_request", "media_feedback"};
    service = std::make_unique<testing::TestService>(o);
  }

  void join(Side& s, const std::string& token, uint32_t stream,
            const std::function<void(Client&)>& before) {
    s.stream = stream;
    s.client =
        connect(token, before, {[this](Options& o) { o.clock = &manualClock; }, WithLogger(s.log)});
  }

  // alice calls bob, bob answers on kBobStream, alice joins on kAliceStream.
  void call() {
    auto& invites = listener<Heard<std::string>>();
    auto& answers = listener<Heard<std::string>>();
    join(alice, "tok-a", kAliceStream, [&](Client& c) {
      c.hooks().onCallAnswered.set([&answers](const frame::Frame&) { answers.add("answered"); });
      testsupport::watchVideo(c, aliceSaw);
      testsupport::listenAudio(c, aliceHeard);
    });
    join(bob, "tok-b", kBobStream, [&](Client& c) {
      c.hooks().onCallInvite.set([&invites](const frame::Frame& f) {
        invites.add(nlohmann::json::parse(f.Payload.text()).value("call_id", ""));
      });
      testsupport::watchVideo(c, bobSaw);
      testsupport::listenAudio(c, bobHeard);
    });
    ASSERT_TRUE(alice.client->calls().startCall("bob", "room-ab", "video").ok());
    auto id = invites.waitFor([](const std::string&) { return true; });
    ASSERT_TRUE(id);
    callID = *id;
    ASSERT_TRUE(bob.client->calls().answerCall(callID, "room-ab", "video", kBobStream).ok());
    ASSERT_TRUE(answers.waitFor([](const std::string&) { return true; }));
    ASSERT_TRUE(alice.client->calls().joinCallMedia(callID, "room-ab", kAliceStream).ok());
    ASSERT_TRUE(serviceGot("alice", frame::FrameJoinMedia));
  }

  // Sends video frame `seq` (the call's seq-th frame on the side's stream).
  static Status video(Side& s, uint32_t seq, bool keyframe) {
    std::vector<uint8_t> bytes(3000, static_cast<uint8_t>(seq));
    return s.client->calls().sendVideoFrame(s.stream, seq * 33, keyframe, bytes);
  }
  static Status audio(Side& s, uint32_t seq) {
    return s.client->calls().sendAudioFrame(s.stream, seq * 20, std::vector<uint8_t>(160, 1));
  }

  // Frames of type `type` the service received from `user`.
  size_t serviceCount(const std::string& user, frame::FrameType type) {
    size_t n = 0;
    for (const auto& r : service->core().snapshot()) {
      if (r.user != user) continue;
      for (const auto& f : r.frames) n += f.type == type ? 1 : 0;
    }
    return n;
  }

  // Each side sends only audio or only video: a few units, then one more
  // 1.1 s later, when a report is due. Both take the other's reports, so
  // each regulator hears about the media it sends.
  void reportsFlowBothWays(bool withAudio) {
    auto send = [&](uint32_t seq) {
      for (Side* s : {&alice, &bob}) {
        const Status st = withAudio ? audio(*s, seq) : video(*s, seq, seq == 1);
        ASSERT_TRUE(st.ok()) << st.message();
      }
    };
    auto arrived = [&](size_t n) {
      if (withAudio) return aliceHeard.waitCount(n) && bobHeard.waitCount(n);
      return aliceSaw.waitCount(n) && bobSaw.waitCount(n);
    };
    for (uint32_t seq = 1; seq <= 5; ++seq) send(seq);
    ASSERT_TRUE(arrived(5));
    manualClock.advance(1100ms);
    send(6);
    ASSERT_TRUE(arrived(6));
    for (Side* s : {&alice, &bob}) {
      SCOPED_TRACE(s == &alice ? "alice" : "bob");
      ASSERT_TRUE(eventually([&] { return s->client->calls().callStats().ReportsReceived >= 1; }));
    }
    EXPECT_GE(serviceCount("alice", frame::FrameMediaFeedback), 1u);
    EXPECT_GE(serviceCount("bob", frame::FrameMediaFeedback), 1u);
  }

  Side alice, bob;
  std::string callID;
  SeenVideo& aliceSaw = listener<SeenVideo>();
  SeenVideo& bobSaw = listener<SeenVideo>();
  HeardAudio& aliceHeard = listener<HeardAudio>();
  HeardAudio& bobHeard = listener<HeardAudio>();
};

TEST_F(CallQualityIntegration, AKeyframeIsAskedForAtMostOncePerTwoSecondsOnAStream) {
  call();
  const uint32_t aliceWire = alice.wire();
  // Frames 4, 11 and 14 of alice's stream vanish on the way to bob. Each gap
  // shows at the frame after it, and that frame is the last one sent before
  // waiting: an ask may come back as soon as bob has it, and every frame
  // alice sends after that says so.
  for (uint32_t seq : {4u, 11u, 14u}) service->core().controls().loseVideoFrame(aliceWire, seq);

  ASSERT_TRUE(video(alice, 1, true).ok());
  for (uint32_t seq = 2; seq <= 5; ++seq) ASSERT_TRUE(video(alice, seq, false).ok());
  // bob shows 1, 2, 3 and 5; the jump to 5 asks alice for a keyframe.
  ASSERT_TRUE(bobSaw.waitCount(4));
  ASSERT_TRUE(
      eventually([&] { return alice.client->calls().callStats().KeyframeAsksReceived == 1; }));
  EXPECT_EQ(bob.client->calls().callStats().KeyframeAsksSent, 1u);
  EXPECT_EQ(bob.client->calls().callStats().VideoLost, 1u);
  EXPECT_EQ(serviceCount("bob", frame::FrameKeyframeRequest), 1u);

  // alice's delta frames go out but say a keyframe was asked for, until she
  // sends one.
  for (uint32_t seq : {6u, 7u}) {
    const Status s = video(alice, seq, false);
    EXPECT_EQ(s.message(), "client: video frame sent, a keyframe was asked for") << seq;
  }
  ASSERT_TRUE(video(alice, 8, true).ok());
  ASSERT_TRUE(video(alice, 9, false).ok());
  ASSERT_TRUE(bobSaw.waitCount(8));

  // A second gap within 2 s of the ask asks nothing. (The sender numbers
  // its frames 1, 2, ... in the order sent.)
  for (uint32_t seq = 10; seq <= 12; ++seq) ASSERT_TRUE(video(alice, seq, false).ok());
  ASSERT_TRUE(bobSaw.waitCount(10));
  EXPECT_EQ(bob.client->calls().callStats().KeyframeAsksSent, 1u);
  // Nor does the next frame, which bob shows before the clock moves on: shown
  // after it, it would ask for the gap held back.
  ASSERT_TRUE(video(alice, 13, false).ok());
  ASSERT_TRUE(bobSaw.waitCount(11));

  // 2 s later a new gap asks again.
  manualClock.advance(2s);
  for (uint32_t seq : {14u, 15u}) ASSERT_TRUE(video(alice, seq, false).ok());
  ASSERT_TRUE(bobSaw.waitCount(12));
  ASSERT_TRUE(
      eventually([&] { return alice.client->calls().callStats().KeyframeAsksReceived == 2; }));
  EXPECT_EQ(bob.client->calls().callStats().KeyframeAsksSent, 2u);
  EXPECT_EQ(bob.client->calls().callStats().VideoLost, 3u);
  EXPECT_EQ(video(alice, 16, false).message(),
            "client: video frame sent, a keyframe was asked for");
  EXPECT_EQ(serviceCount("bob", frame::FrameKeyframeRequest), 2u);
  // The requests named alice's stream as bob receives it.
  for (const auto& r : service->core().snapshot()) {
    for (const auto& f : r.frames) {
      if (r.user != "bob" || f.type != frame::FrameKeyframeRequest) continue;
      EXPECT_EQ(nlohmann::json::parse(f.payload),
                (nlohmann::json{{"room_id", "room-ab"}, {"stream_id", aliceWire}}));
    }
  }
}

TEST_F(CallQualityIntegration, ReportsFlowBothWaysOnAudio) {
  call();
  reportsFlowBothWays(true);
}

TEST_F(CallQualityIntegration, ACallWithoutAudioStillGetsReports) {
  call();
  reportsFlowBothWays(false);
  // The reports carried what each side received of the other's video.
  for (Side* s : {&alice, &bob}) {
    EXPECT_GT(s->client->calls().callStats().VideoPacketsReceived, 0u);
    EXPECT_EQ(s->client->calls().callStats().AudioReceived, 0u);
  }
}

TEST_F(CallQualityIntegration, TheCallsEndWritesItsSummariesAndZeroesTheStatistics) {
  call();
  ASSERT_TRUE(video(bob, 1, true).ok());
  for (uint32_t seq = 1; seq <= 5; ++seq) {
    ASSERT_TRUE(audio(alice, seq).ok());
    ASSERT_TRUE(audio(bob, seq).ok());
  }
  ASSERT_TRUE(bobHeard.waitCount(5));
  ASSERT_TRUE(aliceSaw.waitCount(1));
  const CallStats during = bob.client->calls().callStats();
  EXPECT_EQ(during.AudioQueued, 5u);
  EXPECT_EQ(during.AudioReceived, 5u);
  EXPECT_GE(during.AudioQueuePeak, 1u);
  EXPECT_EQ(during.VideoSent, 1u);

  ASSERT_TRUE(bob.client->calls().hangUp(kBobStream).ok());
  EXPECT_EQ(bob.log->find("call audio summary"),
            "call audio summary queued=5 dropped_from_queue=0 queue_peak=" +
                std::to_string(during.AudioQueuePeak) + " received=5");
  const std::string videoLine = bob.log->find("call video summary");
  EXPECT_EQ(videoLine.rfind("call video summary sent=1 send_dropped=0 keyframe_asks_received=0 "
                            "shown=0 lost=0 late=0 keyframe_asks_sent=0 "
                            "sender_cannot_be_asked=false",
                            0),
            0u)
      << videoLine;
  EXPECT_NE(videoLine.find(" size_at_end=1280x720 "), std::string::npos) << videoLine;
  EXPECT_NE(videoLine.find(" keyframes_sent=1 "), std::string::npos) << videoLine;
  // A clear call writes no encryption line.
  EXPECT_FALSE(bob.log->has("call encryption summary"));

  // Right after the end every figure is zero and the sizes name step 0.
  CallStats zero;
  zero.VideoSize = zero.VideoSizeLowest = zero.VideoSizeCeiling = "1280x720";
  EXPECT_EQ(toJson(bob.client->calls().callStats()), toJson(zero));
  EXPECT_EQ(toJson(bob.client->calls().callStats()).size(), 44u);
}

}  // namespace
}  // namespace kandro::client
