// Peer presence and activity: the 6 s activity window, messages and presence
// events, and the status line.
#include <QDate>
#include <QDateTime>
#include <QTime>
#include <array>

#include "app/state/app_state_test_support.h"

namespace kandro::state::testing {
namespace {

// The peer's events come as the client delivers them.
class PeerStatusTest : public AppStateTest {
 protected:
  void SetUp() override {
    AppStateTest::SetUp();
    vm_->subscribeToClientCallbacks();
  }
  void typing(const std::string& peer, std::optional<PeerActivity> activity) {
    client_->onDirectTyping(peer, activity);
  }
  void presence(const std::string& peer, bool online, std::optional<Date> lastSeen) {
    client_->onPresence(peer, online, lastSeen);
  }
  PeerStatusStore& status() { return vm_->peerStatus(); }
  std::optional<std::string> line(const std::string& peer) { return status().statusText(peer); }
};

TEST_F(PeerStatusTest, TypingWithoutFollowUpLapsesAfterSixSeconds) {
  typing("alice", PeerActivity::typing);
  EXPECT_EQ(line("alice"), "typing…");
  clock_->advance(5.9);
  EXPECT_EQ(line("alice"), "typing…");
  clock_->advance(0.1);
  EXPECT_EQ(line("alice"), "online");
  EXPECT_EQ(status().presence().at("alice"), (PeerStatusStore::Presence{true, std::nullopt}));
}

TEST_F(PeerStatusTest, RepeatedSignalsKeepTheActivityWithoutGap) {
  for (int i = 0; i < 5; ++i) {
    typing("alice", PeerActivity::typing);
    clock_->advance(3.5);
    EXPECT_EQ(line("alice"), "typing…");
  }
}

TEST_F(PeerStatusTest, NewerActivityRestartsTheWindow) {
  typing("alice", PeerActivity::typing);
  clock_->advance(1.0);
  typing("alice", PeerActivity::recordingAudio);
  EXPECT_EQ(line("alice"), "recording audio…");
  clock_->advance(5.5);
  EXPECT_EQ(line("alice"), "recording audio…") << "6 s after the second event, not the first";
  clock_->advance(0.5);
  EXPECT_EQ(line("alice"), "online");
}

TEST_F(PeerStatusTest, StopEventClearsAtOnceAndTheOldExpiryDoesNothing) {
  typing("alice", PeerActivity::typing);
  typing("alice", std::nullopt);
  EXPECT_EQ(line("alice"), "online");
  EXPECT_FALSE(status().hasPendingExpiry("alice"));
  clock_->advance(4.0);
  typing("alice", PeerActivity::typing);
  clock_->advance(2.5);
  EXPECT_EQ(line("alice"), "typing…") << "the cancelled expiry did not cut the new window";
}

TEST_F(PeerStatusTest, PresenceReplacesBothFieldsAndLeavesTheActivity) {
  typing("alice", PeerActivity::typing);
  const Date seen = clock_->now() - store::Seconds(30);
  presence("alice", false, seen);
  EXPECT_EQ(line("alice"), "typing…");
  EXPECT_EQ(status().presence().at("alice"), (PeerStatusStore::Presence{false, seen}));
  clock_->advance(6.0);
  EXPECT_EQ(line("alice"), "last seen recently");
  presence("alice", true, seen);
  EXPECT_EQ(status().presence().at("alice"), (PeerStatusStore::Presence{true, seen}));
}

TEST_F(PeerStatusTest, MessageFromATypingPeerEndsTheActivity) {
  typing("alice", PeerActivity::recordingVideo);
  deliver("alice", "m1", "hi", millisAgo(1));
  EXPECT_EQ(line("alice"), "online");
  EXPECT_FALSE(status().hasPendingExpiry("alice"));
}

TEST_F(PeerStatusTest, StatusLineWhenLittleIsKnown) {
  EXPECT_EQ(line("stranger"), std::nullopt);
  status().setActivity(PeerActivity::typing, "bob");
  status().setPresence("carol", {false, std::nullopt});
  EXPECT_EQ(line("bob"), "typing…");
  EXPECT_EQ(line("carol"), "last seen a long time ago");
}

TEST_F(PeerStatusTest, ALostConnectionEndsWhatTheAppCannotKnowAnyMore) {
  const Date longAgo = clock_->now() - store::Seconds(3 * 86400);
  presence("alice", true, std::nullopt);
  typing("bob", PeerActivity::typing);
  presence("carol", false, longAgo);
  clock_->advance(2.0);
  const Date lost = clock_->now();
  status().connectionLost();

  // Online until now, as far as this app knows: last seen at the loss.
  EXPECT_EQ(line("alice"), "last seen recently");
  EXPECT_EQ(status().presence().at("alice"), (PeerStatusStore::Presence{false, lost}));
  EXPECT_EQ(line("bob"), "last seen recently");
  EXPECT_FALSE(status().hasPendingExpiry("bob"));
  // What was known to be past stays as it was.
  EXPECT_EQ(status().presence().at("carol"), (PeerStatusStore::Presence{false, longAgo}));
  EXPECT_EQ(line("carol"), "last seen this week");

  // Presence heard after the reconnect counts again.
  presence("alice", true, std::nullopt);
  EXPECT_EQ(line("alice"), "online");
}

}  // namespace
}  // namespace kandro::state::testing
