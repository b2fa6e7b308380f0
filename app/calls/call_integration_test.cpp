// Two call models in one process, each on its own client signed in to the
// loopback service: the SDK's answers are real, the models' timers run on
// manual clocks.
#include <future>
#include <memory>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/calls/call_test_support.h"
#include "app/calls/call_view_model.h"
#include "app/calls/kandro_call_client.h"
#include "app/client/client_test_support.h"
#include "app/client/keychain_store.h"
#include "app/state/manual_clock.h"
#include "app/store/call_history_entry.h"
#include "app/store/store_test_support.h"
#include "testing/service/test_service.h"

namespace kandro::calls {
namespace {

using app::testing_support::pumpUntil;
using Case = CallState::Case;

constexpr int kWaitMs = 60000;

struct Side {
  std::shared_ptr<app::KandroClient> client;
  std::unique_ptr<state::testing::ManualClock> clock;
  std::unique_ptr<CallViewModel> vm;
  std::vector<std::pair<QString, QString>> cancelsHeard;
};

class CallIntegrationTest : public store::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    kandro::testing::ServiceOptions o;
    o.tokens = {{"tok-a", "alice"}, {"tok-b", "bob"}, {"tok-c", "carol"}};
    service_ = std::make_unique<kandro::testing::TestService>(o);
    make(alice_, "tok-a");
    make(bob_, "tok-b");
  }

  void TearDown() override {
    for (Side* side : {&alice_, &bob_, &carol_}) {
      side->vm.reset();
      if (!side->client) continue;
      bool closed = false;
      side->client->close([&closed] { closed = true; });
      EXPECT_TRUE(pumpUntil([&closed] { return closed; }, kWaitMs));
    }
  }

  void make(Side& side, const char* token) {
    app::KandroClient::Config cfg;
    cfg.addr = QString::fromStdString(service_->wsAddr());
    cfg.token = token;
    cfg.mode = "ws";
    cfg.insecure = true;
    cfg.downloadDir = downloads_.path();
    side.client = std::make_shared<app::KandroClient>(
        cfg, app::KandroClient::Services{std::make_shared<app::MemoryKeychainStore>(), {}, {}});
    auto done = std::async(std::launch::async, [&side] { return side.client->connect(); });
    ASSERT_TRUE(pumpUntil(
        [&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
        kWaitMs));
    ASSERT_TRUE(done.get().ok());

    side.clock = std::make_unique<state::testing::ManualClock>(store::dateFromSeconds(1'000'000));
    CallViewModelDeps deps;
    deps.clock = side.clock.get();
    deps.storage = &s();
    deps.sounds = std::make_shared<testing::CountingSounds>();
    side.vm = std::make_unique<CallViewModel>(std::move(deps),
                                              std::make_shared<KandroCallClient>(side.client));
    // The app state forwards the acknowledgement of an invite.
    CallViewModel* vm = side.vm.get();
    side.client->setOnCallInviteAck(
        [vm](const QString& id, const QString& peer, const QString& room, const QString& kind) {
          vm->onInviteAck(id, peer, room, kind);
        });
    vm->queryPushOriginCall();
    side.clock->advance(10);
  }

  // Listens to the cancels the side's SDK reports, in place of its model.
  void hearCancels(Side& side) {
    side.client->setOnCallCancelled([&side](const QString& id, const QString& reason) {
      side.cancelsHeard.emplace_back(id, reason);
    });
  }

  std::vector<std::shared_ptr<store::CallHistoryEntry>> rows() {
    auto fetched = ctx().fetch<store::CallHistoryEntry>();
    EXPECT_TRUE(fetched.ok());
    return fetched.value();
  }

  bool waitFor(const std::function<bool()>& done) { return pumpUntil(done, kWaitMs); }

  std::unique_ptr<kandro::testing::TestService> service_;
  QTemporaryDir downloads_;
  Side alice_, bob_, carol_;
};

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
    const uint32_t stream = from->vm->localStreamID();
    auto port = KandroCallClient(from->client).mediaPort();
    ASSERT_TRUE(waitFor([&] {
      EXPECT_TRUE(port->sendAudioFrame(stream, 20, packet));
      return to->vm->didReceiveAnyMediaFrame();
    }));
    EXPECT_TRUE(to->vm->remoteStreamID().has_value());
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

}  // namespace
}  // namespace kandro::calls
