// The audio engine of a call as the call model runs it, on devices the test
// drives by hand and on the manual clock: what a media start makes for voice
// and video calls, the spacing of graph rebuilds, the audio held before the
// player exists, the playback budget, the speaker mode, the end-of-media
// lines, and a media stop on devices that run pending events as they stop.
#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <variant>

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "app/calls/call_test_support.h"
#include "app/calls/call_view_model.h"
#include "app/media/audio/audio_capture_engine.h"
#include "app/media/audio/hand_audio_devices.h"
#include "app/media/audio/opus_codec.h"
#include "app/state/manual_clock.h"
#include "app/store/call_history_entry.h"
#include "app/store/store_test_support.h"

namespace kandro::calls {
namespace {

using Case = CallState::Case;
using media::testing::HandMicrophone;
using media::testing::HandSpeaker;

// A microphone or a speaker that runs the main thread's pending events while
// it stops, as Qt Multimedia's PulseAudio source and sink do while they are
// torn down. It fails the test when it goes, or is started again, from inside
// its own stop.
class EventRunningMicrophone final : public media::AudioInput {
 public:
  ~EventRunningMicrophone() override {
    EXPECT_FALSE(stopping_) << "the microphone was destroyed while it was stopping";
  }
  media::AudioFormat inputFormat() const override { return {48000, 1}; }
  void installTap(size_t, Tap tap) override {
    EXPECT_FALSE(stopping_) << "the microphone was tapped while it was stopping";
    tap_ = std::move(tap);
  }
  void removeTap() override {
    if (!tap_) return;
    tap_ = nullptr;
    stopping_ = true;
    QCoreApplication::processEvents();
    stopping_ = false;
  }
  bool isRunning() const override { return tap_ != nullptr; }

 private:
  Tap tap_;
  bool stopping_ = false;
};

class EventRunningSpeaker final : public media::AudioOutput {
 public:
  ~EventRunningSpeaker() override {
    EXPECT_FALSE(stopping_) << "the speaker was destroyed while it was stopping";
  }
  std::optional<std::string> start(Pull pull) override {
    EXPECT_FALSE(stopping_) << "the speaker was started while it was stopping";
    pull_ = std::move(pull);
    return std::nullopt;
  }
  void stop() override {
    if (!pull_) return;
    pull_ = nullptr;
    stopping_ = true;
    QCoreApplication::processEvents();
    stopping_ = false;
  }
  bool isRunning() const override { return pull_ != nullptr; }

 private:
  Pull pull_;
  bool stopping_ = false;
};

// One engine per call over hand devices; the latest call's stay reachable.
class HandCallMediaDevices final : public CallMediaDevices {
 public:
  std::optional<std::string> speakerRefusal;
  HandMicrophone* microphone = nullptr;
  HandSpeaker* speaker = nullptr;
  int engines = 0;
  // The next engines' microphone or speaker runs pending events as it stops
  // (and is not reachable through the two pointers above).
  bool microphoneRunsEvents = false;
  bool speakerRunsEvents = false;

  std::unique_ptr<media::DuplexAudioEngine> makeAudioEngine() override {
    if (microphoneRunsEvents || speakerRunsEvents) {
      ++engines;
      microphone = nullptr;
      speaker = nullptr;
      std::unique_ptr<media::AudioInput> mic;
      if (microphoneRunsEvents) {
        mic = std::make_unique<EventRunningMicrophone>();
      } else {
        mic = std::make_unique<HandMicrophone>();
      }
      std::unique_ptr<media::AudioOutput> out;
      if (speakerRunsEvents) {
        out = std::make_unique<EventRunningSpeaker>();
      } else {
        out = std::make_unique<HandSpeaker>();
      }
      return std::make_unique<media::DuplexAudioEngine>(std::move(mic), std::move(out), nullptr);
    }
    auto mic = std::make_unique<HandMicrophone>();
    auto out = std::make_unique<HandSpeaker>();
    out->refusal = speakerRefusal;
    microphone = mic.get();
    speaker = out.get();
    ++engines;
    return std::make_unique<media::DuplexAudioEngine>(std::move(mic), std::move(out), nullptr);
  }
  media::VideoSource* camera() override { return nullptr; }
  const media::VideoQualityTable* qualityTable() override { return nullptr; }
  std::optional<media::CameraDevice> preferredCamera() override { return std::nullopt; }
  std::vector<bool> accessChecks;
  QStringList checkCaptureAccess(bool video) override {
    accessChecks.push_back(video);
    return {QStringLiteral("capture access: checked")};
  }
};

class CallAudioGraphTest : public store::testing::StoreTest {
 public:
  void SetUp() override {
    StoreTest::SetUp();
    devices_ = std::make_shared<HandCallMediaDevices>();
  }

  void makeModel() {
    CallViewModelDeps deps;
    deps.clock = &clock_;
    deps.storage = &s();
    deps.sounds = std::make_shared<testing::CountingSounds>();
    deps.newStreamId = [] { return 4242u; };
    deps.media = devices_;
    deps.mediaClock = [this] {
      const std::chrono::duration<double> since(store::secondsSince1970(clock_.now()));
      return std::chrono::steady_clock::time_point(
          std::chrono::duration_cast<std::chrono::steady_clock::duration>(since));
    };
    vm_ = std::make_unique<CallViewModel>(std::move(deps), client_);
    vm_->logHandler = [this](const QString& line) { lines_.push_back(line); };
    vm_->signalling().queryPushOriginCall();
    clock_.advance(10);
  }

  void answer(const QString& kind, const QString& callID = "c1") {
    if (!vm_) makeModel();
    vm_->signalling().onCallInvite(callID, "alice", "room", kind);
    vm_->performAnswer();
    ASSERT_TRUE(vm_->callState().is(Case::active));
  }

  void decoded(size_t samples, int n = 1) {
    for (int i = 0; i < n; ++i) {
      vm_->media().receivedAudio().decoded(PCMFrame(samples, 16384),
                                           vm_->media().mediaGeneration());
    }
  }

  int linesWith(const QString& part) const {
    int n = 0;
    for (const QString& l : lines_) n += l.contains(part) ? 1 : 0;
    return n;
  }

  state::testing::ManualClock clock_{store::dateFromSeconds(1'000'000)};
  std::shared_ptr<testing::RecordingCallClient> client_ =
      std::make_shared<testing::RecordingCallClient>();
  std::shared_ptr<HandCallMediaDevices> devices_;
  std::unique_ptr<CallViewModel> vm_;
  std::vector<QString> lines_;
};

TEST_F(CallAudioGraphTest, MediaStartMakesTheEngineOfTheCallsKind) {
  struct Case {
    const char* kind;
    bool videoDecoder;
    int32_t bitrate;
    LocalVideoMode mode;
  };
  for (const Case& c : {Case{"video", true, 48000, LocalVideoMode::front},
                        Case{"audio", false, 24000, LocalVideoMode::off}}) {
    SCOPED_TRACE(c.kind);
    vm_.reset();
    makeModel();
    // A previous call left the local video off.
    vm_->hangUp();
    const int64_t before = vm_->media().mediaGeneration();
    answer(c.kind);
    EXPECT_EQ(vm_->media().mediaGeneration(), before + 1);
    EXPECT_EQ(vm_->media().video().decoder() != nullptr, c.videoDecoder);
    EXPECT_EQ(vm_->media().video().mode(), c.mode);
    EXPECT_EQ(vm_->media().audioCaptureEngine()->targetBitrateBitsPerSecond(), c.bitrate);
    ASSERT_NE(vm_->media().audioGraph().engine(), nullptr);
    EXPECT_TRUE(vm_->media().audioGraph().engine()->isRunning());
    EXPECT_TRUE(vm_->media().audioGraph().engine()->playerIsPlaying());
    EXPECT_TRUE(vm_->media().audioGraph().hasPlaybackFormat());
    EXPECT_TRUE(vm_->media().hasJitterBuffer());
    EXPECT_TRUE(devices_->microphone->isRunning()) << "the capture taps the engine's input";
    EXPECT_EQ(linesWith("graph rebuilt (reason=post-start forced rebuild) format=48000.0Hz/1ch "
                        "isRunning=true isPlaying=true"),
              1);

    vm_->hangUp();
    EXPECT_EQ(vm_->media().audioGraph().engine(), nullptr);
    EXPECT_EQ(vm_->media().video().decoder(), nullptr);
    EXPECT_EQ(vm_->media().video().mode(), LocalVideoMode::off);
    EXPECT_FALSE(vm_->media().hasJitterBuffer());
    EXPECT_FALSE(vm_->media().audioGraph().hasPlaybackFormat());
    lines_.clear();
  }
}

TEST_F(CallAudioGraphTest, HeldAudioWaitsForTheFirstRebuildAndRebuildsAreSpaced) {
  devices_->speakerRefusal = "no sound card";
  answer("audio");
  EXPECT_FALSE(vm_->media().audioGraph().hasPlaybackFormat());
  EXPECT_EQ(linesWith("Failed to start shared audio engine: no sound card"), 1);
  const int startsAfterCapture = devices_->speaker->starts;

  // Decoded audio before the player exists: only the newest 50 stay. Each
  // frame's check tries the engine at most every 0.35 s.
  decoded(960, 60);
  EXPECT_EQ(vm_->media().receivedAudio().heldFrames(), 50u);
  EXPECT_EQ(devices_->speaker->starts, startsAfterCapture + 1);
  clock_.advance(0.2);
  EXPECT_FALSE(vm_->media().audioGraph().ensure("capture tap heartbeat", false));
  EXPECT_EQ(devices_->speaker->starts, startsAfterCapture + 1) << "0.2 s after a failed try";
  clock_.advance(0.01);
  EXPECT_FALSE(vm_->media().audioGraph().ensure("AVAudioEngineConfigurationChange", true));
  EXPECT_EQ(devices_->speaker->starts, startsAfterCapture + 2) << "a forced rebuild always tries";
  EXPECT_EQ(linesWith("FAILED to start engine (reason=AVAudioEngineConfigurationChange): no "
                      "sound card"),
            1);

  devices_->speaker->refusal.reset();
  clock_.advance(0.4);
  EXPECT_TRUE(vm_->media().audioGraph().ensure("capture tap heartbeat", false));
  EXPECT_EQ(vm_->media().receivedAudio().heldFrames(), 0u);
  // The held audio went to the player within its budget: 31 frames reach
  // 620 ms, the rest are dropped.
  EXPECT_EQ(vm_->media().audioGraph().engine()->scheduledSamples(), 31u * 960u);
  EXPECT_EQ(vm_->media().receivedAudio().backlogLog().total(), 19);
  // Healthy now: the per-frame check does nothing.
  clock_.advance(1);
  EXPECT_FALSE(vm_->media().audioGraph().ensure("per-frame watchdog", false));
}

// The peer's audio goes from the SDK's media thread through the jitter
// buffer into the player while the main thread is busy: nothing on its way
// waits for the main thread, which hears of it once it runs again.
TEST_F(CallAudioGraphTest, ReceivedAudioReachesThePlayerWhileTheMainThreadIsBusy) {
  answer("audio");
  std::unique_ptr<media::OpusEncoder> encoder = media::OpusEncoder::create(48000, 1);
  ASSERT_NE(encoder, nullptr);
  // Fewer than the playout queue's ten arrivals before it judges their
  // spread: all at once, they would raise its depth past what it holds.
  std::vector<QByteArray> packets;
  for (int i = 0; i < 8; ++i) {
    std::vector<int16_t> tone(960);
    for (size_t k = 0; k < tone.size(); ++k) {
      const double t = static_cast<double>(static_cast<size_t>(i) * 960 + k) / 48000.0;
      tone[k] = static_cast<int16_t>(8000.0 * std::sin(2.0 * M_PI * 440.0 * t));
    }
    std::vector<unsigned char> out(1500);
    const int n = opus_encode(encoder->handle(), tone.data(), 960, out.data(),
                              static_cast<opus_int32>(out.size()));
    ASSERT_GT(n, 0);
    packets.emplace_back(reinterpret_cast<const char*>(out.data()), n);
  }
  std::thread media([&] {
    for (size_t i = 0; i < packets.size(); ++i) {
      client_->events.audioFrame(9, static_cast<uint32_t>(i + 1), static_cast<uint32_t>(i * 20),
                                 packets[i]);
    }
  });
  media.join();
  // The main thread runs no event meanwhile.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (vm_->media().audioGraph().engine()->scheduledSamples() == 0 &&
         std::chrono::steady_clock::now() < until) {
    std::this_thread::yield();
  }
  EXPECT_GT(vm_->media().audioGraph().engine()->scheduledSamples(), 0u)
      << "no decoded audio reached the player while the main thread was busy; held "
      << vm_->media().receivedAudio().heldFrames();
  EXPECT_FALSE(vm_->media().didReceiveAnyMediaFrame());
  // The player's first line goes to the main thread just after its samples
  // are scheduled: the main thread now runs what waits for it.
  const char* const firstPlayed =
      "playPCM first call: engineRunning=true, playerNode.isPlaying=true, samples=960, "
      "format=48000.0Hz";
  const auto linesBy = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  do {
    QCoreApplication::processEvents();
  } while (linesWith(firstPlayed) == 0 && std::chrono::steady_clock::now() < linesBy);
  EXPECT_TRUE(vm_->media().didReceiveAnyMediaFrame());
  EXPECT_EQ(vm_->media().receivedAudio().remoteStream(), 9u);
  EXPECT_EQ(linesWith("first remote audio frame RECEIVED: streamID=9, bytes="), 1);
  EXPECT_EQ(linesWith("first accepted audio frame: gapMs=0 driftMs=0"), 1);
  EXPECT_EQ(linesWith(firstPlayed), 1);
}

// A speaker that stopped on its own is started again by the checks of the
// decoded audio, also while no capture tap beats (the hand microphone here
// taps only when told): within half a second of audio, once the rebuilds'
// spacing allows.
TEST_F(CallAudioGraphTest, DecodedAudioStartsAStoppedSpeakerAgain) {
  answer("audio");
  vm_->media().audioGraph().engine()->stop();
  ASSERT_FALSE(vm_->media().audioGraph().engine()->isRunning());
  clock_.advance(1);
  decoded(960, ReceivedCallAudio::kFramesPerGraphCheck);
  EXPECT_TRUE(vm_->media().audioGraph().engine()->isRunning());
  EXPECT_EQ(linesWith("[AudioPipeline] engine started (reason=per-frame watchdog)"), 1);
}

TEST_F(CallAudioGraphTest, PlaybackBudgetAdmitsUpToSixHundredMillisecondsQueued) {
  answer("audio");
  decoded(960, 29);
  decoded(480);
  EXPECT_DOUBLE_EQ(vm_->media().receivedAudio().backlog()->scheduledMs(), 590.0);
  decoded(960);
  EXPECT_DOUBLE_EQ(vm_->media().receivedAudio().backlog()->scheduledMs(), 610.0);
  decoded(960);
  EXPECT_DOUBLE_EQ(vm_->media().receivedAudio().backlog()->scheduledMs(), 610.0);
  EXPECT_EQ(vm_->media().receivedAudio().backlogLog().total(), 1);
  EXPECT_EQ(linesWith("audio backlog > 600ms \u2014 dropping chunk (playback queue over "
                      "real-time budget)"),
            1);

  // What the speaker plays is released from the account: 20 ms here.
  const std::vector<float> played = devices_->speaker->play(960);
  EXPECT_FLOAT_EQ(played.front(), 0.5f);
  EXPECT_DOUBLE_EQ(vm_->media().receivedAudio().backlog()->scheduledMs(), 590.0);

  // Audio of an earlier media start is never played.
  vm_->media().receivedAudio().decoded(PCMFrame(960, 1), vm_->media().mediaGeneration() - 1);
  EXPECT_DOUBLE_EQ(vm_->media().receivedAudio().backlog()->scheduledMs(), 590.0);

  vm_->hangUp();
  EXPECT_EQ(linesWith("dropped this call: stale audio 0, audio over the playback backlog 1, "
                      "stale video 0"),
            1);
  EXPECT_DOUBLE_EQ(vm_->media().receivedAudio().backlog()->scheduledMs(), 0.0);
  EXPECT_EQ(vm_->media().receivedAudio().backlogLog().total(), 0);
}

TEST_F(CallAudioGraphTest, MediaStopSumsUpTheDropsOfTheCallOnce) {
  answer("audio");
  const auto frame = [this](uint32_t timestampMs) {
    vm_->media().receiveAudioFrame(9, 1, timestampMs, QByteArray(40, 'x'),
                                   vm_->media().mediaGeneration());
  };
  frame(0);
  clock_.advance(1);
  for (int i = 0; i < 3; ++i) frame(0);
  EXPECT_EQ(vm_->media().receivedAudio().staleLog().total(), 3);
  vm_->hangUp();
  EXPECT_EQ(linesWith("dropped this call: stale audio 3, audio over the playback backlog 0, "
                      "stale video 0"),
            1);
  // The next call starts from nothing and says nothing without drops.
  lines_.clear();
  answer("audio", "c2");
  vm_->hangUp();
  EXPECT_EQ(linesWith("dropped this call"), 0);
}

TEST_F(CallAudioGraphTest, SpeakerModeSetsThePlayersVolume) {
  answer("audio");
  struct Step {
    SpeakerMode mode;
    float volume;
  };
  for (const Step& s : {Step{SpeakerMode::muted, 0.0f}, Step{SpeakerMode::loud, 1.0f},
                        Step{SpeakerMode::muted, 0.0f}, Step{SpeakerMode::quiet, 1.0f}}) {
    vm_->media().setSpeakerMode(s.mode);
    EXPECT_EQ(vm_->media().speakerMode(), s.mode);
    EXPECT_EQ(vm_->media().audioGraph().engine()->playerVolume(), s.volume);
  }
  // A muted call keeps its audio flowing.
  vm_->media().setSpeakerMode(SpeakerMode::muted);
  decoded(960, 2);
  EXPECT_EQ(devices_->speaker->play(1920), std::vector<float>(1920, 0.0f));
  EXPECT_DOUBLE_EQ(vm_->media().receivedAudio().backlog()->scheduledMs(), 0.0);
}

TEST_F(CallAudioGraphTest, CaptureAccessIsCheckedWhenACallRingsOrDials) {
  answer("video");
  // Ringing asked once, for a video call; answering asks nothing more.
  EXPECT_EQ(devices_->accessChecks, std::vector<bool>{true});
  EXPECT_EQ(linesWith("capture access: checked"), 1);
  vm_->hangUp();
  clock_.advance(5);
  // Only the exact kind "video" counts as a video call.
  vm_->startCall("bob", "room2", "Video");
  EXPECT_EQ(devices_->accessChecks, (std::vector<bool>{true, false}));
}

TEST_F(CallAudioGraphTest, MuteControlPausesAndResumesTheMicrophonesTap) {
  answer("audio");
  using Engine = media::AudioCaptureEngine;
  const auto capturing = [this] {
    return std::holds_alternative<Engine::Capturing>(vm_->media().audioCaptureEngine()->state());
  };
  const auto paused = [this] {
    return std::holds_alternative<Engine::Paused>(vm_->media().audioCaptureEngine()->state());
  };
  ASSERT_TRUE(capturing());
  std::vector<bool> published;
  QObject::connect(vm_.get(), &CallViewModel::flagsChanged,
                   [this, &published] { published.push_back(vm_->isMicMuted()); });
  vm_->toggleMute();
  EXPECT_TRUE(vm_->isMicMuted());
  EXPECT_TRUE(paused());
  vm_->toggleMute();
  EXPECT_FALSE(vm_->isMicMuted());
  EXPECT_TRUE(capturing());
  EXPECT_EQ(published, (std::vector<bool>{true, false}));

  // The speaker control cycles through the three modes and back.
  const std::array<std::pair<SpeakerMode, float>, 3> cycle = {std::pair{SpeakerMode::loud, 1.0f},
                                                              std::pair{SpeakerMode::muted, 0.0f},
                                                              std::pair{SpeakerMode::quiet, 1.0f}};
  for (const auto& [mode, volume] : cycle) {
    vm_->cycleSpeakerMode();
    EXPECT_EQ(vm_->media().speakerMode(), mode);
    EXPECT_EQ(vm_->media().audioGraph().engine()->playerVolume(), volume);
  }
}

TEST_F(CallAudioGraphTest, ScreensGetTheDecoderOfTheRunningVideoCall) {
  answer("video");
  media::VideoDecoderHandle* handle = vm_->remoteVideo();
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(handle->decoder(), vm_->media().video().decoder());
  EXPECT_EQ(vm_->remoteVideo(), handle) << "the same decoder keeps its handle";
  vm_->hangUp();
  EXPECT_EQ(vm_->remoteVideo(), nullptr);
  answer("video", "c2");
  ASSERT_NE(vm_->remoteVideo(), nullptr);
  EXPECT_EQ(vm_->remoteVideo()->decoder(), vm_->media().video().decoder());
  // Hand devices have no camera the self-view could follow: the screens
  // say so while the video call runs, and only then.
  EXPECT_EQ(vm_->cameraSession(), nullptr);
  EXPECT_TRUE(vm_->cameraMissing());
  vm_->hangUp();
  EXPECT_FALSE(vm_->cameraMissing());
}

TEST_F(CallAudioGraphTest, ConfigurationChangeRebuildsAndIsIgnoredAfterTheStop) {
  answer("audio");
  HandSpeaker* speaker = devices_->speaker;
  ASSERT_TRUE(speaker->changed);
  speaker->changed();
  EXPECT_EQ(linesWith("graph rebuilt (reason=AVAudioEngineConfigurationChange)"), 1);
  EXPECT_TRUE(devices_->microphone->isRunning()) << "the capture tap is back";

  vm_->hangUp();
  lines_.clear();
  vm_->media().audioGraph().handleConfigurationChange();
  EXPECT_TRUE(lines_.empty());
}

// Stopping a device can run the main thread's pending events, among them an
// ending of the same call or its decoded audio: the media stop keeps what it
// is stopping until it has stopped, nothing starts the speaker again, and the
// call ends where it would have ended without them, with one history row.
TEST_F(CallAudioGraphTest, EventsRunWhileADeviceStopsFindTheCallsMediaGone) {
  struct Case {
    const char* name;
    bool microphoneRunsEvents;
    // What waits on the main thread when the call ends, and how it ends.
    std::function<void(CallViewModel&, testing::RecordingCallClient&)> waiting;
    std::function<void(CallViewModel&, testing::RecordingCallClient&)> end;
    CallState endsIn;
  };
  const auto peerHangsUp = [](CallViewModel&, testing::RecordingCallClient& c) {
    c.events.ended("c1", "hangup");
  };
  const auto userHangsUp = [](CallViewModel& vm, testing::RecordingCallClient&) { vm.hangUp(); };
  const std::array<Case, 4> cases = {
      Case{"the user hangs up, the peer's hang-up runs as the speaker stops", false, peerHangsUp,
           userHangsUp, CallState::idle()},
      Case{"the user hangs up, the peer's hang-up runs as the microphone stops", true, peerHangsUp,
           userHangsUp, CallState::idle()},
      Case{"the peer hangs up, a timeout runs as the speaker stops", false,
           [](CallViewModel&, testing::RecordingCallClient& c) { c.events.timeout("c1", ""); },
           peerHangsUp, CallState::ended("hangup")},
      Case{"the user hangs up, decoded audio runs as the speaker stops", false,
           [](CallViewModel& vm, testing::RecordingCallClient&) {
             vm.media().receivedAudio().decoded(PCMFrame(960, 1000), vm.media().mediaGeneration());
           },
           userHangsUp, CallState::idle()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vm_.reset();
    devices_->microphoneRunsEvents = c.microphoneRunsEvents;
    devices_->speakerRunsEvents = !c.microphoneRunsEvents;
    const auto rows = [this] {
      auto fetched = ctx().fetch<store::CallHistoryEntry>();
      EXPECT_TRUE(fetched.ok());
      return fetched.ok() ? fetched.value()
                          : std::vector<std::shared_ptr<store::CallHistoryEntry>>{};
    };
    const size_t rowsBefore = rows().size();
    answer("video");
    // A stopped speaker is started again by the next check of the graph.
    clock_.advance(1);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { c.waiting(*vm_, *client_); }, Qt::QueuedConnection);
    c.end(*vm_, *client_);
    QCoreApplication::processEvents();

    EXPECT_EQ(vm_->callState().describe().toStdString(), c.endsIn.describe().toStdString());
    EXPECT_EQ(vm_->media().audioGraph().engine(), nullptr);
    EXPECT_FALSE(vm_->media().hasJitterBuffer());
    EXPECT_EQ(vm_->media().receivedAudio().heldFrames(), 0u);
    const auto after = rows();
    ASSERT_EQ(after.size(), rowsBefore + 1) << "one history row for the call";
    for (const auto& row : after) EXPECT_EQ(row->statusRaw(), "completed");
  }
}

}  // namespace
}  // namespace kandro::calls
