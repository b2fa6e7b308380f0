// Peer verification runs and the safety code between real clients on the
// loopback service: alice and bob compare pieces and codes.
#include <gtest/gtest.h>

#include "sdk/client/keys/keys_accounts_fixture_for_test.h"

namespace kandro::client {
namespace {

using namespace std::chrono_literals;

class E2EEVerify : public keystest::E2EEAccounts {
 protected:
  // alice starts, bob accepts; both see their pieces. Returns the run id.
  std::string piecesShown() {
    auto id = alice->keys().verify().E2EEVerifyStart("bob");
    EXPECT_TRUE(id.ok()) << id.error().message();
    if (!id.ok()) return "";
    EXPECT_TRUE(b.heardVerify(*id, "incoming"));
    EXPECT_TRUE(bob->keys().verify().E2EEVerifyAccept("alice", *id).ok());
    auto pa = a1.heardVerify(*id, "pieces");
    auto pb = b.heardVerify(*id, "pieces");
    EXPECT_TRUE(pa && pb);
    if (pa && pb) {
      EXPECT_EQ(pa->pieces.size(), 6u);
      EXPECT_EQ(pa->pieces, pb->pieces);
    }
    return *id;
  }
};

TEST_F(E2EEVerify, BothConfirmAndThePeersAreVerified) {
  aliceAndBob();
  const std::string id = piecesShown();
  ASSERT_EQ(id.size(), 22u);
  ASSERT_TRUE(alice->keys().verify().E2EEVerifyConfirm("bob", id, true).ok());
  // A second confirmation of the same run is refused.
  EXPECT_EQ(alice->keys().verify().E2EEVerifyConfirm("bob", id, true).message(),
            "e2ee: no such check");
  ASSERT_TRUE(bob->keys().verify().E2EEVerifyConfirm("alice", id, true).ok());
  ASSERT_TRUE(a1.heardVerify(id, "verified"));
  ASSERT_TRUE(b.heardVerify(id, "verified"));
  EXPECT_TRUE(eventually([&] {
    return alice->keys().verify().PeerVerified("bob") && bob->keys().verify().PeerVerified("alice");
  }));
  EXPECT_TRUE(a1.heardPeer("bob", "verified"));

  // A new device of bob resets his keys: alice no longer counts him as
  // verified.
  bob2 = device("tok-b2", "bob", "session-b2", b2);
  ASSERT_TRUE(b2.reached("needs_link"));
  ASSERT_TRUE(bob2->keys().E2EEResetKeys("bob's password").ok());
  ASSERT_TRUE(b2.reached("ready"));
  alice->keys().RefreshPeerKeys({"bob"});
  ASSERT_TRUE(a1.heardPeer("bob", "changed"));
  EXPECT_FALSE(alice->keys().verify().PeerVerified("bob"));
}

TEST_F(E2EEVerify, ADenialFailsAndNoAnswerCancelsAtTheLimit) {
  aliceAndBob();
  std::string id = piecesShown();
  ASSERT_TRUE(alice->keys().verify().E2EEVerifyConfirm("bob", id, true).ok());
  ASSERT_TRUE(bob->keys().verify().E2EEVerifyConfirm("alice", id, false).ok());
  ASSERT_TRUE(b.heardVerify(id, "failed"));
  ASSERT_TRUE(a1.heardVerify(id, "failed"));  // alice had confirmed
  EXPECT_FALSE(alice->keys().verify().PeerVerified("bob"));
  EXPECT_FALSE(bob->keys().verify().PeerVerified("alice"));

  // Nobody confirms: both ends cancel 120 s after the run was made.
  id = piecesShown();
  pass(119s);
  std::this_thread::sleep_for(50ms);
  for (const auto& v : a1.verify.all()) EXPECT_FALSE(v.id == id && v.event == "cancelled");
  pass(1s);
  ASSERT_TRUE(a1.heardVerify(id, "cancelled"));
  ASSERT_TRUE(b.heardVerify(id, "cancelled"));
}

TEST_F(E2EEVerify, StartRefusals) {
  alice = device("tok-a1", "alice", "session-a1", a1);
  ASSERT_TRUE(a1.reached("ready"));
  struct Case {
    const char* peer;
    const char* error;
  };
  for (const Case& c : {Case{"alice", "e2ee: no keys known for this peer"},
                        Case{"bob", "e2ee: no keys known for this peer"}}) {
    auto id = alice->keys().verify().E2EEVerifyStart(c.peer);
    ASSERT_FALSE(id.ok());
    EXPECT_EQ(id.error().message(), c.error);
  }
  bob = device("tok-b", "bob", "session-b", b);
  ASSERT_TRUE(b.reached("ready"));
  alice->keys().RefreshPeerKeys({"bob"});
  ASSERT_TRUE(a1.heardPeer("bob", "known"));
  auto id = alice->keys().verify().E2EEVerifyStart("bob");
  ASSERT_TRUE(id.ok());
  EXPECT_EQ(alice->keys().verify().E2EEVerifyStart("bob").error().message(),
            "e2ee: a check with this peer is running");
  EXPECT_EQ(alice->keys().verify().E2EEVerifyAccept("bob", *id).message(), "e2ee: no such check");
  EXPECT_EQ(
      alice->keys().verify().E2EEVerifyConfirm("bob", "AAAAAAAAAAAAAAAAAAAAAA", true).message(),
      "e2ee: no such check");

  // bob does not know alice's record yet: the start waits for it, and the
  // offer comes once the record is here.
  bob->keys().RefreshPeerKeys({"alice"});
  ASSERT_TRUE(b.heardVerify(*id, "incoming"));
  EXPECT_EQ(bob->keys().verify().E2EEVerifyStart("alice").error().message(),
            "e2ee: a check with this peer is running");
}

TEST_F(E2EEVerify, SafetyCodeAndBoardAreTheSameOnBothSides) {
  aliceAndBob();
  auto ca = alice->keys().verify().SafetyCode("bob");
  auto cb = bob->keys().verify().SafetyCode("alice");
  ASSERT_TRUE(ca.ok() && cb.ok());
  EXPECT_EQ(*ca, *cb);
  EXPECT_EQ(ca->size(), 60u);
  EXPECT_EQ(ca->find_first_not_of("0123456789"), std::string::npos);
  auto board = alice->keys().verify().SafetyBoard("bob");
  ASSERT_TRUE(board.ok());
  EXPECT_EQ(*board, *bob->keys().verify().SafetyBoard("alice"));
  EXPECT_EQ(board->size(), 64u);
  EXPECT_EQ(board->find_first_not_of(".KQRBNPkqrbnp"), std::string::npos);

  // bob's keys are gone.
  service->core().directory().forget("bob");
  alice->keys().RefreshPeerKeys({"bob"});
  ASSERT_TRUE(a1.heardPeer("bob", "gone"));
  EXPECT_EQ(alice->keys().verify().SafetyCode("bob").error().message(),
            "e2ee: no keys known for this peer");
  EXPECT_EQ(alice->keys().verify().SafetyBoard("bob").error().message(),
            "e2ee: no keys known for this peer");
}

}  // namespace
}  // namespace kandro::client
