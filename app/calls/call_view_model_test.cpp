// The call model itself on its fixture: the events it registers on a
// client, the client handed over by the root window, the state's observer
// (the history row of every ending, the start of a new call) and the count
// of unseen missed calls.
#include "app/calls/call_model_test_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QSignalSpy>

#include "app/store/call_history_entry.h"

namespace kandro::calls {
namespace {

using Case = CallState::Case;
using testing::Row;

class CallViewModelTest : public testing::CallModelTest {};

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
  QSignalSpy missed(vm_.get(), &CallSurface::callMissed);
  // The app has run for a while when it signs in.
  clock_.advance(30);
  QObject chat;
  vm_->attachClient(&chat);
  ASSERT_TRUE(client_->events.invite && client_->events.cancelled);
  client_->events.invite("c1", "alice", "room", "audio");
  client_->events.cancelled("c1", "timeout");
  clock_.advance(1.0);
  vm_->signalling().queryPushOriginCall();
  clock_.advance(1.0);
  EXPECT_TRUE(vm_->callState().is(Case::idle));
  EXPECT_EQ(sounds_->rings, 0);
  ASSERT_EQ(rows().size(), 1u);
  EXPECT_EQ(rows()[0].peer, "alice");
  EXPECT_EQ(rows()[0].status, "missed");
  EXPECT_FALSE(rows()[0].seen);
  ASSERT_EQ(missed.size(), 1);
  EXPECT_EQ(missed[0], (QVariantList{"alice", "audio"}));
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
         t.vm_->signalling().handleCallCancelled("c1", "declined_by_callee");
       },
       "declined",
       true,
       true,
       {}},
      {"outgoing, busy",
       [](CallViewModelTest& t) {
         t.placeAndAck();
         t.vm_->signalling().handleCallCancelled("c1", "busy");
       },
       "declined",
       true,
       true,
       {}},
      {"outgoing, timed out",
       [](CallViewModelTest& t) {
         t.placeAndAck();
         t.vm_->signalling().handleCallTimeout("c1", "");
       },
       "noAnswer",
       true,
       true,
       {}},
      {"incoming, timed out",
       [](CallViewModelTest& t) {
         t.ring();
         t.vm_->signalling().handleCallTimeout("", "");
       },
       "missed",
       false,
       false,
       {}},
      {"incoming, answered elsewhere",
       [](CallViewModelTest& t) {
         t.ring();
         t.vm_->signalling().applyCallStatus("c1", "answered");
       },
       "missed",
       false,
       true,
       {}},
      {"incoming, declined elsewhere",
       [](CallViewModelTest& t) {
         t.ring();
         t.vm_->signalling().handleCallCancelled("c1", "declined_elsewhere");
       },
       "declined",
       false,
       true,
       {}},
  };
  for (const Ending& e : endings) {
    SCOPED_TRACE(e.name);
    fresh();
    QSignalSpy missed(vm_.get(), &CallSurface::callMissed);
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
    // Only a missed call nobody took elsewhere is pointed out.
    EXPECT_EQ(missed.size(), e.status == "missed" && !e.seen ? 1 : 0);
  }
}

TEST_F(CallViewModelTest, CallStartedWhileThePreviousOneShowsEndedIsItsOwn) {
  placeAndAck();
  vm_->signalling().handleCallTimeout("c1", "");
  clock_.advance(1.5);
  // An invite while the outgoing call still shows as ended.
  ring("c2");
  EXPECT_FALSE(vm_->history().callIsOutgoing());
  // The first ending's return to idle leaves the new call alone...
  vm_->signalling().applyCallStatus("c2", "ended");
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
  vm_->signalling().handleCallCancelled("c1", "cancelled_by_caller");
  ring("c2", "room2");
  vm_->signalling().handleCallCancelled("c2", "answered_elsewhere");
  // The call answered elsewhere is recorded seen.
  EXPECT_EQ(vm_->unseenMissedCallCount(), 1);
  s().chats().markAllCallsSeen();
  EXPECT_EQ(vm_->unseenMissedCallCount(), 0);
}

}  // namespace
}  // namespace kandro::calls
