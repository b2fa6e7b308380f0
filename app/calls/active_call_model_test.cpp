// The active call screen's model over a real call model on the manual clock:
// the one-second tick and the timer, the security line, the clear-call banner,
// the self-view drag and the floating bar's text.
#include "app/calls/active_call_model.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/calls/call_bar_model.h"
#include "app/calls/call_state_driver.h"
#include "app/calls/call_test_support.h"
#include "app/state/manual_clock.h"
#include "app/store/store_test_support.h"

namespace kandro::calls {
namespace {

CallInfo info(const QString& id) { return {id, "bob", "room", "audio", 7}; }

class ActiveCallModelTest : public store::testing::StoreTest {
 public:
  void SetUp() override {
    StoreTest::SetUp();
    CallViewModelDeps deps;
    deps.clock = &clock_;
    deps.storage = &s();
    deps.sounds = std::make_shared<testing::CountingSounds>();
    vm_ = std::make_unique<CallViewModel>(std::move(deps), client_);
    screen_.setE2eeState("ready");
    screen_.setCallVM(vm_.get());
  }

  void set(CallState state) { CallStateDriver::assign(*vm_, std::move(state)); }

  state::testing::ManualClock clock_{store::dateFromSeconds(1'000'000)};
  std::shared_ptr<testing::RecordingCallClient> client_ =
      std::make_shared<testing::RecordingCallClient>();
  std::unique_ptr<CallViewModel> vm_;
  ActiveCallModel screen_;
};

TEST_F(ActiveCallModelTest, OneTickPerScreenHoweverOftenTheCallIsPublished) {
  set(CallState::active(info("c1"), false));
  EXPECT_TRUE(screen_.ticking());
  // The same call published again starts no second tick.
  for (int i = 0; i < 3; ++i) set(CallState::active(info("c1"), false));
  clock_.advance(1.0);
  EXPECT_EQ(screen_.elapsedSeconds(), 1);
  clock_.advance(2.0);
  EXPECT_EQ(screen_.elapsedSeconds(), 3);
  EXPECT_EQ(screen_.timerText(), "00:03");

  // Leaving the active state stops the count at the next second.
  set(CallState::ended("ended"));
  clock_.advance(1.0);
  EXPECT_FALSE(screen_.ticking());
  EXPECT_EQ(screen_.elapsedSeconds(), 3);
  // The same call active again goes on counting; a new one starts at 0.
  set(CallState::active(info("c1"), false));
  clock_.advance(1.0);
  EXPECT_EQ(screen_.elapsedSeconds(), 4);
  set(CallState::active(info("c2"), false));
  EXPECT_EQ(screen_.elapsedSeconds(), 0);
  clock_.advance(1.0);
  EXPECT_EQ(screen_.elapsedSeconds(), 1);
}

TEST_F(ActiveCallModelTest, SecurityIsReadAtEveryStateAndEverySecond) {
  set(CallState::active(info("c1"), false));
  EXPECT_EQ(screen_.securitySymbol(), "lock.open.fill") << "no answer reads as clear";
  client_->security = "pending";
  set(CallState::active(info("c1"), false));
  EXPECT_EQ(screen_.securitySymbol(), "lock.fill");
  EXPECT_EQ(screen_.securityOpacity(), 0.5);
  EXPECT_EQ(screen_.securityExplanation(),
            "The call is being encrypted: waiting for the key of bob.");
  client_->security = "encrypted";
  clock_.advance(1.0);
  EXPECT_EQ(vm_->callSecurity(), "encrypted");
  EXPECT_EQ(screen_.securityOpacity(), 1.0);
  // An answer the screen does not know shows the open lock and no banner.
  client_->security = "half";
  clock_.advance(1.0);
  EXPECT_EQ(screen_.securitySymbol(), "lock.open.fill");
  EXPECT_FALSE(screen_.showClearBanner());
}

TEST_F(ActiveCallModelTest, ClearBannerWaitsForTheFirstSecondAndTheUsersChoice) {
  client_->security = "clear";
  set(CallState::active(info("c1"), false));
  EXPECT_FALSE(screen_.showClearBanner()) << "not in the call's first second";
  clock_.advance(1.0);
  EXPECT_TRUE(screen_.showClearBanner());
  screen_.setE2eeState("needs_link");
  EXPECT_FALSE(screen_.showClearBanner());
  screen_.setE2eeState("ready");
  screen_.continueWithoutEncryption();
  EXPECT_FALSE(screen_.showClearBanner());
  clock_.advance(5.0);
  EXPECT_FALSE(screen_.showClearBanner()) << "the choice holds for the whole call";
  // The next call asks again.
  set(CallState::active(info("c2"), false));
  clock_.advance(1.0);
  EXPECT_TRUE(screen_.showClearBanner());
}

TEST_F(ActiveCallModelTest, AClearCallTheUserChoseIsNotQuestionedOnceItRuns) {
  vm_->signalling().queryPushOriginCall();
  clock_.advance(10);
  client_->security = "clear";
  struct Case {
    const char* name;
    int inviteEncrypted;  // what the SDK says of a ringing call
    std::function<void(ActiveCallModelTest&)> reachActive;
    bool banner;
  } cases[] = {
      {"the caller agreed before the invite left", 1,
       [](ActiveCallModelTest& t) {
         t.vm_->startCall("bob", "room", "audio");
         t.vm_->signalling().handleConsentRequest("room", "no_keys");
         t.vm_->confirmClearCall();
         t.vm_->signalling().onInviteAck("c1", "bob", "room", "audio");
         t.vm_->signalling().joinCallMedia("c1");
       },
       false},
      {"the caller was never asked", 1,
       [](ActiveCallModelTest& t) {
         t.vm_->startCall("bob", "room", "audio");
         t.vm_->signalling().onInviteAck("c1", "bob", "room", "audio");
         t.vm_->signalling().joinCallMedia("c1");
       },
       true},
      {"the callee answered a call shown as not encrypted", 0,
       [](ActiveCallModelTest& t) {
         t.vm_->signalling().onCallInvite("c1", "bob", "room", "audio");
         ASSERT_EQ(t.vm_->consent().clearIncomingCallID(), QString("c1"));
         t.vm_->performAnswer();
       },
       false},
      {"the callee answered a call shown as encrypted", 1,
       [](ActiveCallModelTest& t) {
         t.vm_->signalling().onCallInvite("c1", "bob", "room", "audio");
         t.vm_->performAnswer();
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    client_->encryptedAnswer = c.inviteEncrypted;
    c.reachActive(*this);
    ASSERT_TRUE(vm_->callState().is(CallState::Case::active));
    clock_.advance(1.0);
    EXPECT_EQ(screen_.showClearBanner(), c.banner);
    vm_->hangUp();
    clock_.advance(5.0);
    ASSERT_TRUE(vm_->callState().is(CallState::Case::idle));
  }
  // The choice belongs to its call: the next one that runs clear unasked
  // shows the banner.
  vm_->startCall("bob", "room", "audio");
  vm_->signalling().handleConsentRequest("room", "no_keys");
  vm_->confirmClearCall();
  vm_->signalling().onInviteAck("c2", "bob", "room", "audio");
  vm_->signalling().joinCallMedia("c2");
  vm_->hangUp();
  clock_.advance(5.0);
  vm_->startCall("bob", "room", "audio");
  vm_->signalling().onInviteAck("c3", "bob", "room", "audio");
  vm_->signalling().joinCallMedia("c3");
  clock_.advance(1.0);
  EXPECT_TRUE(screen_.showClearBanner());
}

TEST_F(ActiveCallModelTest, SelfViewDragContinuesFromWhereItWasReleased) {
  EXPECT_EQ(screen_.pipCentre(520, 600), QPointF(442, 120));
  screen_.setCompact(true);
  EXPECT_EQ(screen_.pipCentre(520, 600), QPointF(442, 84));
  screen_.setCompact(false);
  screen_.dragChanged(-52, 0, 520, 600);
  EXPECT_TRUE(screen_.isDragging());
  screen_.dragChanged(-104, 60, 520, 600);
  EXPECT_EQ(screen_.pipFraction(), QPointF(0.65, 0.22));
  screen_.dragEnded();
  EXPECT_FALSE(screen_.isDragging());
  screen_.dragChanged(1040, 0, 520, 600);
  EXPECT_EQ(screen_.pipFraction(), QPointF(1, 0.22));
}

TEST_F(ActiveCallModelTest, ControlsFollowTheCallModel) {
  set(CallState::active(info("c1"), true));
  EXPECT_EQ(screen_.micSymbol(), "mic.fill");
  EXPECT_EQ(screen_.micLabel(), "Microphone on, click to mute");
  vm_->toggleMute();
  EXPECT_EQ(screen_.micSymbol(), "mic.slash.fill");
  EXPECT_EQ(screen_.micLabel(), "Microphone muted, click to unmute");
  vm_->toggleMute();
  EXPECT_EQ(screen_.micSymbol(), "mic.fill");
  EXPECT_EQ(screen_.speakerSymbol(), "speaker.fill");
  EXPECT_EQ(screen_.speakerLabel(), "Speaker quiet, click for loud");
  vm_->cycleSpeakerMode();
  EXPECT_EQ(screen_.speakerSymbol(), "speaker.wave.3.fill");
  EXPECT_EQ(screen_.speakerLabel(), "Speaker loud, click to mute");
  vm_->cycleSpeakerMode();
  EXPECT_EQ(screen_.speakerLabel(), "Speaker muted, click for quiet");
  // A media-less call: the camera control still cycles its choice.
  const QString before = screen_.cameraSymbol();
  vm_->cycleLocalVideo();
  EXPECT_NE(screen_.cameraSymbol(), before);
  set(CallState::ended("ended"));
  const QString ended = screen_.cameraSymbol();
  vm_->cycleLocalVideo();
  EXPECT_EQ(screen_.cameraSymbol(), ended) << "no camera change outside a running call";
  // A fresh screen's observers start at rest.
  EXPECT_EQ(screen_.deviceTurn().degrees(), 0);
  EXPECT_EQ(screen_.interfaceTurn().orientation(), 0);
}

TEST_F(ActiveCallModelTest, CallBarFollowsTheCallAndEnds) {
  CallBarModel bar;
  bar.setCallVM(vm_.get());
  EXPECT_FALSE(bar.shown());
  vm_->startCall("bob", "room", "audio");
  EXPECT_TRUE(bar.shown());
  EXPECT_EQ(bar.peerId(), "bob");
  EXPECT_EQ(bar.text(), "Calling\u2026");
  set(CallState::connecting(info("c1")));
  EXPECT_EQ(bar.text(), "Connecting\u2026");
  set(CallState::active(info("c1"), true));
  EXPECT_EQ(bar.symbol(), "video.fill");
  EXPECT_EQ(bar.text(), "00:00");
  clock_.advance(3725);
  EXPECT_EQ(bar.text(), "62:05");
  bar.end();
  EXPECT_FALSE(bar.shown());
  EXPECT_FALSE(client_->with("hangUp").empty());

  // The end button cancels a call still being placed.
  clock_.advance(5);
  vm_->startCall("bob", "room", "audio");
  vm_->signalling().onInviteAck("c9", "bob", "room", "audio");
  bar.end();
  EXPECT_EQ(client_->with("cancel"),
            std::vector<std::string>{"cancel c9 room cancelled_by_caller"});
  EXPECT_FALSE(bar.shown());
}

}  // namespace
}  // namespace kandro::calls
