// The fixture of the call tests over the loopback service: two (or three)
// call models in one process, each on its own client signed in to the
// service. The SDK's answers are real; the models' timers run on manual
// clocks. A side made with devices carries media on them.
#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/calls/call_test_support.h"
#include "app/calls/call_view_model.h"
#include "app/calls/fake_call_media.h"
#include "app/calls/kandro_call_client.h"
#include "app/client/client_test_support.h"
#include "app/state/manual_clock.h"
#include "app/store/call_history_entry.h"
#include "app/store/store_test_support.h"
#include "testing/service/test_service.h"

namespace kandro::calls::testing {

using app::testing_support::pumpUntil;

constexpr int kWaitMs = 60000;

struct Side {
  std::shared_ptr<app::KandroClient> client;
  std::unique_ptr<state::testing::ManualClock> clock;
  std::shared_ptr<FakeCallMediaDevices> devices;
  std::shared_ptr<CountingCallClient> counting;
  std::unique_ptr<CallViewModel> vm;
  std::vector<std::pair<QString, QString>> cancelsHeard;
};

class CallIntegrationTest : public store::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    kandro::testing::ServiceOptions o;
    o.tokens = {{"tok-a", "alice"}, {"tok-b", "bob"}, {"tok-c", "carol"}};
    o.ringLimit = ringLimit_;
    service_ = std::make_unique<kandro::testing::TestService>(o);
    make(alice_, "tok-a");
    make(bob_, "tok-b");
  }

  void TearDown() override {
    for (Side* side : {&alice_, &bob_, &carol_}) {
      side->vm.reset();
      if (side->client) {
        EXPECT_TRUE(closeClient(*side->client));
      }
    }
  }

  // Signs the side in; with `devices`, its model carries media on them and
  // counts the pictures it sends (`Side::devices` holds stand-in devices
  // only). `mediaClock` stands in for the clock that judges received media
  // late.
  void make(Side& side, const char* token, std::shared_ptr<CallMediaDevices> devices = nullptr,
            std::function<std::chrono::steady_clock::time_point()> mediaClock = nullptr) {
    side.vm.reset();
    if (side.client) {
      ASSERT_TRUE(closeClient(*side.client));
    }
    side.client = signInToLoopback(service_->wsAddr(), token, downloads_.path());
    ASSERT_TRUE(side.client);

    side.clock = std::make_unique<state::testing::ManualClock>(store::dateFromSeconds(1'000'000));
    CallViewModelDeps deps;
    deps.clock = side.clock.get();
    deps.storage = &s();
    deps.sounds = std::make_shared<CountingSounds>();
    deps.media = devices;
    deps.mediaClock = std::move(mediaClock);
    side.devices = std::dynamic_pointer_cast<FakeCallMediaDevices>(devices);
    auto kandroClient = std::make_shared<KandroCallClient>(side.client);
    std::shared_ptr<CallClient> client = kandroClient;
    if (devices) {
      side.counting = std::make_shared<CountingCallClient>(kandroClient);
      client = side.counting;
    }
    side.vm = std::make_unique<CallViewModel>(std::move(deps), client);
    // The app state forwards the acknowledgement of an invite.
    CallViewModel* vm = side.vm.get();
    side.client->handlers().setOnCallInviteAck(
        [vm](const QString& id, const QString& peer, const QString& room, const QString& kind) {
          vm->signalling().onInviteAck(id, peer, room, kind);
        });
    vm->signalling().queryPushOriginCall();
    side.clock->advance(10);
  }

  // Listens to the cancels the side's SDK reports, in place of its model.
  void hearCancels(Side& side) {
    side.client->handlers().setOnCallCancelled([&side](const QString& id, const QString& reason) {
      side.cancelsHeard.emplace_back(id, reason);
    });
  }

  std::vector<std::shared_ptr<store::CallHistoryEntry>> rows() {
    auto fetched = ctx().fetch<store::CallHistoryEntry>();
    EXPECT_TRUE(fetched.ok());
    return fetched.value();
  }

  bool waitFor(const std::function<bool()>& done) { return pumpUntil(done, kWaitMs); }

  // How long the service lets a call ring; set before SetUp.
  std::chrono::milliseconds ringLimit_ = std::chrono::seconds(60);
  std::unique_ptr<kandro::testing::TestService> service_;
  QTemporaryDir downloads_;
  Side alice_, bob_, carol_;
};

}  // namespace kandro::calls::testing
