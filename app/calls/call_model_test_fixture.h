// The fixture of the call model's tests: a model on the manual clock with a
// recording client, counting sounds and a store of its own, connected and
// past the hold that follows a connect; with the steps the tests share.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <QByteArray>
#include <QString>

#include "app/calls/call_test_support.h"
#include "app/calls/call_view_model.h"
#include "app/state/manual_clock.h"
#include "app/store/call_history_entry.h"
#include "app/store/store_test_support.h"

namespace kandro::calls::testing {

constexpr uint32_t kStream = 4242;

struct Row {
  std::string peer;
  std::string status;
  bool outgoing;
  bool seen;
  double duration;
};

class CallModelTest : public store::testing::StoreTest {
 public:
  void SetUp() override {
    StoreTest::SetUp();
    fresh();
  }

  // A new model, client and sounds, an empty history, the clock moved on.
  void fresh() {
    vm_.reset();
    auto old = ctx().fetch<store::CallHistoryEntry>();
    ASSERT_TRUE(old.ok());
    for (const auto& e : old.value()) ctx().remove(e);
    s().saveChanges();
    client_ = std::make_shared<RecordingCallClient>();
    sounds_ = std::make_shared<CountingSounds>();
    CallViewModelDeps deps;
    deps.clock = &clock_;
    deps.storage = &s();
    deps.sounds = sounds_;
    deps.newStreamId = [] { return kStream; };
    deps.releaseFreedMemory = [this] { ++releasedFreedMemory_; };
    deps.mediaClock = [this] {
      const std::chrono::duration<double> since(store::secondsSince1970(clock_.now()));
      return std::chrono::steady_clock::time_point(
          std::chrono::duration_cast<std::chrono::steady_clock::duration>(since));
    };
    vm_ = std::make_unique<CallViewModel>(std::move(deps), client_);
    lines_.clear();
    vm_->logHandler = [this](const QString& line) { lines_.push_back(line); };
    vm_->signalling().queryPushOriginCall();
    // Past the hold that follows a connect.
    clock_.advance(10);
    client_->requests.clear();
  }

  std::vector<Row> rows() {
    auto fetched = ctx().fetch<store::CallHistoryEntry>();
    EXPECT_TRUE(fetched.ok());
    std::vector<Row> out;
    for (const auto& e : fetched.value()) {
      out.push_back(
          {e->peerKandroId(), e->statusRaw(), e->isOutgoing(), e->isSeen(), e->duration()});
    }
    return out;
  }

  void ring(const QString& id = "c1", const QString& room = "room") {
    vm_->signalling().onCallInvite(id, "alice", room, "audio");
    ASSERT_TRUE(vm_->callState().is(CallState::Case::incoming));
  }

  void placeAndAck(const QString& id = "c1", const QString& room = "room") {
    vm_->startCall("bob", room, "video");
    vm_->signalling().onInviteAck(id, "bob", room, "video");
    ASSERT_EQ(vm_->callState().info()->callID, id);
  }

  // An answered incoming call, media started at the current time.
  void answerIncoming() {
    ring();
    vm_->performAnswer();
    ASSERT_TRUE(vm_->callState().is(CallState::Case::active));
  }

  void audioFrame(uint32_t stream = 9, uint32_t timestampMs = 0) {
    vm_->media().receiveAudioFrame(stream, 1, timestampMs, QByteArray(40, 'x'),
                                   vm_->media().mediaGeneration());
  }

  int linesStartingWith(const QString& prefix) const {
    int n = 0;
    for (const QString& l : lines_) n += l.startsWith(prefix) ? 1 : 0;
    return n;
  }

  state::testing::ManualClock clock_{store::dateFromSeconds(1'000'000)};
  std::shared_ptr<RecordingCallClient> client_;
  std::shared_ptr<CountingSounds> sounds_;
  std::unique_ptr<CallViewModel> vm_;
  std::vector<QString> lines_;
  int releasedFreedMemory_ = 0;
};

}  // namespace kandro::calls::testing
