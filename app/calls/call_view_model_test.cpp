// The call model on the manual clock with a recording client: the state
// table of outgoing and incoming calls, the watchdogs and the history rows.
#include "app/calls/call_view_model.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <mutex>

#include <QCoreApplication>

#include "app/calls/call_test_support.h"
#include "app/media/video/h264_decoder.h"
#include "app/media/video/h264_encoder.h"
#include "app/media/video/video_test_support.h"
#include "app/state/manual_clock.h"
#include "app/store/call_history_entry.h"
#include "app/store/store_test_support.h"

namespace kandro::calls {
namespace {

using Case = CallState::Case;
using testing::CountingSounds;
using testing::RecordingCallClient;

constexpr uint32_t kStream = 4242;

struct Row {
  std::string peer;
  std::string status;
  bool outgoing;
  bool seen;
  double duration;
};

class CallViewModelTest : public store::testing::StoreTest {
 public:
  void SetUp() override {
    StoreTest::SetUp();
    fresh();
  }

  // A new model, client and sounds, an empty history, the clock moved on.
  void fresh() {
    vm_.reset();
    auto old = ctx().fetch<store::CallHistoryEntry>();
    ASSERT_TRUE(old.ok());
    for (const auto& e : old.value()) ctx().remove(e);
    s().saveChanges();
    client_ = std::make_shared<RecordingCallClient>();
    sounds_ = std::make_shared<CountingSounds>();
    CallViewModelDeps deps;
    deps.clock = &clock_;
    deps.storage = &s();
    deps.sounds = sounds_;
    deps.newStreamId = [] { return kStream; };
    deps.releaseFreedMemory = [this] { ++releasedFreedMemory_; };
    deps.mediaClock = [this] {
      const std::chrono::duration<double> since(store::secondsSince1970(clock_.now()));
      return std::chrono::steady_clock::time_point(
          std::chrono::duration_cast<std::chrono::steady_clock::duration>(since));
    };
    vm_ = std::make_unique<CallViewModel>(std::move(deps), client_);
    lines_.clear();
    vm_->logHandler = [this](const QString& line) { lines_.push_back(line); };
    vm_->queryPushOriginCall();
    // Past the hold that follows a connect.
    clock_.advance(10);
    client_->requests.clear();
  }

  std::vector<Row> rows() {
    auto fetched = ctx().fetch<store::CallHistoryEntry>();
    EXPECT_TRUE(fetched.ok());
    std::vector<Row> out;
    for (const auto& e : fetched.value()) {
      out.push_back(
          {e->peerKandroId(), e->statusRaw(), e->isOutgoing(), e->isSeen(), e->duration()});
    }
    return out;
  }

  void ring(const QString& id = "c1", const QString& room = "room") {
    vm_->onCallInvite(id, "alice", room, "audio");
    ASSERT_TRUE(vm_->callState().is(Case::incoming));
  }

  void placeAndAck(const QString& id = "c1", const QString& room = "room") {
    vm_->startCall("bob", room, "video");
    vm_->onInviteAck(id, "bob", room, "video");
    ASSERT_EQ(vm_->callState().info()->callID, id);
  }

  // An answered incoming call, media started at the current time.
  void answerIncoming() {
    ring();
    vm_->performAnswer();
    ASSERT_TRUE(vm_->callState().is(Case::active));
  }

  void audioFrame(uint32_t stream = 9, uint32_t timestampMs = 0) {
    vm_->receiveAudioFrame(stream, 1, timestampMs, QByteArray(40, 'x'), vm_->mediaGeneration());
  }

  int linesStartingWith(const QString& prefix) const {
    int n = 0;
    for (const QString& l : lines_) n += l.startsWith(prefix) ? 1 : 0;
    return n;
  }

  state::testing::ManualClock clock_{store::dateFromSeconds(1'000'000)};
  std::shared_ptr<RecordingCallClient> client_;
  std::shared_ptr<CountingSounds> sounds_;
  std::unique_ptr<CallViewModel> vm_;
  std::vector<QString> lines_;
  int releasedFreedMemory_ = 0;
};

TEST_F(CallViewModelTest, RegistersItsEventsOncePerAttach) {
  EXPECT_EQ(client_->eventSets, 1);
  EXPECT_TRUE(client_->events.invite && client_->events.cancelled && client_->events.answered &&
              client_->events.ended && client_->events.timeout && client_->events.needsConsent &&
              client_->events.escalationFailed && client_->events.audioFrame &&
              client_->events.videoFrame);
  vm_->attachClient();
  EXPECT_EQ(client_->eventSets, 2);
  // An event through the registered handler reaches the model.
  client_->events.invite("c1", "alice", "room", "audio");
  EXPECT_TRUE(vm_->callState().is(Case::incoming));
}

TEST_F(CallViewModelTest, UnacknowledgedInviteGivesUpAfterFifteenSeconds) {
  vm_->startCall("bob", "room", "video");
  EXPECT_EQ(client_->requests, (std::vector<std::string>{"join room", "start bob room video"}));
  EXPECT_TRUE(vm_->callIsOutgoing());
  EXPECT_EQ(sounds_->ringbacks, 1);

  clock_.advance(14.9);
  EXPECT_TRUE(vm_->callState().is(Case::outgoing));
  clock_.advance(0.1);
  EXPECT_EQ(vm_->callState(), CallState::ended(CallViewModel::kCouldNotReachServer));
  EXPECT_EQ(client_->with("leave"), std::vector<std::string>{"leave room"});
  EXPECT_EQ(sounds_->ringbackStops, 1);
  clock_.advance(2.0);
  EXPECT_TRUE(vm_->callState().is(Case::idle));
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0].status, "noAnswer");
}

TEST_F(CallViewModelTest, AcknowledgementDisarmsTheWatchdogAndKeepsTheRingback) {
  vm_->startCall("bob", "room", "video");
  clock_.advance(10);
  vm_->onInviteAck("c1", "bob", "room", "video");
  EXPECT_EQ(vm_->callState(), CallState::outgoing({"c1", "bob", "room", "video", 0}));
  clock_.advance(30);
  EXPECT_TRUE(vm_->callState().is(Case::outgoing));
  EXPECT_EQ(sounds_->ringbacks, 1);
  EXPECT_EQ(sounds_->ringbackStops, 0);
  // An acknowledgement that names only the call keeps the callee and kind.
  fresh();
  vm_->startCall("bob", "room", "video");
  vm_->onInviteAck("c1", "", "room", "");
  EXPECT_EQ(vm_->callState(), CallState::outgoing({"c1", "bob", "room", "video", 0}));
  // A second acknowledgement changes nothing.
  vm_->onInviteAck("c2", "bob", "room", "video");
  EXPECT_EQ(vm_->callState().info()->callID, "c1");
}

TEST_F(CallViewModelTest, FailedStartEndsAtOnceAndLeavesTheRoom) {
  client_->startResult = -1;
  vm_->startCall("bob", "room", "audio");
  EXPECT_EQ(vm_->callState(), CallState::ended(CallViewModel::kCouldNotStart));
  EXPECT_TRUE(vm_->joinedRoomIDs().empty());
  clock_.advance(2.0);
  EXPECT_TRUE(vm_->callState().is(Case::idle));
}

TEST_F(CallViewModelTest, CancelBeforeAckIsSentWithTheAcknowledgedId) {
  vm_->startCall("bob", "room", "audio");
  vm_->cancelOutgoing();
  EXPECT_TRUE(vm_->callState().is(Case::idle));
  EXPECT_TRUE(client_->with("cancel").empty());
  EXPECT_TRUE(vm_->joinedRoomIDs().count("room"));

  vm_->onInviteAck("c7", "bob", "room", "audio");
  EXPECT_EQ(client_->with("cancel"),
            std::vector<std::string>{"cancel c7 room cancelled_by_caller"});
  EXPECT_EQ(client_->with("leave"), std::vector<std::string>{"leave room"});
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0].status, "cancelled");
  // The watchdog of the cancelled call does nothing later.
  clock_.advance(20);
  EXPECT_TRUE(vm_->callState().is(Case::idle));
}

// Cancel A, place B, then A's acknowledgement arrives: it cancels A at the
// server and leaves B waiting for its own.
TEST_F(CallViewModelTest, LateAcknowledgementOfACancelledCallLeavesTheNextCallIntact) {
  struct Case2 {
    const char* name;
    QString roomB;
  } cases[] = {{"other room", "room-b"}, {"same room", "room-a"}};
  for (const Case2& c : cases) {
    SCOPED_TRACE(c.name);
    fresh();
    vm_->startCall("bob", "room-a", "audio");
    vm_->cancelOutgoing();
    vm_->startCall("bob", c.roomB, "audio");
    ASSERT_TRUE(vm_->callState().is(Case::outgoing));

    vm_->onInviteAck("call-A", "bob", "room-a", "audio");
    EXPECT_EQ(client_->with("cancel"),
              std::vector<std::string>{"cancel call-A room-a cancelled_by_caller"});
    EXPECT_EQ(vm_->callState(), CallState::outgoing({"", "bob", c.roomB, "audio", 0}));
    // B's room stays joined.
    EXPECT_TRUE(vm_->joinedRoomIDs().count(c.roomB));

    vm_->onInviteAck("call-B", "bob", c.roomB, "audio");
    EXPECT_EQ(vm_->callState().info()->callID, "call-B");
    EXPECT_EQ(client_->with("cancel").size(), 1u);
    clock_.advance(20);
    EXPECT_TRUE(vm_->callState().is(Case::outgoing)) << "the watchdog was disarmed by B's ack";
  }
}

TEST_F(CallViewModelTest, ConsentRequestAndItsAnswers) {
  vm_->startCall("bob", "room", "audio");
  vm_->handleConsentRequest("room", "no_keys");
  EXPECT_EQ(vm_->clearCallReason(), QString("no_keys"));
  EXPECT_EQ(sounds_->ringbackStops, 1);
  clock_.advance(20);
  EXPECT_TRUE(vm_->callState().is(Case::outgoing)) << "no watchdog while the user is asked";

  vm_->confirmClearCall();
  EXPECT_EQ(client_->with("confirm"), std::vector<std::string>{"confirm room"});
  EXPECT_EQ(vm_->clearCallReason(), std::nullopt);
  EXPECT_EQ(sounds_->ringbacks, 2);
  clock_.advance(15);
  EXPECT_EQ(vm_->callState(), CallState::ended(CallViewModel::kCouldNotReachServer));

  // A request for a room without a waiting call withdraws the held invite.
  vm_->handleConsentRequest("elsewhere", "server");
  EXPECT_EQ(client_->with("cancel"),
            std::vector<std::string>{"cancel  elsewhere cancelled_by_caller"});
}

TEST_F(CallViewModelTest, AClearCallIsPlacedWhenTheUserAgrees) {
  vm_->startCall("bob", "room", "audio");
  vm_->handleConsentRequest("room", "no_keys");
  // The user reads the question for a while.
  clock_.advance(19);
  const store::Date agreed = clock_.now();
  vm_->confirmClearCall();
  vm_->onInviteAck("c1", "bob", "room", "audio");
  clock_.advance(3);
  vm_->joinCallMedia("c1");
  clock_.advance(4);
  vm_->hangUp();
  auto fetched = ctx().fetch<store::CallHistoryEntry>();
  ASSERT_TRUE(fetched.ok());
  ASSERT_EQ(fetched.value().size(), 1u);
  const auto& row = fetched.value().front();
  EXPECT_EQ(row->statusRaw(), "completed");
  EXPECT_EQ(store::secondsSince1970(row->timestamp()), store::secondsSince1970(agreed));
  EXPECT_EQ(row->duration(), 4);
}

TEST_F(CallViewModelTest, SecondInviteDuringACallIsBusy) {
  ring("c1");
  vm_->onCallInvite("c2", "carol", "room2", "video");
  EXPECT_EQ(client_->with("cancel"), std::vector<std::string>{"cancel c2 room2 busy"});
  EXPECT_EQ(vm_->callState().info()->callID, "c1");
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0].peer, "carol");
  EXPECT_EQ(rows()[0].status, "missed");
  EXPECT_FALSE(rows()[0].seen);
}

TEST_F(CallViewModelTest, InviteCancelledBeforeItArrivesIsMissedAndNeverRings) {
  vm_->handleCallCancelled("c1", "cancelled_by_caller");
  // The retries find no call; minutes later the invite still counts as cancelled.
  clock_.advance(300);
  vm_->onCallInvite("c1", "alice", "room", "audio");
  EXPECT_TRUE(vm_->callState().is(Case::idle));
  EXPECT_EQ(sounds_->rings, 0);
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0].status, "missed");
}

TEST_F(CallViewModelTest, InviteSoonAfterAConnectIsHeld) {
  struct Timing {
    double sinceConnect;
    bool heldFirst;
  } timings[] = {{2.9, true}, {3.0, false}};
  for (const Timing& t : timings) {
    SCOPED_TRACE(t.sinceConnect);
    fresh();
    vm_->queryPushOriginCall();
    clock_.advance(t.sinceConnect);
    vm_->onCallInvite("c1", "alice", "room", "audio");
    EXPECT_EQ(vm_->callState().is(Case::idle), t.heldFirst);
    clock_.advance(0.3);
    EXPECT_TRUE(vm_->callState().is(Case::incoming));
  }
  // Cancelled during the hold: recorded as missed, never rings.
  fresh();
  vm_->queryPushOriginCall();
  vm_->onCallInvite("c1", "alice", "room", "audio");
  vm_->handleCallCancelled("c1", "cancelled_by_caller");
  clock_.advance(1.0);
  EXPECT_TRUE(vm_->callState().is(Case::idle));
  EXPECT_EQ(sounds_->rings, 0);
  EXPECT_EQ(rows().size(), 1u);
}

// The server tells a client that signs in of a call missed while the app was
// closed (its invite, and its cancel right behind), and the app can hear of
// these before it hears of the connect: the client handed over at its
// creation holds its first invites as after a connect, so such a call is
// recorded as missed and never rings.
TEST_F(CallViewModelTest, ACallToldToAClientStillConnectingIsMissedWithoutRinging) {
  vm_.reset();
  CallViewModelDeps deps;
  deps.clock = &clock_;
  deps.storage = &s();
  deps.sounds = sounds_;
  deps.clientOf = [this](QObject*) -> std::shared_ptr<CallClient> { return client_; };
  vm_ = std::make_unique<CallViewModel>(std::move(deps));
  // The app has run for a while when it signs in.
  clock_.advance(30);
  QObject chat;
  vm_->attachClient(&chat);
  ASSERT_TRUE(client_->events.invite && client_->events.cancelled);
  client_->events.invite("c1", "alice", "room", "audio");
  client_->events.cancelled("c1", "timeout");
  clock_.advance(1.0);
  vm_->queryPushOriginCall();
  clock_.advance(1.0);
  EXPECT_TRUE(vm_->callState().is(Case::idle));
  EXPECT_EQ(sounds_->rings, 0);
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0].peer, "alice");
  EXPECT_EQ(rows()[0].status, "missed");
  EXPECT_FALSE(rows()[0].seen);
}

// What a call's media freed is handed back to the system once, a moment after
// they stopped (the allocator kept it, and each call left its size behind);
// not while the next call's media run.
TEST_F(CallViewModelTest, WhatAnEndedCallFreedGoesBackToTheSystemOnce) {
  answerIncoming();
  clock_.advance(4);
  vm_->hangUp();
  clock_.advance(CallViewModel::kReleaseFreedMemorySeconds - 0.1);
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
  clock_.advance(CallViewModel::kReleaseFreedMemorySeconds + 1);
  EXPECT_EQ(releasedFreedMemory_, 1) << "released under a running call";
  vm_->hangUp();
  clock_.advance(CallViewModel::kReleaseFreedMemorySeconds + 1);
  EXPECT_EQ(releasedFreedMemory_, 2);
}

TEST_F(CallViewModelTest, RingingGivesUpAfterSixtySeconds) {
  ring();
  EXPECT_EQ(sounds_->rings, 1);
  clock_.advance(59.9);
  EXPECT_TRUE(vm_->callState().is(Case::incoming));
  clock_.advance(0.1);
  EXPECT_TRUE(vm_->callState().is(Case::idle));
  EXPECT_EQ(sounds_->ringStops, 1);
  EXPECT_TRUE(client_->with("cancel").empty());
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0].status, "missed");
}

TEST_F(CallViewModelTest, AnswerWhileDisconnectedWaitsForTheNextConnect) {
  ring();
  vm_->transportDisconnected();
  vm_->performAnswer();
  EXPECT_TRUE(vm_->answerPending());
  EXPECT_TRUE(client_->with("answer").empty());
  vm_->queryPushOriginCall();
  EXPECT_TRUE(vm_->callState().is(Case::active));
  EXPECT_EQ(client_->with("answer"), std::vector<std::string>{"answer c1 room audio 4242"});
  EXPECT_EQ(vm_->callState().info()->streamID, kStream);
}

TEST_F(CallViewModelTest, InviteWithoutARoomCannotBeAnsweredUntilTheRoomComes) {
  vm_->onCallInvite("c1", "alice", "", "video");
  // The same invite again: without a room it changes nothing; with one it
  // fills the room in and keeps the first invite's caller and kind.
  vm_->onCallInvite("c1", "mallory", "", "audio");
  EXPECT_EQ(vm_->callState(), CallState::incoming({"c1", "alice", "", "video", 0}));
  vm_->onCallInvite("c1", "mallory", "room", "audio");
  EXPECT_EQ(vm_->callState(), CallState::incoming({"c1", "alice", "room", "video", 0}));
  EXPECT_EQ(sounds_->rings, 1);

  fresh();
  vm_->onCallInvite("c1", "alice", "", "audio");
  vm_->performAnswer();
  EXPECT_EQ(vm_->callState(), CallState::ended(CallViewModel::kNoRoomToAnswer));
  EXPECT_TRUE(client_->with("answer").empty());
}

TEST_F(CallViewModelTest, PendingAnswerIsDroppedWhenTheRingingStops) {
  ring();
  vm_->transportDisconnected();
  vm_->performAnswer();
  vm_->handleCallCancelled("c1", "cancelled_by_caller");
  clock_.advance(2.0);
  ring("c2");
  vm_->queryPushOriginCall();
  EXPECT_TRUE(vm_->callState().is(Case::incoming));
  EXPECT_TRUE(client_->with("answer").empty());
}

TEST_F(CallViewModelTest, NoMediaWithinTenSecondsEndsTheCall) {
  answerIncoming();
  clock_.advance(9.9);
  EXPECT_TRUE(vm_->callState().is(Case::active));
  clock_.advance(0.1);
  EXPECT_EQ(vm_->callState(), CallState::ended(CallViewModel::kNoMedia));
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
  vm_->receiveAudioFrame(9, 1, 0, QByteArray(4, 'x'), vm_->mediaGeneration() - 1);
  clock_.advance(10);
  EXPECT_TRUE(vm_->callState().is(Case::ended));
}

TEST_F(CallViewModelTest, SilenceOfTwentyFiveSecondsEndsAnActiveCall) {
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
              c.ends ? CallState::ended(CallViewModel::kConnectionLost) : vm_->callState());
    EXPECT_EQ(vm_->callState().is(Case::active), !c.ends);
  }
}

// A frame every 20 ms for a minute keeps the call alive though the main
// thread hears of them only a few times a second; once they stop, the
// silence ends the call within the watchdog's time and one check.
TEST_F(CallViewModelTest, AStreamOfFramesKeepsTheCallAliveUntilItStops) {
  answerIncoming();
  for (int i = 0; i < 3000; ++i) {
    audioFrame(9, static_cast<uint32_t>(i * 20));
    clock_.advance(0.02);
  }
  EXPECT_TRUE(vm_->callState().is(Case::active));
  clock_.advance(CallViewModel::kMidCallSilenceTimeoutSeconds - 0.5);
  EXPECT_TRUE(vm_->callState().is(Case::active));
  clock_.advance(0.5 + CallViewModel::kMidCallSilenceCheckInterval);
  EXPECT_EQ(vm_->callState(), CallState::ended(CallViewModel::kConnectionLost));
}

TEST_F(CallViewModelTest, RemoteStreamIsTakenFromTheFirstAudioFrame) {
  answerIncoming();
  vm_->receiveVideoFrame(7, 0, true, QByteArray(4, 'v'), vm_->mediaGeneration());
  EXPECT_EQ(vm_->receivedAudio().remoteStream(), std::nullopt);
  audioFrame(9);
  EXPECT_EQ(vm_->receivedAudio().remoteStream(), 9u);
  audioFrame(11);
  EXPECT_EQ(vm_->receivedAudio().remoteStream(), 9u);
}

TEST_F(CallViewModelTest, LateFramesAreDroppedWithARateLimitedLine) {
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
    EXPECT_EQ(vm_->receivedAudio().staleLog().total(), c.dropped ? 1 : 0);
    EXPECT_EQ(linesStartingWith("[Call] dropped stale audio frame: driftMs=701 gapMs=701 "
                                "offsetMs=0 maxStaleMs=700"),
              c.dropped ? 1 : 0);
  }
  // Video has its own baseline and log.
  vm_->receiveVideoFrame(9, 0, true, QByteArray(4, 'v'), vm_->mediaGeneration());
  EXPECT_EQ(vm_->video().staleLog().total(), 0);
}

TEST_F(CallViewModelTest, LateFramesDoNotKeepACallAlive) {
  answerIncoming();
  clock_.advance(2.0);
  audioFrame(9, 2000);
  // From then on every frame is a second late.
  for (int i = 0; i < 24; ++i) {
    clock_.advance(1.0);
    audioFrame(9, 2000 + i * 1000);
  }
  clock_.advance(1.0);
  EXPECT_EQ(vm_->callState(), CallState::ended(CallViewModel::kConnectionLost));
  // 24 drops, one line per second: each line stands for one drop.
  EXPECT_EQ(linesStartingWith("[Call] dropped stale audio frame"), 24);
}

TEST_F(CallViewModelTest, VideoFramesTooLateToShowStillCarryThePicturesAfterThem) {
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

  vm_->onCallInvite("c1", "alice", "room", "video");
  vm_->performAnswer();
  ASSERT_TRUE(vm_->callState().is(Case::active));
  const std::shared_ptr<media::H264Decoder> decoder = vm_->video().decoder();
  ASSERT_TRUE(decoder);
  std::mutex mu;
  std::vector<uint32_t> shown;
  decoder->setOnDecodedFrame([&](std::shared_ptr<const media::I420Frame>, uint32_t timestampMs) {
    std::lock_guard lk(mu);
    shown.push_back(timestampMs);
  });

  const auto deliver = [this, &units](int i) {
    vm_->receiveVideoFrame(9, static_cast<uint32_t>(i * 50), units[i].second,
                           QByteArray(reinterpret_cast<const char*>(units[i].first.data()),
                                      static_cast<qsizetype>(units[i].first.size())),
                           vm_->mediaGeneration());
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
  EXPECT_EQ(vm_->video().staleLog().total(), 3);
  EXPECT_EQ(linesStartingWith("[Call] dropped stale video frame: driftMs=830 gapMs=830 "
                              "offsetMs=0 maxStaleMs=700"),
            1);
}

// The history row of every way a call ends.
TEST_F(CallViewModelTest, EveryEndingWritesItsHistoryRow) {
  struct Ending {
    const char* name;
    std::function<void(CallViewModelTest&)> run;
    std::string status;
    bool outgoing;
    bool seen;
    std::vector<std::string> cancels;
  } endings[] = {
      {"active, hung up",
       [](CallViewModelTest& t) {
         t.answerIncoming();
         t.clock_.advance(4);
         t.vm_->hangUp();
       },
       "completed",
       false,
       true,
       {}},
      {"outgoing, cancelled",
       [](CallViewModelTest& t) {
         t.placeAndAck();
         t.vm_->cancelOutgoing();
       },
       "cancelled",
       true,
       true,
       {"cancel c1 room cancelled_by_caller"}},
      {"outgoing, hung up",
       [](CallViewModelTest& t) {
         t.placeAndAck();
         t.vm_->hangUp();
       },
       "cancelled",
       true,
       true,
       {"cancel c1 room cancelled_by_caller"}},
      {"incoming, declined",
       [](CallViewModelTest& t) {
         t.ring();
         t.vm_->decline();
       },
       "declined",
       false,
       true,
       {"cancel c1 room declined_by_callee"}},
      {"incoming, hung up",
       [](CallViewModelTest& t) {
         t.ring();
         t.vm_->hangUp();
       },
       "declined",
       false,
       true,
       {"cancel c1 room declined_by_callee"}},
      {"outgoing, peer declined",
       [](CallViewModelTest& t) {
         t.placeAndAck();
         t.vm_->handleCallCancelled("c1", "declined_by_callee");
       },
       "declined",
       true,
       true,
       {}},
      {"outgoing, busy",
       [](CallViewModelTest& t) {
         t.placeAndAck();
         t.vm_->handleCallCancelled("c1", "busy");
       },
       "declined",
       true,
       true,
       {}},
      {"outgoing, timed out",
       [](CallViewModelTest& t) {
         t.placeAndAck();
         t.vm_->handleCallTimeout("c1", "");
       },
       "noAnswer",
       true,
       true,
       {}},
      {"incoming, timed out",
       [](CallViewModelTest& t) {
         t.ring();
         t.vm_->handleCallTimeout("", "");
       },
       "missed",
       false,
       false,
       {}},
      {"incoming, answered elsewhere",
       [](CallViewModelTest& t) {
         t.ring();
         t.vm_->applyCallStatus("c1", "answered");
       },
       "missed",
       false,
       true,
       {}},
      {"incoming, declined elsewhere",
       [](CallViewModelTest& t) {
         t.ring();
         t.vm_->handleCallCancelled("c1", "declined_elsewhere");
       },
       "declined",
       false,
       true,
       {}},
  };
  for (const Ending& e : endings) {
    SCOPED_TRACE(e.name);
    fresh();
    e.run(*this);
    EXPECT_FALSE(vm_->callState().isLive());
    EXPECT_EQ(client_->with("cancel"), e.cancels);
    clock_.advance(2.0);
    EXPECT_TRUE(vm_->callState().is(Case::idle));
    const std::vector<Row> r = rows();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].status, e.status);
    EXPECT_EQ(r[0].outgoing, e.outgoing);
    EXPECT_EQ(r[0].seen, e.seen);
    EXPECT_DOUBLE_EQ(r[0].duration, e.status == "completed" ? 4.0 : 0.0);
    EXPECT_EQ(sounds_->endings, 1);
  }
}

// Every ending the SDK reports names its call, and a device hears the endings
// of its user's other calls too (one taken on another device, one that rang
// and timed out): a report naming another call leaves the call on screen,
// its room, its media and the call history alone, also after the retries of a
// cancel; the same report naming the call ends it.
TEST_F(CallViewModelTest, EndingsOfAnotherCallLeaveTheCurrentOneAlone) {
  struct Setup {
    const char* name;
    std::function<void(CallViewModelTest&)> run;
    Case shows;
  };
  const std::array setups{
      Setup{"active", [](CallViewModelTest& t) { t.answerIncoming(); }, Case::active},
      Setup{"outgoing", [](CallViewModelTest& t) { t.placeAndAck(); }, Case::outgoing},
      Setup{"ringing", [](CallViewModelTest& t) { t.ring(); }, Case::incoming},
  };
  struct Report {
    const char* name;
    std::function<void(CallViewModel&, const QString&)> send;
    bool runningOnly;  // it ends only a call that runs
  };
  const std::array reports{
      Report{"ended",
             [](CallViewModel& vm, const QString& id) { vm.handleCallEnded(id, "hangup"); }, true},
      Report{"timed out",
             [](CallViewModel& vm, const QString& id) { vm.handleCallTimeout(id, ""); }, false},
      Report{"cancelled",
             [](CallViewModel& vm, const QString& id) {
               vm.handleCallCancelled(id, "cancelled_by_caller");
             },
             false},
  };
  for (const Setup& setup : setups) {
    for (const Report& report : reports) {
      SCOPED_TRACE(std::string(setup.name) + ", " + report.name);
      fresh();
      setup.run(*this);
      report.send(*vm_, "c2");
      clock_.advance(1.0);
      EXPECT_TRUE(vm_->callState().is(setup.shows));
      ASSERT_TRUE(vm_->callState().info());
      EXPECT_EQ(vm_->callState().info()->callID, "c1");
      EXPECT_TRUE(rows().empty());
      EXPECT_EQ(sounds_->endings, 0);
      if (setup.shows == Case::active) {
        EXPECT_TRUE(vm_->joinedRoomIDs().count("room"));
        EXPECT_TRUE(vm_->hasJitterBuffer());
      }
      if (report.runningOnly && setup.shows != Case::active) continue;
      report.send(*vm_, "c1");
      EXPECT_FALSE(vm_->callState().isLive());
      EXPECT_TRUE(vm_->joinedRoomIDs().empty());
    }
  }
}

// The answer to a call that another device of the user placed reaches this
// device too: the outgoing call here keeps ringing and joins no media until
// its own answer comes.
TEST_F(CallViewModelTest, AnAnswerToAnotherCallLeavesTheOutgoingOneRinging) {
  placeAndAck();
  ASSERT_TRUE(client_->events.answered);
  client_->events.answered("c2", "other-room");
  EXPECT_TRUE(vm_->callState().is(Case::outgoing));
  EXPECT_TRUE(client_->with("joinMedia").empty());
  client_->events.answered("c1", "room");
  EXPECT_TRUE(vm_->callState().is(Case::active));
  EXPECT_EQ(client_->with("joinMedia"),
            std::vector<std::string>{"joinMedia c1 room " + std::to_string(kStream)});
}

// What a ringing call hears about another call: the call-status answer of an
// earlier call (asked for when that one rang) and that call's own minute of
// ringing running out. Neither ends the call that rings now; its own status
// answer and its own minute do.
TEST_F(CallViewModelTest, StatusAndRingTimeoutOfAnotherCallLeaveTheRingingOneAlone) {
  for (const char* status : {"ended", "answered"}) {
    SCOPED_TRACE(status);
    fresh();
    ring("c1");
    vm_->applyCallStatus("c2", status);
    ASSERT_TRUE(vm_->callState().is(Case::incoming));
    EXPECT_EQ(vm_->callState().info()->callID, "c1");
    vm_->applyCallStatus("c1", status);
    ASSERT_TRUE(vm_->callState().is(Case::ended));
    EXPECT_EQ(vm_->callState().reason(),
              std::string(status) == "ended" ? "cancelled_by_caller" : "answered_elsewhere");
  }

  // c1 rings and is cancelled after 30 s; c2 rings 10 s later, when c1's
  // minute is 20 s from its end.
  fresh();
  ring("c1");
  clock_.advance(30);
  vm_->handleCallCancelled("c1", "cancelled_by_caller");
  clock_.advance(10);
  ASSERT_TRUE(vm_->callState().is(Case::idle));
  ring("c2", "room2");
  clock_.advance(20);
  ASSERT_TRUE(vm_->callState().is(Case::incoming));
  EXPECT_EQ(vm_->callState().info()->callID, "c2");
  clock_.advance(39.9);
  EXPECT_TRUE(vm_->callState().is(Case::incoming));
  clock_.advance(0.1);
  EXPECT_TRUE(vm_->callState().is(Case::idle));
  const std::vector<Row> r = rows();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[1].status, "missed");
}

TEST_F(CallViewModelTest, CallStartedWhileThePreviousOneShowsEndedIsItsOwn) {
  placeAndAck();
  vm_->handleCallTimeout("c1", "");
  clock_.advance(1.5);
  // An invite while the outgoing call still shows as ended.
  ring("c2");
  EXPECT_FALSE(vm_->callIsOutgoing());
  // The first ending's return to idle leaves the new call alone...
  vm_->applyCallStatus("c2", "ended");
  clock_.advance(0.5);
  EXPECT_TRUE(vm_->callState().is(Case::ended));
  // ...and its own comes 2 s after its ending.
  clock_.advance(1.5);
  EXPECT_TRUE(vm_->callState().is(Case::idle));
  const std::vector<Row> r = rows();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[1].status, "missed");
  EXPECT_FALSE(r[1].outgoing);
}

TEST_F(CallViewModelTest, TransportFailureEndsTheCallOfItsRoom) {
  answerIncoming();
  vm_->handleEscalationFailed("other-room", "escalate", "dial failed");
  EXPECT_TRUE(vm_->callState().is(Case::active));
  vm_->handleEscalationFailed("room", "escalate", "dial failed");
  EXPECT_EQ(vm_->callState(), CallState::ended("connection_failed"));
}

TEST_F(CallViewModelTest, EscalationFailureEndsOnlyTheCallItConcerns) {
  answerIncoming();
  ASSERT_TRUE(vm_->hasJitterBuffer());
  // Another room: the running call keeps its room and its media.
  vm_->handleEscalationFailure("other-room");
  EXPECT_TRUE(vm_->callState().is(Case::active));
  EXPECT_TRUE(vm_->joinedRoomIDs().count("room"));
  EXPECT_TRUE(vm_->hasJitterBuffer());
  // An empty room id names the current call, whatever its room.
  vm_->handleEscalationFailure("");
  EXPECT_EQ(vm_->callState(), CallState::ended("connection_failed"));
  EXPECT_TRUE(vm_->joinedRoomIDs().empty());
  EXPECT_FALSE(vm_->hasJitterBuffer());
  // A second report finds the call ended and changes nothing.
  vm_->handleEscalationFailure("room");
  EXPECT_EQ(vm_->callState(), CallState::ended("connection_failed"));
  clock_.advance(2.0);
  EXPECT_TRUE(vm_->callState().is(Case::idle));
  vm_->handleEscalationFailure("");
  EXPECT_TRUE(vm_->callState().is(Case::idle));

  // A ringing call of the reported room ends as well.
  ring("c2", "room2");
  vm_->handleEscalationFailure("room2");
  EXPECT_EQ(vm_->callState(), CallState::ended("connection_failed"));
}

TEST_F(CallViewModelTest, EscalationEventIsHandledAfterQueuedWork) {
  answerIncoming();
  ASSERT_TRUE(client_->events.escalationFailed);
  client_->events.escalationFailed("room", "escalate", "dial failed");
  EXPECT_TRUE(vm_->callState().is(Case::active));
  QCoreApplication::processEvents();
  EXPECT_EQ(vm_->callState(), CallState::ended("connection_failed"));
}

TEST_F(CallViewModelTest, CountsTheUnseenMissedCallsOfItsStore) {
  EXPECT_EQ(vm_->unseenMissedCallCount(), 0);
  ring("c1");
  vm_->handleCallCancelled("c1", "cancelled_by_caller");
  ring("c2", "room2");
  vm_->handleCallCancelled("c2", "answered_elsewhere");
  // The call answered elsewhere is recorded seen.
  EXPECT_EQ(vm_->unseenMissedCallCount(), 1);
  s().markAllCallsSeen();
  EXPECT_EQ(vm_->unseenMissedCallCount(), 0);
}

TEST_F(CallViewModelTest, WithoutAClientNothingIsPlaced) {
  client_->isAlive = false;
  vm_->startCall("bob", "room", "audio");
  EXPECT_TRUE(vm_->callState().is(Case::idle));
  EXPECT_TRUE(client_->requests.empty());
}

}  // namespace
}  // namespace kandro::calls
