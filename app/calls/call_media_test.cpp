// A call's media on the model's fixture: the no-media and mid-call silence
// watchdogs, the peer's stream, the lateness of received frames, and the
// memory an ended call freed.
#include "app/calls/call_model_test_fixture.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

#include "app/media/video/h264_decoder.h"
#include "app/media/video/h264_encoder.h"
#include "app/media/video/video_test_support.h"

namespace kandro::calls {
namespace {

using Case = CallState::Case;

class CallMediaTest : public testing::CallModelTest {};

// What a call's media freed is handed back to the system once, a moment after
// they stopped (the allocator kept it, and each call left its size behind);
// not while the next call's media run.
TEST_F(CallMediaTest, WhatAnEndedCallFreedGoesBackToTheSystemOnce) {
  answerIncoming();
  clock_.advance(4);
  vm_->hangUp();
  clock_.advance(CallMedia::kReleaseFreedMemorySeconds - 0.1);
  EXPECT_EQ(releasedFreedMemory_, 0) << "the media threads are still letting go";
  clock_.advance(0.2);
  EXPECT_EQ(releasedFreedMemory_, 1);
  clock_.advance(30);
  EXPECT_EQ(releasedFreedMemory_, 1) << "once per call";

  // The next call answered before the moment keeps its media.
  clock_.advance(1);
  ring("c2");
  vm_->performAnswer();
  clock_.advance(1);
  vm_->hangUp();
  clock_.advance(1);
  ring("c3");
  vm_->performAnswer();
  clock_.advance(CallMedia::kReleaseFreedMemorySeconds + 1);
  EXPECT_EQ(releasedFreedMemory_, 1) << "released under a running call";
  vm_->hangUp();
  clock_.advance(CallMedia::kReleaseFreedMemorySeconds + 1);
  EXPECT_EQ(releasedFreedMemory_, 2);
}

TEST_F(CallMediaTest, NoMediaWithinTenSecondsEndsTheCall) {
  answerIncoming();
  clock_.advance(9.9);
  EXPECT_TRUE(vm_->callState().is(Case::active));
  clock_.advance(0.1);
  EXPECT_EQ(vm_->callState(), CallState::ended(CallSignalling::kNoMedia));
  EXPECT_EQ(client_->with("hangUp"), std::vector<std::string>{"hangUp 4242"});

  // With a frame in time the watchdog does nothing.
  fresh();
  answerIncoming();
  clock_.advance(5);
  audioFrame();
  clock_.advance(5);
  EXPECT_TRUE(vm_->callState().is(Case::active));
  // A frame of an older media start is no media.
  fresh();
  answerIncoming();
  vm_->media().receiveAudioFrame(9, 1, 0, QByteArray(4, 'x'), vm_->media().mediaGeneration() - 1);
  clock_.advance(10);
  EXPECT_TRUE(vm_->callState().is(Case::ended));
}

TEST_F(CallMediaTest, SilenceOfTwentyFiveSecondsEndsAnActiveCall) {
  // The checks run every 3 s from the media start; the last frame is 25.0 s
  // or 24.9 s before the check at 27 s.
  struct Silence {
    double lastFrameAt;
    bool ends;
  } cases[] = {{2.0, true}, {2.1, false}};
  for (const Silence& c : cases) {
    SCOPED_TRACE(c.lastFrameAt);
    fresh();
    answerIncoming();
    clock_.advance(c.lastFrameAt);
    audioFrame();
    clock_.advance(27.0 - c.lastFrameAt);
    EXPECT_EQ(vm_->callState(),
              c.ends ? CallState::ended(CallSignalling::kConnectionLost) : vm_->callState());
    EXPECT_EQ(vm_->callState().is(Case::active), !c.ends);
  }
}

// A frame every 20 ms for a minute keeps the call alive though the main
// thread hears of them only a few times a second; once they stop, the
// silence ends the call within the watchdog's time and one check.
TEST_F(CallMediaTest, AStreamOfFramesKeepsTheCallAliveUntilItStops) {
  answerIncoming();
  for (int i = 0; i < 3000; ++i) {
    audioFrame(9, static_cast<uint32_t>(i * 20));
    clock_.advance(0.02);
  }
  EXPECT_TRUE(vm_->callState().is(Case::active));
  clock_.advance(CallMedia::kMidCallSilenceTimeoutSeconds - 0.5);
  EXPECT_TRUE(vm_->callState().is(Case::active));
  clock_.advance(0.5 + CallMedia::kMidCallSilenceCheckInterval);
  EXPECT_EQ(vm_->callState(), CallState::ended(CallSignalling::kConnectionLost));
}

// A received video frame goes from the SDK's thread to the main thread as
// queued work: it reaches the running call's media there, and work still
// queued when the model goes finds nothing to reach.
TEST_F(CallMediaTest, QueuedVideoFramesReachTheMediaOnlyWhileTheModelLives) {
  vm_->signalling().onCallInvite("c1", "alice", "room", "video");
  vm_->performAnswer();
  ASSERT_TRUE(vm_->callState().is(Case::active));
  const auto onFrame = client_->events.videoFrame;
  ASSERT_TRUE(onFrame);
  const QByteArray bytes(64, '\0');
  onFrame(9, 0, 0, true, bytes);
  EXPECT_FALSE(vm_->media().didReceiveAnyMediaFrame()) << "queued, not yet handled";
  QCoreApplication::processEvents();
  EXPECT_TRUE(vm_->media().didReceiveAnyMediaFrame());

  onFrame(9, 0, 20, false, bytes);
  onFrame(9, 0, 40, false, bytes);
  // The frames still queued must not touch the media that went with the
  // model (a fault here is a use after free: a crash, or the sanitiser's
  // report).
  vm_.reset();
  QCoreApplication::processEvents();
}

TEST_F(CallMediaTest, RemoteStreamIsTakenFromTheFirstAudioFrame) {
  answerIncoming();
  vm_->media().receiveVideoFrame(7, 0, true, QByteArray(4, 'v'), vm_->media().mediaGeneration());
  EXPECT_EQ(vm_->media().receivedAudio().remoteStream(), std::nullopt);
  audioFrame(9);
  EXPECT_EQ(vm_->media().receivedAudio().remoteStream(), 9u);
  audioFrame(11);
  EXPECT_EQ(vm_->media().receivedAudio().remoteStream(), 9u);
}

// Once the peer's audio picked its stream, frames of another stream are not
// the peer's, and a frame of an earlier media start is no media of this
// one: none of them keeps alive a call whose peer went silent.
TEST_F(CallMediaTest, FramesOfAnotherStreamOrAnEarlierStartDoNotKeepACallAlive) {
  struct Case {
    const char* name;
    bool video;
    uint32_t stream;
    bool earlierStart;
  };
  const Case cases[] = {
      {"audio of another stream", false, 11, false},
      {"video of another stream", true, 11, false},
      {"video of an earlier media start", true, 9, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    answerIncoming();
    clock_.advance(2.0);
    audioFrame(9, 2000);
    const int64_t generation = vm_->media().mediaGeneration() - (c.earlierStart ? 1 : 0);
    // A frame in time every second, until 25 s after the peer's last one.
    for (uint32_t i = 1; i <= 25; ++i) {
      clock_.advance(1.0);
      const uint32_t timestampMs = 2000 + i * 1000;
      if (c.video) {
        vm_->media().receiveVideoFrame(c.stream, timestampMs, true, QByteArray(4, 'v'), generation);
      } else {
        vm_->media().receiveAudioFrame(c.stream, i + 1, timestampMs, QByteArray(40, 'x'),
                                       generation);
      }
    }
    EXPECT_EQ(vm_->callState(), CallState::ended(CallSignalling::kConnectionLost));
  }
}

TEST_F(CallMediaTest, LateFramesAreDroppedWithARateLimitedLine) {
  // The first frame sets the baseline; 5 s later a frame must carry a sender
  // time of at least 4300 ms to be within 700 ms of it.
  struct Late {
    uint32_t timestampMs;
    bool dropped;
  } cases[] = {{4300, false}, {4299, true}};
  for (const Late& c : cases) {
    SCOPED_TRACE(c.timestampMs);
    fresh();
    answerIncoming();
    audioFrame(9, 0);
    clock_.advance(5);
    audioFrame(9, c.timestampMs);
    EXPECT_EQ(vm_->media().receivedAudio().staleLog().total(), c.dropped ? 1 : 0);
    EXPECT_EQ(linesStartingWith("[Call] dropped stale audio frame: driftMs=701 gapMs=701 "
                                "offsetMs=0 maxStaleMs=700"),
              c.dropped ? 1 : 0);
  }
  // Video has its own baseline and log.
  vm_->media().receiveVideoFrame(9, 0, true, QByteArray(4, 'v'), vm_->media().mediaGeneration());
  EXPECT_EQ(vm_->media().video().staleLog().total(), 0);
}

TEST_F(CallMediaTest, LateFramesDoNotKeepACallAlive) {
  answerIncoming();
  clock_.advance(2.0);
  audioFrame(9, 2000);
  // From then on every frame is a second late.
  for (int i = 0; i < 24; ++i) {
    clock_.advance(1.0);
    audioFrame(9, 2000 + i * 1000);
  }
  clock_.advance(1.0);
  EXPECT_EQ(vm_->callState(), CallState::ended(CallSignalling::kConnectionLost));
  // 24 drops, one line per second: each line stands for one drop.
  EXPECT_EQ(linesStartingWith("[Call] dropped stale audio frame"), 24);
}

TEST_F(CallMediaTest, VideoFramesTooLateToShowStillCarryThePicturesAfterThem) {
  // The peer's camera at 20 fps with one keyframe at its start. A stall of
  // the receiving side hands frames 10 to 26 over at once, 1.33 s in: frames
  // 10, 11 and 12 are more than 700 ms late, 13 is not. The frames after the
  // late ones are predicted from them.
  const media::VideoConfig config{320, 240, 20, 30.0, 300000};
  constexpr int kFrames = 40;
  std::vector<std::pair<std::vector<uint8_t>, bool>> units;
  {
    media::H264Encoder encoder(config);
    encoder.onEncodedFrame = [&units](std::vector<uint8_t> bytes, bool keyframe, int64_t) {
      units.emplace_back(std::move(bytes), keyframe);
    };
    for (int i = 0; i < kFrames; ++i) {
      encoder.encode(std::make_shared<media::I420Frame>(media::testing::syntheticFrame(
                         config.width, config.height, static_cast<uint32_t>(i))),
                     i * 50'000);
    }
    encoder.waitIdle();
  }
  ASSERT_EQ(units.size(), static_cast<size_t>(kFrames));
  ASSERT_TRUE(units[0].second);

  vm_->signalling().onCallInvite("c1", "alice", "room", "video");
  vm_->performAnswer();
  ASSERT_TRUE(vm_->callState().is(Case::active));
  const std::shared_ptr<media::H264Decoder> decoder = vm_->media().video().decoder();
  ASSERT_TRUE(decoder);
  std::mutex mu;
  std::vector<uint32_t> shown;
  decoder->setOnDecodedFrame([&](std::shared_ptr<const media::I420Frame>, uint32_t timestampMs) {
    std::lock_guard lk(mu);
    shown.push_back(timestampMs);
  });

  const auto deliver = [this, &units](int i) {
    vm_->media().receiveVideoFrame(9, static_cast<uint32_t>(i * 50), units[i].second,
                                   QByteArray(reinterpret_cast<const char*>(units[i].first.data()),
                                              static_cast<qsizetype>(units[i].first.size())),
                                   vm_->media().mediaGeneration());
  };
  double at = 0;
  const auto moveTo = [&](double t) {
    clock_.advance(t - at);
    at = t;
  };
  for (int i = 0; i < 10; ++i) {
    moveTo(i * 0.05);
    deliver(i);
  }
  moveTo(1.33);
  for (int i = 10; i <= 26; ++i) deliver(i);
  for (int i = 27; i < kFrames; ++i) {
    moveTo(i * 0.05);
    deliver(i);
  }
  decoder->waitIdle();

  std::vector<uint32_t> expected;
  for (int i = 0; i < kFrames; ++i) {
    if (i < 10 || i > 12) expected.push_back(static_cast<uint32_t>(i * 50));
  }
  std::lock_guard lk(mu);
  EXPECT_EQ(shown, expected) << "the late frames are not shown, every other one is";
  EXPECT_EQ(vm_->media().video().staleLog().total(), 3);
  EXPECT_EQ(linesStartingWith("[Call] dropped stale video frame: driftMs=830 gapMs=830 "
                              "offsetMs=0 maxStaleMs=700"),
            1);
}

}  // namespace
}  // namespace kandro::calls
