// Call events passed on to the call view model and the call-back step.
#include <array>

#include "app/state/app_state_test_support.h"

namespace kandro::state::testing {
namespace {

using CallLinkTest = AppStateTest;

TEST_F(CallLinkTest, CallEventsReachTheCallViewModelAfterQueuedWork) {
  vm_->calls().subscribeToCallCallbacks();
  client_->onCallInviteAck("c1", "bob", "r1", "video");
  client_->onCallStatus("c1", "ended");
  EXPECT_TRUE(calls_.inviteAcks.empty());
  drain();
  EXPECT_EQ(calls_.inviteAcks,
            (std::vector<std::vector<std::string>>{{"c1", "bob", "r1", "video"}}));
  EXPECT_EQ(calls_.callStatuses, (std::vector<std::vector<std::string>>{{"c1", "ended"}}));

  vm_->calls().setCallVM(nullptr);
  client_->onCallStatus("c2", "busy");
  drain();
  EXPECT_EQ(calls_.callStatuses.size(), 1u) << "dropped while no call view model is attached";
}

TEST_F(CallLinkTest, PendingCallBackIsUsedOnce) {
  struct Case {
    const char* name;
    double expiresIn;
    CallState state;
    std::size_t started;
    const char* logLine;
  };
  const std::array<Case, 4> cases{{
      {"in time", 30, CallState::idle, 1, nullptr},
      {"ringing call does not stop it", 30, CallState::incoming, 1, nullptr},
      {"expired", 0, CallState::idle, 0,
       "[AppViewModel] call back to bob dropped: connection took too long"},
      {"busy", 30, CallState::active, 0,
       "[AppViewModel] call back to bob dropped: another call is in progress"},
  }};
  std::vector<std::string> lines;
  vm_->setLogHandler([&](const std::string& l) { lines.push_back(l); });
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    calls_.startedCalls.clear();
    lines.clear();
    calls_.callState = c.state;
    vm_->calls().setPendingCallBack(
        CallLink::PendingCallBack{"bob", "audio", clock_->now() + store::Seconds(c.expiresIn)});
    vm_->calls().runPendingCallBack();
    vm_->calls().runPendingCallBack();
    EXPECT_EQ(calls_.startedCalls.size(), c.started);
    if (c.started) {
      EXPECT_EQ(calls_.startedCalls[0],
                (std::vector<std::string>{"bob", chatOf("bob")->id().toString(), "audio"}));
    }
    if (c.logLine) {
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.back(), c.logLine);
    }
  }
}

}  // namespace
}  // namespace kandro::state::testing
