// Two call models in one process, each on its own client signed in to the
// loopback service: the SDK's answers are real, the models' timers run on
// manual clocks.
#include "app/calls/call_integration_support.h"

#include <future>

#include <QElapsedTimer>

namespace kandro::calls {
namespace {

using testing::CallIntegrationTest;
using testing::Side;
using Case = CallState::Case;

TEST_F(CallIntegrationTest, PlacedCallRingsIsAnsweredAndHungUp) {
  alice_.vm->startCall("bob", "room-ab", "video");
  ASSERT_TRUE(waitFor([&] { return bob_.vm->callState().is(Case::incoming); }));
  ASSERT_TRUE(waitFor([&] { return !alice_.vm->callState().info()->callID.isEmpty(); }));
  const QString callID = alice_.vm->callState().info()->callID;
  EXPECT_EQ(bob_.vm->callState(), CallState::incoming({callID, "alice", "room-ab", "video", 0}));

  bob_.vm->performAnswer();
  EXPECT_TRUE(bob_.vm->callState().is(Case::active));
  ASSERT_TRUE(waitFor([&] { return alice_.vm->callState().is(Case::active); }));
  EXPECT_TRUE(alice_.vm->callState().hasVideo());

  // Media both ways through the media port: each side counts the other's
  // first audio frame as media and learns its stream from it.
  const std::vector<uint8_t> packet(60, 0x5a);
  for (Side* from : {&alice_, &bob_}) {
    Side* to = from == &alice_ ? &bob_ : &alice_;
    const uint32_t stream = from->vm->signalling().localStreamID();
    auto port = KandroCallClient(from->client).mediaPort();
    ASSERT_TRUE(waitFor([&] {
      EXPECT_TRUE(port->sendAudioFrame(stream, 20, packet));
      return to->vm->media().didReceiveAnyMediaFrame();
    }));
    EXPECT_TRUE(to->vm->media().receivedAudio().remoteStream().has_value());
  }

  alice_.clock->advance(5);
  bob_.clock->advance(5);
  alice_.vm->hangUp();
  EXPECT_TRUE(alice_.vm->callState().is(Case::idle));
  ASSERT_TRUE(waitFor([&] { return !bob_.vm->callState().isLive(); }));
  bob_.clock->advance(2);
  EXPECT_TRUE(bob_.vm->callState().is(Case::idle));

  const auto r = rows();
  ASSERT_EQ(r.size(), 2u);
  for (const auto& row : r) {
    SCOPED_TRACE(row->peerKandroId());
    EXPECT_EQ(row->statusRaw(), "completed");
    EXPECT_EQ(row->kind(), "video");
  }
}

TEST_F(CallIntegrationTest, CancelBeforeTheAcknowledgementReachesTheCallee) {
  hearCancels(bob_);
  // Cancel A and place B in the same turn, before A's acknowledgement.
  alice_.vm->startCall("bob", "room-a", "audio");
  alice_.vm->cancelOutgoing();
  alice_.vm->startCall("bob", "room-b", "audio");
  ASSERT_TRUE(waitFor([&] { return !bob_.cancelsHeard.empty(); }));
  EXPECT_EQ(bob_.cancelsHeard[0].second, "cancelled_by_caller");
  // B waits for its own acknowledgement and gets it.
  ASSERT_TRUE(waitFor([&] { return !alice_.vm->callState().info()->callID.isEmpty(); }));
  EXPECT_EQ(alice_.vm->callState().info()->roomID, "room-b");
  EXPECT_NE(alice_.vm->callState().info()->callID, bob_.cancelsHeard[0].first);
  EXPECT_EQ(bob_.cancelsHeard.size(), 1u);
}

TEST_F(CallIntegrationTest, SecondCallerHearsBusyAndTheFirstCallGoesOn) {
  make(carol_, "tok-c");
  alice_.vm->startCall("bob", "room-ab", "audio");
  ASSERT_TRUE(waitFor([&] { return bob_.vm->callState().is(Case::incoming); }));
  carol_.vm->startCall("bob", "room-cb", "audio");
  ASSERT_TRUE(waitFor([&] { return carol_.vm->callState().is(Case::ended); }));
  EXPECT_EQ(carol_.vm->callState(), CallState::ended("busy"));
  EXPECT_EQ(bob_.vm->callState().info()->peerID, "alice");

  const auto r = rows();
  ASSERT_EQ(r.size(), 2u);
  int missedAtBob = 0, declinedAtCarol = 0;
  for (const auto& row : r) {
    missedAtBob += row->peerKandroId() == "carol" && row->statusRaw() == "missed";
    declinedAtCarol += row->peerKandroId() == "bob" && row->statusRaw() == "declined";
  }
  EXPECT_EQ(missedAtBob, 1);
  EXPECT_EQ(declinedAtCarol, 1);
}

TEST_F(CallIntegrationTest, DeclinedCallEndsAtTheCaller) {
  alice_.vm->startCall("bob", "room-ab", "audio");
  ASSERT_TRUE(waitFor([&] { return bob_.vm->callState().is(Case::incoming); }));
  bob_.vm->decline();
  ASSERT_TRUE(waitFor([&] { return alice_.vm->callState().is(Case::ended); }));
  EXPECT_EQ(alice_.vm->callState(), CallState::ended("declined_by_callee"));
  const auto r = rows();
  ASSERT_EQ(r.size(), 2u);
  for (const auto& row : r) EXPECT_EQ(row->statusRaw(), "declined");
}

// A service that lets a call ring for half a second.
class UnansweredCallTest : public CallIntegrationTest {
 protected:
  UnansweredCallTest() { ringLimit_ = std::chrono::milliseconds(500); }
};

// Nobody answers: the service times the call out, and both sides end with it
// (the models' own clocks stand still), the caller with no answer and the
// callee with a missed call.
TEST_F(UnansweredCallTest, EndsOnBothSidesAsNoAnswerAndMissed) {
  alice_.vm->startCall("bob", "room-ab", "audio");
  ASSERT_TRUE(waitFor([&] {
    return alice_.vm->callState().is(Case::ended) && bob_.vm->callState().is(Case::ended);
  })) << "alice "
      << alice_.vm->callState().is(Case::outgoing) << ", bob "
      << bob_.vm->callState().is(Case::incoming) << " still ringing";
  EXPECT_EQ(alice_.vm->callState(), CallState::ended("timeout"));
  EXPECT_EQ(bob_.vm->callState(), CallState::ended("timeout"));

  const auto r = rows();
  ASSERT_EQ(r.size(), 2u);
  for (const auto& row : r) {
    SCOPED_TRACE(row->peerKandroId());
    const bool caller = row->peerKandroId() == "bob";
    EXPECT_EQ(row->isOutgoing(), caller);
    EXPECT_EQ(row->statusRaw(), caller ? "noAnswer" : "missed");
    EXPECT_EQ(row->isSeen(), caller);
    EXPECT_EQ(row->duration(), 0.0);
  }
}

// Bob's app is closed while alice calls him: the call rings out at hers
// with no answer, and when bob's app signs in again its model (whose events
// are in place before the connect, as the app's are when its connect handler
// runs) records the missed call without ringing. A call cancelled meanwhile
// is recorded so too.
TEST_F(UnansweredCallTest, ACalleeWhoseAppWasClosedFindsTheMissedCallWhenItSignsIn) {
  struct Ending {
    const char* name;
    bool cancelled;  // by the caller, else rung out
    CallState caller;
  } endings[] = {
      {"rung out", false, CallState::ended("timeout")},
      {"cancelled by the caller", true, CallState::idle()},
  };
  for (const Ending& e : endings) {
    SCOPED_TRACE(e.name);
    for (const auto& row : rows()) ctx().remove(row);
    s().saveChanges();
    bob_.vm.reset();
    ASSERT_TRUE(testing::closeClient(*bob_.client));
    bob_.client.reset();

    alice_.clock->advance(10);
    alice_.vm->startCall("bob", "room-ab", "audio");
    if (e.cancelled) {
      ASSERT_TRUE(waitFor([&] { return !alice_.vm->callState().info()->callID.isEmpty(); }));
      alice_.vm->cancelOutgoing();
    } else {
      ASSERT_TRUE(waitFor([&] { return alice_.vm->callState().is(Case::ended); }));
    }
    EXPECT_EQ(alice_.vm->callState(), e.caller);

    auto sounds = std::make_shared<testing::CountingSounds>();
    app::KandroClient::Config cfg;
    cfg.addr = QString::fromStdString(service_->wsAddr());
    cfg.token = "tok-b";
    cfg.mode = "ws";
    cfg.insecure = true;
    cfg.downloadDir = downloads_.path();
    bob_.client = std::make_shared<app::KandroClient>(
        cfg, app::KandroClient::Services{std::make_shared<app::MemoryKeychainStore>(), {}, {}});
    bob_.clock = std::make_unique<state::testing::ManualClock>(store::dateFromSeconds(2'000'000));
    CallViewModelDeps deps;
    deps.clock = bob_.clock.get();
    deps.storage = &s();
    deps.sounds = sounds;
    bob_.vm = std::make_unique<CallViewModel>(std::move(deps),
                                              std::make_shared<KandroCallClient>(bob_.client));
    auto connected = std::async(std::launch::async, [&] { return bob_.client->connect(); });
    ASSERT_TRUE(waitFor(
        [&] { return connected.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    ASSERT_TRUE(connected.get().ok());
    bob_.vm->signalling().queryPushOriginCall();
    // Bob's clock follows the real one while his app catches up, so a replayed
    // invite is held as long as in the app: advanced per wake-up, the hold
    // could pass before the cancel right behind it had been read.
    QElapsedTimer real;
    real.start();
    qint64 seenMs = 0;
    ASSERT_TRUE(waitFor([&] {
      const qint64 nowMs = real.elapsed();
      bob_.clock->advance(static_cast<double>(nowMs - seenMs) / 1000.0);
      seenMs = nowMs;
      for (const auto& row : rows()) {
        if (row->peerKandroId() == "alice") return true;
      }
      return false;
    }));
    for (const auto& row : rows()) {
      if (row->peerKandroId() != "alice") continue;
      EXPECT_EQ(row->statusRaw(), "missed");
      EXPECT_FALSE(row->isSeen());
    }
    EXPECT_EQ(sounds->rings, 0) << "a call that ended while the app was closed rings";
    EXPECT_TRUE(bob_.vm->callState().is(Case::idle));
  }
}

}  // namespace
}  // namespace kandro::calls
