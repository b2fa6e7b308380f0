// This device's typing, recording and presence signals, on a manual clock.
#include <array>

#include "app/state/app_state_test_support.h"

namespace kandro::state::testing {
namespace {

class ActivitySignalsTest : public AppStateTest {
 protected:
  // Seconds since the test began at which each signal went out.
  std::vector<std::pair<double, int>> sent() const {
    std::vector<std::pair<double, int>> out;
    for (const auto& t : client_->typing) {
      out.push_back({store::secondsSince1970(t.at) - start_, t.code});
    }
    return out;
  }
  const double start_ = 1'800'000'000.0;
};

TEST_F(ActivitySignalsTest, TypingRepeatsAtMostEveryThreeAndAHalfSeconds) {
  for (int i = 0; i < 10; ++i) {
    vm_->activity().scheduleTypingStop("text" + std::to_string(i), "alice");
    clock_->advance(1.0);
  }
  clock_->advance(10.0);
  using P = std::pair<double, int>;
  EXPECT_EQ(sent(), (std::vector<P>{{0, 1}, {4, 1}, {8, 1}, {14, 0}}))
      << "typing at 0, 4 and 8 s; stop 5 s after the last change at 9 s";
}

TEST_F(ActivitySignalsTest, PauseSendsOneTypingAndOneStop) {
  vm_->activity().scheduleTypingStop("h", "alice");
  clock_->advance(6.0);
  using P = std::pair<double, int>;
  EXPECT_EQ(sent(), (std::vector<P>{{0, 1}, {5, 0}}));
}

TEST_F(ActivitySignalsTest, ClearingStopsAtOnceAndOnlyOnce) {
  vm_->activity().scheduleTypingStop("h", "alice");
  clock_->advance(1.0);
  vm_->activity().scheduleTypingStop("", "alice");
  vm_->activity().scheduleTypingStop("", "alice");
  clock_->advance(10.0);
  using P = std::pair<double, int>;
  EXPECT_EQ(sent(), (std::vector<P>{{0, 1}, {1, 0}}));
}

TEST_F(ActivitySignalsTest, RefusedTypingIsRetriedOnTheNextChange) {
  client_->acceptSends = false;
  vm_->activity().scheduleTypingStop("h", "alice");
  client_->acceptSends = true;
  clock_->advance(1.0);
  vm_->activity().scheduleTypingStop("hi", "alice");
  ASSERT_EQ(client_->typing.size(), 2u);
  EXPECT_EQ(client_->typing[1].code, 1);
}

TEST_F(ActivitySignalsTest, RoomsUseTheGroupCallAndGetNoRecording) {
  vm_->activity().scheduleTypingStop("h", "g-room");
  vm_->activity().stopTyping("g-room");
  vm_->activity().startRecordingSignal(PeerActivity::recordingAudio, "g-room");
  clock_->advance(10.0);
  ASSERT_EQ(client_->typing.size(), 2u);
  EXPECT_TRUE(client_->typing[0].group && client_->typing[1].group);
  EXPECT_EQ(client_->typing[0].code, 1);
  EXPECT_EQ(client_->typing[1].code, 0);
}

TEST_F(ActivitySignalsTest, RecordingReplacesTypingAndRepeats) {
  vm_->activity().scheduleTypingStop("h", "alice");
  clock_->advance(1.0);
  vm_->activity().startRecordingSignal(PeerActivity::recordingAudio, "alice");
  clock_->advance(7.0);
  vm_->activity().startRecordingSignal(PeerActivity::recordingVideo, "alice");
  clock_->advance(3.5);
  vm_->activity().stopRecordingSignal("alice");
  vm_->activity().stopRecordingSignal("alice");
  clock_->advance(10.0);
  using P = std::pair<double, int>;
  EXPECT_EQ(sent(),
            (std::vector<P>{{0, 1}, {1, 2}, {4.5, 2}, {8, 2}, {8, 3}, {11.5, 3}, {11.5, 0}}))
      << "no typing stop once recording starts; the stop code goes once";
}

TEST_F(ActivitySignalsTest, LeavingAQuietChatSendsNothing) {
  auto chat = s().chats().ensureChat("alice");
  vm_->activity().stopChatSignals(*chat);
  EXPECT_TRUE(client_->typing.empty());
}

TEST_F(ActivitySignalsTest, PresencePollSkipsQueriesWhileInactive) {
  auto chat = s().chats().ensureChat("alice");
  vm_->activity().startPresencePolling(*chat);
  ASSERT_EQ(client_->presenceQueries.size(), 1u);
  vm_->setApplicationActive(false);
  clock_->advance(60.0);
  EXPECT_EQ(client_->presenceQueries.size(), 1u);
  vm_->setApplicationActive(true);
  clock_->advance(60.0);
  EXPECT_EQ(client_->presenceQueries.size(), 2u);
  vm_->activity().stopChatSignals(*chat);
  clock_->advance(600.0);
  EXPECT_EQ(client_->presenceQueries.size(), 2u);
  EXPECT_EQ(clock_->pendingTimers(), 0u);
}

TEST_F(ActivitySignalsTest, NoClientSendsNothingAndTimersStayHarmless) {
  host_.client_ = nullptr;
  vm_->activity().scheduleTypingStop("h", "alice");
  vm_->activity().startRecordingSignal(PeerActivity::recordingVideo, "alice");
  clock_->advance(20.0);
  host_.client_ = client_.get();
  vm_->activity().scheduleTypingStop("hi", "bob");
  EXPECT_EQ(client_->typing.size(), 1u);
}

TEST_F(ActivitySignalsTest, ReconnectRestartsThePollForTheChatOnScreen) {
  auto chat = s().chats().ensureChat("alice");
  vm_->screen().setVisibleChatId(chat->id());
  vm_->onClientConnected();
  ASSERT_EQ(client_->presenceQueries.size(), 1u);
  EXPECT_EQ(client_->presenceQueries[0].first, "alice");
}

}  // namespace
}  // namespace kandro::state::testing
