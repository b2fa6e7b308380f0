// Calls that carry real media: two call models on the loopback service, each
// on stand-in devices — a microphone speaking a recorded sentence at real
// time, a speaker recording what it plays, a camera of moving bars with the
// picture number burned in. Alice calls, bob answers, ten seconds of media
// flow, alice's pictures stop and reach bob, alice hangs up. What bob played must be alice's voice,
// bob must decode alice's pictures in order, and alice must see bob's; a stall of bob's side loses
// only the pictures that came too late to be shown.
#include <algorithm>
#include <cstdio>
#include <optional>
#include <set>
#include <string>

#include "app/calls/call_integration_support.h"
#include "app/media/audio/audio_capture_engine.h"
#include "app/media/audio/audio_test_support.h"

namespace kandro::calls {
namespace {

using Case = CallState::Case;
using testing::CallIntegrationTest;

constexpr double kMediaSeconds = 10.0;
constexpr double kRate = 48000.0;

class CallMediaIntegrationTest : public CallIntegrationTest {
 protected:
  void SetUp() override {
    CallIntegrationTest::SetUp();
    const media::testing::Wav wav =
        media::testing::readWav(media::testing::fixture("speech_48k_mono.wav"));
    ASSERT_EQ(wav.format.sampleRate, kRate);
    ASSERT_GT(wav.frames(), 48000u);
    make(alice_, "tok-a", std::make_shared<testing::FakeCallMediaDevices>(wav.samples));
    make(bob_, "tok-b", std::make_shared<testing::FakeCallMediaDevices>(std::vector<float>{}),
         [this] { return bobMediaNow(); });
  }

  // Bob's clock for judging received media late: during a planted stall it
  // reads 900 ms ahead, so what reaches him then looks held up as by a stall
  // of his main thread.
  std::chrono::steady_clock::time_point bobMediaNow() const {
    const auto now = std::chrono::steady_clock::now();
    const bool stalled = stallFrom_ && now >= *stallFrom_ && now < *stallFrom_ + kStall;
    return stalled ? now + std::chrono::milliseconds(900) : now;
  }

  // Runs the call of `kind` from alice to bob with ten seconds of media.
  void runCall(const QString& kind) {
    alice_.vm->startCall("bob", "room-ab", kind);
    ASSERT_TRUE(waitFor([&] { return bob_.vm->callState().is(Case::incoming); }));
    bob_.vm->performAnswer();
    ASSERT_TRUE(bob_.vm->callState().is(Case::active));
    if (stallAfter_) stallFrom_ = std::chrono::steady_clock::now() + *stallAfter_;
    if (bob_.vm->media().video().decoder())
      testing::logCounters(*bob_.vm->media().video().decoder(), decoded_);
    ASSERT_TRUE(waitFor([&] { return alice_.vm->callState().is(Case::active); }));
    if (alice_.vm->media().video().decoder())
      testing::logCounters(*alice_.vm->media().video().decoder(), aliceDecoded_);

    const auto until = std::chrono::steady_clock::now() +
                       std::chrono::milliseconds(static_cast<int>(kMediaSeconds * 1000));
    testing::pumpUntil([&] { return std::chrono::steady_clock::now() >= until; },
                       static_cast<int>(kMediaSeconds * 1000) + 1000);
    aliceAudioBitrate_ = alice_.vm->media().audioCaptureEngine()->targetBitrateBitsPerSecond();
    bobDecodesVideo_ = bob_.vm->media().video().decoder() != nullptr;
    ASSERT_NE(bob_.vm->media().audioGraph().engine(), nullptr);
    std::printf("audio: bob's player ran dry %zu times\n",
                bob_.vm->media().audioGraph().engine()->playerUnderruns());
    // What bob heard and what alice sent are read before the media stop.
    heard_ = bob_.devices->speaker()->recording();
    heardFrom_ = bob_.devices->speaker()->recordingStartedAt();
    spokeFrom_ = alice_.devices->microphone()->signalStartedAt();

    // Alice's pictures stop here, and bob takes every one she sent before
    // the call ends: on a busy machine the last half second of them may
    // still be on its way (not yet late), and the hang-up would lose them.
    if (alice_.counting) {
      alice_.counting->stopSendingVideo();
      aliceSent_ = alice_.counting->sent()->counters();
      if (bobDecodesVideo_)
        waitFor(
            [&] { return bobTookOfAlice(bob_.vm->media().video().staleLog().total()).complete(); });
    }
    bobStaleVideo_ = bob_.vm->media().video().staleLog().total();

    // Bob's pictures are counted as he has sent them by now, while alice
    // still takes them: what is on its way to her when she hangs up, and
    // what he sends until he hears of it, is never hers to see. Those sent
    // by now get the time to reach her (more of it on a busy machine).
    if (bob_.counting) {
      bobSent_ = bob_.counting->sent()->counters();
      testing::pumpUntil([&] { return aliceSawOfBob().enough(); }, 10000);
    }

    alice_.clock->advance(kMediaSeconds);
    bob_.clock->advance(kMediaSeconds);
    alice_.vm->hangUp();
    ASSERT_TRUE(waitFor([&] { return bob_.vm->callState().is(Case::ended); }));
  }

  // Alice's pictures as bob took them. Her camera's first keyframe can go
  // out before her join reaches the service, and bob then sees no picture
  // until the keyframes her camera adds half a second and a second and a
  // half in; from the first he shows, each is shown or came too late to be.
  struct Took {
    std::optional<uint32_t> firstShown;
    size_t sent = 0;                // from the first shown
    size_t shown = 0;               // of those
    int64_t late = 0;               // of all bob took
    std::vector<uint32_t> unshown;  // from the first shown
    bool complete() const { return firstShown && static_cast<int64_t>(unshown.size()) <= late; }
  };
  // `late`: how many of bob's received pictures were too late (his count
  // goes when the call's media stop).
  Took bobTookOfAlice(int64_t late) const {
    const std::vector<uint32_t> got = decoded_->counters();
    const std::set<uint32_t> gotSet(got.begin(), got.end());
    Took t;
    t.late = late;
    for (uint32_t n : aliceSent_) {
      if (!t.firstShown && gotSet.count(n) > 0) t.firstShown = n;
      if (!t.firstShown) continue;
      ++t.sent;
      if (gotSet.count(n) > 0) {
        ++t.shown;
      } else {
        t.unshown.push_back(n);
      }
    }
    return t;
  }

  // Bob shows alice from her camera's start keyframes on (two seconds in:
  // picture 40 at 20 fps), and every later picture but the late ones.
  static void expectAllButTheLateShown(const Took& took) {
    ASSERT_TRUE(took.firstShown) << "bob showed none of alice's pictures";
    EXPECT_LE(*took.firstShown, 40u) << "bob showed alice's pictures only from this one on";
    std::string unshown;
    for (uint32_t n : took.unshown) unshown += " " + std::to_string(n);
    std::printf("video: from picture %u bob took %zu, showed %zu, %lld too late; not shown:%s\n",
                *took.firstShown, took.sent, took.shown, static_cast<long long>(took.late),
                unshown.c_str());
    EXPECT_LE(static_cast<int64_t>(took.unshown.size()), took.late)
        << "from picture " << *took.firstShown << ": " << took.sent << " sent, " << took.shown
        << " shown, " << took.late << " too late; not shown:" << unshown;
  }

  // Bob's speaker against alice's voice: the peak of their normalised
  // cross-correlation and the mouth-to-ear delay it gives.
  void expectBobHeardAlice() {
    ASSERT_TRUE(heardFrom_ && spokeFrom_);
    const std::vector<float>& spoken = alice_.devices->microphone()->signal();
    // Where alice's first sample would sit in bob's recording with no delay.
    const double startGap = std::chrono::duration<double>(*spokeFrom_ - *heardFrom_).count();
    ASSERT_GE(startGap, 0) << "bob's speaker starts before alice speaks";
    const auto first = static_cast<size_t>(startGap * kRate);
    // Half-second windows: a player that ran dry once shifts what follows.
    // Delays up to a second: the jitter buffer follows the arrival jitter up
    // to 400 ms deep, and on a busy machine the voice reached bob more than
    // half a second after alice spoke; searched only that far, the peak
    // found was another stretch of the sentence.
    const media::testing::Correlation c =
        media::testing::crossCorrelateByWindow(spoken, heard_, first, first + 48000, 24000);
    const double mouthToEarMs =
        (static_cast<double>(c.lagFrames) - static_cast<double>(first)) / kRate * 1000.0;
    std::printf("audio: correlation peak %.3f, mouth-to-ear delay %.0f ms\n", c.peak, mouthToEarMs);
    RecordProperty("mouth_to_ear_ms", static_cast<int>(mouthToEarMs));
    EXPECT_GE(c.peak, 0.6);
  }

  // Bob's camera runs from his answer, before alice has joined the call:
  // what it sent before she could take it is lost, but from two seconds in
  // (picture 40 at 20 fps) alice sees his pictures.
  struct Seen {
    size_t sent = 0;
    ptrdiff_t arrived = 0;
    bool enough() const { return static_cast<double>(arrived) >= 0.95 * static_cast<double>(sent); }
  };
  Seen aliceSawOfBob() const {
    constexpr uint32_t kFrom = 40;
    std::vector<uint32_t> sent = bobSent_;
    std::erase_if(sent, [](uint32_t n) { return n < kFrom; });
    const std::vector<uint32_t> got = aliceDecoded_->counters();
    const std::set<uint32_t> gotSet(got.begin(), got.end());
    return {sent.size(), std::count_if(sent.begin(), sent.end(),
                                       [&](uint32_t n) { return gotSet.count(n) > 0; })};
  }

  void expectAliceSeesBobFromSecondTwo() {
    const Seen seen = aliceSawOfBob();
    std::printf("video: bob sent %zu pictures from the 40-th, alice decoded %td of them\n",
                seen.sent, seen.arrived);
    ASSERT_GT(seen.sent, 100u);
    EXPECT_TRUE(seen.enough());
  }

  void expectHistoryCompleted(const char* kind) {
    alice_.clock->advance(2);
    bob_.clock->advance(2);
    EXPECT_TRUE(alice_.vm->callState().is(Case::idle));
    EXPECT_TRUE(bob_.vm->callState().is(Case::idle));
    const auto r = rows();
    ASSERT_EQ(r.size(), 2u);
    std::set<std::string> peers;
    for (const auto& row : r) {
      SCOPED_TRACE(row->peerKandroId());
      EXPECT_EQ(row->statusRaw(), "completed");
      EXPECT_EQ(row->kind(), kind);
      EXPECT_GT(row->duration(), 0);
      peers.insert(row->peerKandroId());
    }
    EXPECT_EQ(peers, (std::set<std::string>{"alice", "bob"}));
  }

  static constexpr auto kStall = std::chrono::milliseconds(150);
  // When set before the call, bob's planted stall begins this long after his
  // answer.
  std::optional<std::chrono::milliseconds> stallAfter_;
  std::optional<std::chrono::steady_clock::time_point> stallFrom_;
  int64_t bobStaleVideo_ = 0;
  std::shared_ptr<testing::CounterLog> decoded_ = std::make_shared<testing::CounterLog>();
  std::shared_ptr<testing::CounterLog> aliceDecoded_ = std::make_shared<testing::CounterLog>();
  std::vector<uint32_t> bobSent_;    // bob's pictures sent before alice hangs up
  std::vector<uint32_t> aliceSent_;  // all of alice's pictures, read before she hangs up
  std::vector<float> heard_;
  std::optional<media::testing::SteadyTime> heardFrom_, spokeFrom_;
  int32_t aliceAudioBitrate_ = 0;
  bool bobDecodesVideo_ = false;
};

TEST_F(CallMediaIntegrationTest, VideoCallCarriesVoiceAndPicturesBothReachIdle) {
  runCall("video");
  if (HasFatalFailure()) return;
  expectBobHeardAlice();
  EXPECT_EQ(aliceAudioBitrate_, 48000);
  EXPECT_TRUE(bobDecodesVideo_);

  const std::vector<uint32_t>& sent = aliceSent_;
  const std::vector<uint32_t> got = decoded_->counters();
  std::printf("video: %zu pictures sent, %zu decoded, %lld too late\n", sent.size(), got.size(),
              static_cast<long long>(bobStaleVideo_));
  ASSERT_GT(sent.size(), 100u) << "20 fps for ten seconds";
  EXPECT_TRUE(std::is_sorted(got.begin(), got.end()) &&
              std::adjacent_find(got.begin(), got.end()) == got.end())
      << "pictures decode once each, in order";
  expectAllButTheLateShown(bobTookOfAlice(bobStaleVideo_));
  expectAliceSeesBobFromSecondTwo();
  expectHistoryCompleted("video");
}

TEST_F(CallMediaIntegrationTest, AStallOfTheReceiverLosesOnlyThePicturesTooLateToShow) {
  // Four seconds in, long after the camera's first keyframes and long before
  // its next periodic one.
  stallAfter_ = std::chrono::seconds(4);
  runCall("video");
  if (HasFatalFailure()) return;
  EXPECT_GE(bobStaleVideo_, 1) << "the stall made some of alice's frames late";

  const Took took = bobTookOfAlice(bobStaleVideo_);
  ASSERT_GT(took.sent, 100u);
  // On a busy machine frames other than the stall's can come late too; the
  // pictures after the late ones are shown all the same.
  expectAllButTheLateShown(took);
}

TEST_F(CallMediaIntegrationTest, VoiceCallCarriesVoiceWithoutVideo) {
  runCall("audio");
  if (HasFatalFailure()) return;
  expectBobHeardAlice();
  EXPECT_EQ(aliceAudioBitrate_, 24000);
  EXPECT_FALSE(bobDecodesVideo_);
  EXPECT_TRUE(alice_.counting->sent()->counters().empty());
  expectHistoryCompleted("audio");
}

}  // namespace
}  // namespace kandro::calls
