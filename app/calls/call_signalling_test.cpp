// The call operations on the model's fixture: placing, acknowledging,
// consenting and cancelling outgoing calls; invites, their holds and the
// caller's cancels; answering and declining; and the endings of the current
// call and of the user's other calls.
#include "app/calls/call_model_test_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "app/store/call_history_entry.h"

namespace kandro::calls {
namespace {

using Case = CallState::Case;
using testing::kStream;
using testing::Row;

class CallSignallingTest : public testing::CallModelTest {};

TEST_F(CallSignallingTest, UnacknowledgedInviteGivesUpAfterFifteenSeconds) {
  vm_->startCall("bob", "room", "video");
  EXPECT_EQ(client_->requests, (std::vector<std::string>{"join room", "start bob room video"}));
  EXPECT_TRUE(vm_->history().callIsOutgoing());
  EXPECT_EQ(sounds_->ringbacks, 1);

  clock_.advance(14.9);
  EXPECT_TRUE(vm_->callState().is(Case::outgoing));
  clock_.advance(0.1);
  EXPECT_EQ(vm_->callState(), CallState::ended(CallSignalling::kCouldNotReachServer));
  EXPECT_EQ(client_->with("leave"), std::vector<std::string>{"leave room"});
  EXPECT_EQ(sounds_->ringbackStops, 1);
  clock_.advance(2.0);
  EXPECT_TRUE(vm_->callState().is(Case::idle));
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0].status, "noAnswer");
}

TEST_F(CallSignallingTest, AcknowledgementDisarmsTheWatchdogAndKeepsTheRingback) {
  vm_->startCall("bob", "room", "video");
  clock_.advance(10);
  vm_->signalling().onInviteAck("c1", "bob", "room", "video");
  EXPECT_EQ(vm_->callState(), CallState::outgoing({"c1", "bob", "room", "video", 0}));
  clock_.advance(30);
  EXPECT_TRUE(vm_->callState().is(Case::outgoing));
  EXPECT_EQ(sounds_->ringbacks, 1);
  EXPECT_EQ(sounds_->ringbackStops, 0);
  // An acknowledgement that names only the call keeps the callee and kind.
  fresh();
  vm_->startCall("bob", "room", "video");
  vm_->signalling().onInviteAck("c1", "", "room", "");
  EXPECT_EQ(vm_->callState(), CallState::outgoing({"c1", "bob", "room", "video", 0}));
  // A second acknowledgement changes nothing.
  vm_->signalling().onInviteAck("c2", "bob", "room", "video");
  EXPECT_EQ(vm_->callState().info()->callID, "c1");
}

TEST_F(CallSignallingTest, FailedStartEndsAtOnceAndLeavesTheRoom) {
  client_->startResult = -1;
  vm_->startCall("bob", "room", "audio");
  EXPECT_EQ(vm_->callState(), CallState::ended(CallSignalling::kCouldNotStart));
  EXPECT_TRUE(vm_->signalling().rooms().joined().empty());
  clock_.advance(2.0);
  EXPECT_TRUE(vm_->callState().is(Case::idle));
}

TEST_F(CallSignallingTest, CancelBeforeAckIsSentWithTheAcknowledgedId) {
  vm_->startCall("bob", "room", "audio");
  vm_->cancelOutgoing();
  EXPECT_TRUE(vm_->callState().is(Case::idle));
  EXPECT_TRUE(client_->with("cancel").empty());
  EXPECT_TRUE(vm_->signalling().rooms().joined().count("room"));

  vm_->signalling().onInviteAck("c7", "bob", "room", "audio");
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
TEST_F(CallSignallingTest, LateAcknowledgementOfACancelledCallLeavesTheNextCallIntact) {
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

    vm_->signalling().onInviteAck("call-A", "bob", "room-a", "audio");
    EXPECT_EQ(client_->with("cancel"),
              std::vector<std::string>{"cancel call-A room-a cancelled_by_caller"});
    EXPECT_EQ(vm_->callState(), CallState::outgoing({"", "bob", c.roomB, "audio", 0}));
    // B's room stays joined.
    EXPECT_TRUE(vm_->signalling().rooms().joined().count(c.roomB));

    vm_->signalling().onInviteAck("call-B", "bob", c.roomB, "audio");
    EXPECT_EQ(vm_->callState().info()->callID, "call-B");
    EXPECT_EQ(client_->with("cancel").size(), 1u);
    clock_.advance(20);
    EXPECT_TRUE(vm_->callState().is(Case::outgoing)) << "the watchdog was disarmed by B's ack";
  }
}

TEST_F(CallSignallingTest, ConsentRequestAndItsAnswers) {
  vm_->startCall("bob", "room", "audio");
  vm_->signalling().handleConsentRequest("room", "no_keys");
  EXPECT_EQ(vm_->consent().clearCallReason(), QString("no_keys"));
  EXPECT_EQ(sounds_->ringbackStops, 1);
  clock_.advance(20);
  EXPECT_TRUE(vm_->callState().is(Case::outgoing)) << "no watchdog while the user is asked";

  vm_->confirmClearCall();
  EXPECT_EQ(client_->with("confirm"), std::vector<std::string>{"confirm room"});
  EXPECT_EQ(vm_->consent().clearCallReason(), std::nullopt);
  EXPECT_EQ(sounds_->ringbacks, 2);
  clock_.advance(15);
  EXPECT_EQ(vm_->callState(), CallState::ended(CallSignalling::kCouldNotReachServer));

  // A request for a room without a waiting call withdraws the held invite.
  vm_->signalling().handleConsentRequest("elsewhere", "server");
  EXPECT_EQ(client_->with("cancel"),
            std::vector<std::string>{"cancel  elsewhere cancelled_by_caller"});
}

TEST_F(CallSignallingTest, AClearCallIsPlacedWhenTheUserAgrees) {
  vm_->startCall("bob", "room", "audio");
  vm_->signalling().handleConsentRequest("room", "no_keys");
  // The user reads the question for a while.
  clock_.advance(19);
  const store::Date agreed = clock_.now();
  vm_->confirmClearCall();
  vm_->signalling().onInviteAck("c1", "bob", "room", "audio");
  clock_.advance(3);
  vm_->signalling().joinCallMedia("c1");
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

TEST_F(CallSignallingTest, SecondInviteDuringACallIsBusy) {
  ring("c1");
  vm_->signalling().onCallInvite("c2", "carol", "room2", "video");
  EXPECT_EQ(client_->with("cancel"), std::vector<std::string>{"cancel c2 room2 busy"});
  EXPECT_EQ(vm_->callState().info()->callID, "c1");
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0].peer, "carol");
  EXPECT_EQ(rows()[0].status, "missed");
  EXPECT_FALSE(rows()[0].seen);
}

TEST_F(CallSignallingTest, InviteCancelledBeforeItArrivesIsMissedAndNeverRings) {
  vm_->signalling().handleCallCancelled("c1", "cancelled_by_caller");
  // The retries find no call; minutes later the invite still counts as cancelled.
  clock_.advance(300);
  vm_->signalling().onCallInvite("c1", "alice", "room", "audio");
  EXPECT_TRUE(vm_->callState().is(Case::idle));
  EXPECT_EQ(sounds_->rings, 0);
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0].status, "missed");
}

TEST_F(CallSignallingTest, InviteSoonAfterAConnectIsHeld) {
  struct Timing {
    double sinceConnect;
    bool heldFirst;
  } timings[] = {{2.9, true}, {3.0, false}};
  for (const Timing& t : timings) {
    SCOPED_TRACE(t.sinceConnect);
    fresh();
    vm_->signalling().queryPushOriginCall();
    clock_.advance(t.sinceConnect);
    vm_->signalling().onCallInvite("c1", "alice", "room", "audio");
    EXPECT_EQ(vm_->callState().is(Case::idle), t.heldFirst);
    clock_.advance(0.3);
    EXPECT_TRUE(vm_->callState().is(Case::incoming));
  }
  // Cancelled during the hold: recorded as missed, never rings.
  fresh();
  vm_->signalling().queryPushOriginCall();
  vm_->signalling().onCallInvite("c1", "alice", "room", "audio");
  vm_->signalling().handleCallCancelled("c1", "cancelled_by_caller");
  clock_.advance(1.0);
  EXPECT_TRUE(vm_->callState().is(Case::idle));
  EXPECT_EQ(sounds_->rings, 0);
  EXPECT_EQ(rows().size(), 1u);
}

TEST_F(CallSignallingTest, RingingGivesUpAfterSixtySeconds) {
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

TEST_F(CallSignallingTest, AnswerWhileDisconnectedWaitsForTheNextConnect) {
  ring();
  vm_->signalling().transportDisconnected();
  vm_->performAnswer();
  EXPECT_TRUE(vm_->signalling().answerPending());
  EXPECT_TRUE(client_->with("answer").empty());
  vm_->signalling().queryPushOriginCall();
  EXPECT_TRUE(vm_->callState().is(Case::active));
  EXPECT_EQ(client_->with("answer"), std::vector<std::string>{"answer c1 room audio 4242"});
  EXPECT_EQ(vm_->callState().info()->streamID, kStream);
}

TEST_F(CallSignallingTest, InviteWithoutARoomCannotBeAnsweredUntilTheRoomComes) {
  vm_->signalling().onCallInvite("c1", "alice", "", "video");
  // The same invite again: without a room it changes nothing; with one it
  // fills the room in and keeps the first invite's caller and kind.
  vm_->signalling().onCallInvite("c1", "mallory", "", "audio");
  EXPECT_EQ(vm_->callState(), CallState::incoming({"c1", "alice", "", "video", 0}));
  vm_->signalling().onCallInvite("c1", "mallory", "room", "audio");
  EXPECT_EQ(vm_->callState(), CallState::incoming({"c1", "alice", "room", "video", 0}));
  EXPECT_EQ(sounds_->rings, 1);

  fresh();
  vm_->signalling().onCallInvite("c1", "alice", "", "audio");
  vm_->performAnswer();
  EXPECT_EQ(vm_->callState(), CallState::ended(CallSignalling::kNoRoomToAnswer));
  EXPECT_TRUE(client_->with("answer").empty());
}

TEST_F(CallSignallingTest, PendingAnswerIsDroppedWhenTheRingingStops) {
  ring();
  vm_->signalling().transportDisconnected();
  vm_->performAnswer();
  vm_->signalling().handleCallCancelled("c1", "cancelled_by_caller");
  clock_.advance(2.0);
  ring("c2");
  vm_->signalling().queryPushOriginCall();
  EXPECT_TRUE(vm_->callState().is(Case::incoming));
  EXPECT_TRUE(client_->with("answer").empty());
}

// Every ending the SDK reports names its call, and a device hears the endings
// of its user's other calls too (one taken on another device, one that rang
// and timed out): a report naming another call leaves the call on screen,
// its room, its media and the call history alone, also after the retries of a
// cancel; the same report naming the call ends it.
TEST_F(CallSignallingTest, EndingsOfAnotherCallLeaveTheCurrentOneAlone) {
  struct Setup {
    const char* name;
    std::function<void(CallSignallingTest&)> run;
    Case shows;
  };
  const std::array setups{
      Setup{"active", [](CallSignallingTest& t) { t.answerIncoming(); }, Case::active},
      Setup{"outgoing", [](CallSignallingTest& t) { t.placeAndAck(); }, Case::outgoing},
      Setup{"ringing", [](CallSignallingTest& t) { t.ring(); }, Case::incoming},
  };
  struct Report {
    const char* name;
    std::function<void(CallViewModel&, const QString&)> send;
    bool runningOnly;  // it ends only a call that runs
  };
  const std::array reports{
      Report{"ended",
             [](CallViewModel& vm, const QString& id) {
               vm.signalling().handleCallEnded(id, "hangup");
             },
             true},
      Report{
          "timed out",
          [](CallViewModel& vm, const QString& id) { vm.signalling().handleCallTimeout(id, ""); },
          false},
      Report{"cancelled",
             [](CallViewModel& vm, const QString& id) {
               vm.signalling().handleCallCancelled(id, "cancelled_by_caller");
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
        EXPECT_TRUE(vm_->signalling().rooms().joined().count("room"));
        EXPECT_TRUE(vm_->media().hasJitterBuffer());
      }
      if (report.runningOnly && setup.shows != Case::active) continue;
      report.send(*vm_, "c1");
      EXPECT_FALSE(vm_->callState().isLive());
      EXPECT_TRUE(vm_->signalling().rooms().joined().empty());
    }
  }
}

// The answer to a call that another device of the user placed reaches this
// device too: the outgoing call here keeps ringing and joins no media until
// its own answer comes.
TEST_F(CallSignallingTest, AnAnswerToAnotherCallLeavesTheOutgoingOneRinging) {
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
TEST_F(CallSignallingTest, StatusAndRingTimeoutOfAnotherCallLeaveTheRingingOneAlone) {
  for (const char* status : {"ended", "answered"}) {
    SCOPED_TRACE(status);
    fresh();
    ring("c1");
    vm_->signalling().applyCallStatus("c2", status);
    ASSERT_TRUE(vm_->callState().is(Case::incoming));
    EXPECT_EQ(vm_->callState().info()->callID, "c1");
    vm_->signalling().applyCallStatus("c1", status);
    ASSERT_TRUE(vm_->callState().is(Case::ended));
    EXPECT_EQ(vm_->callState().reason(),
              std::string(status) == "ended" ? "cancelled_by_caller" : "answered_elsewhere");
  }

  // c1 rings and is cancelled after 30 s; c2 rings 10 s later, when c1's
  // minute is 20 s from its end.
  fresh();
  ring("c1");
  clock_.advance(30);
  vm_->signalling().handleCallCancelled("c1", "cancelled_by_caller");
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

TEST_F(CallSignallingTest, TransportFailureEndsTheCallOfItsRoom) {
  answerIncoming();
  vm_->signalling().handleEscalationFailed("other-room", "escalate", "dial failed");
  EXPECT_TRUE(vm_->callState().is(Case::active));
  vm_->signalling().handleEscalationFailed("room", "escalate", "dial failed");
  EXPECT_EQ(vm_->callState(), CallState::ended("connection_failed"));
}

TEST_F(CallSignallingTest, EscalationFailureEndsOnlyTheCallItConcerns) {
  answerIncoming();
  ASSERT_TRUE(vm_->media().hasJitterBuffer());
  // Another room: the running call keeps its room and its media.
  vm_->signalling().handleEscalationFailure("other-room");
  EXPECT_TRUE(vm_->callState().is(Case::active));
  EXPECT_TRUE(vm_->signalling().rooms().joined().count("room"));
  EXPECT_TRUE(vm_->media().hasJitterBuffer());
  // An empty room id names the current call, whatever its room.
  vm_->signalling().handleEscalationFailure("");
  EXPECT_EQ(vm_->callState(), CallState::ended("connection_failed"));
  EXPECT_TRUE(vm_->signalling().rooms().joined().empty());
  EXPECT_FALSE(vm_->media().hasJitterBuffer());
  // A second report finds the call ended and changes nothing.
  vm_->signalling().handleEscalationFailure("room");
  EXPECT_EQ(vm_->callState(), CallState::ended("connection_failed"));
  clock_.advance(2.0);
  EXPECT_TRUE(vm_->callState().is(Case::idle));
  vm_->signalling().handleEscalationFailure("");
  EXPECT_TRUE(vm_->callState().is(Case::idle));

  // A ringing call of the reported room ends as well.
  ring("c2", "room2");
  vm_->signalling().handleEscalationFailure("room2");
  EXPECT_EQ(vm_->callState(), CallState::ended("connection_failed"));
}

TEST_F(CallSignallingTest, WithoutAClientNothingIsPlaced) {
  client_->isAlive = false;
  vm_->startCall("bob", "room", "audio");
  EXPECT_TRUE(vm_->callState().is(Case::idle));
  EXPECT_TRUE(client_->requests.empty());
}

}  // namespace
}  // namespace kandro::calls
