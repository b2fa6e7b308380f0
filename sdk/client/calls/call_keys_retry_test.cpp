// The own call key when its "e2e_call" message cannot be sent: the devices
// stay unsealed-to and the send is tried again 300 ms later, six tries in
// all, so a send that fails a few times still brings the key to the peer
// (media sealed by one side opens on the other), and one that always fails
// stops after the sixth try. Two key managers holding each other's records
// and two call parts; the send path hands what it sends straight to the
// peer's call part.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "internal/concurrency/task_group.h"
#include "internal/concurrency/timer_queue.h"
#include "sdk/client/calls/calls.h"
#include "sdk/client/keys/keys_groups_fixture_for_test.h"
#include "sdk/transport/testsupport/capturing_logger.h"

namespace kandro::client {
namespace {

using namespace std::chrono_literals;
using transport::testutil::CapturingLogger;

class CallKeyRetry : public keystest::KeysGroups {
 protected:
  CallKeyRetry() {
    giveRecord(*alice, "bob", publishedRecord("bob"));
    giveRecord(*bob, "alice", publishedRecord("alice"));
    atAlice =
        makeCalls("alice", alice, aliceLog,
                  [this](const std::string& target, const std::string& kind,
                         std::span<const uint8_t> body) { return aliceSends(target, kind, body); });
    atBob = makeCalls(
        "bob", bob, bobLog,
        [](const std::string&, const std::string&, std::span<const uint8_t>) { return Status(); });
  }
  ~CallKeyRetry() override {
    timers.stop();
    tasks.joinAll();
  }

  std::unique_ptr<Calls> makeCalls(
      const std::string& user, std::shared_ptr<DeviceKeyManager> km,
      std::shared_ptr<CapturingLogger> log,
      std::function<Status(const std::string&, const std::string&, std::span<const uint8_t>)>
          send) {
    return std::make_unique<Calls>(CallsEnv{hooks,
                                            log,
                                            timers,
                                            [this](std::string name, std::function<void()> work) {
                                              return tasks.spawn(std::move(name), std::move(work));
                                            },
                                            [](std::string_view, std::string_view) {},
                                            0,
                                            &clock,
                                            [km] { return km; },
                                            std::move(send),
                                            [user] { return user; },
                                            [] { return true; },
                                            {},
                                            {},
                                            {}});
  }

  // alice's send path: refuses while `refusals` last, else delivers to bob.
  Status aliceSends(const std::string& target, const std::string& kind,
                    std::span<const uint8_t> body) {
    {
      std::lock_guard lk(mu);
      tries.push_back(clock.now());
      triesChanged.notify_all();
      if (refusals > 0) {
        --refusals;
        return keystest::ErrQueueFull;
      }
    }
    frame::MessageHeader h;
    h.MessageID = "m-" + std::to_string(++delivered);
    h.SenderID = "alice";
    h.TargetID = target;
    h.Kind = kind;
    atBob->takeCallKey(h, body);
    return Status();
  }
  bool waitTries(size_t n) {
    std::unique_lock lk(mu);
    return triesChanged.wait_for(lk, 10s, [&] { return tries.size() >= n; });
  }
  size_t triesSoFar() {
    std::lock_guard lk(mu);
    return tries.size();
  }

  Hooks hooks;
  concurrency::TimerQueue timers{clock};
  concurrency::TaskGroup tasks{[](std::string_view, std::string_view) {}};
  std::shared_ptr<CapturingLogger> aliceLog = std::make_shared<CapturingLogger>();
  std::shared_ptr<CapturingLogger> bobLog = std::make_shared<CapturingLogger>();
  std::unique_ptr<Calls> atAlice, atBob;
  std::mutex mu;
  std::condition_variable triesChanged;
  int refusals = 0;                           // guarded by mu
  std::vector<concurrency::TimePoint> tries;  // guarded by mu
  std::atomic<int> delivered{0};
};

TEST_F(CallKeyRetry, AFailedSendIsTriedAgainUntilTheKeyArrives) {
  const struct {
    const char* name;
    int refusals;
    bool arrives;
  } cases[] = {
      {"the first send refused", 1, true},
      {"five refused: the sixth try", 5, true},
      {"every send refused", 6, false},
  };
  uint32_t wire = 0xA11CE;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string callID = std::string("call-") + std::to_string(c.refusals);
    ++wire;
    {
      std::lock_guard lk(mu);
      refusals = c.refusals;
      tries.clear();
    }
    // bob's call is under way; alice's key is what he waits for.
    atBob->startCallCrypto(callID, "alice", wire + 0x1000);
    const auto t0 = clock.now();
    atAlice->startCallCrypto(callID, "bob", wire);
    ASSERT_TRUE(waitTries(1));
    const std::string taken = "e2ee: call key taken call_id=" + callID + " from=alice";
    const int expected = std::min(c.refusals + 1, 6);
    for (int k = 1; k < expected; ++k) {
      EXPECT_FALSE(bobLog->has(taken));
      ASSERT_TRUE(clock.waitForSleeperUntil(t0 + k * 300ms)) << k;
      clock.advance(t0 + k * 300ms - clock.now());
      ASSERT_TRUE(waitTries(static_cast<size_t>(k) + 1)) << k;
    }
    {
      std::lock_guard lk(mu);
      ASSERT_EQ(tries.size(), static_cast<size_t>(expected));
      for (int k = 0; k < expected; ++k) EXPECT_EQ(tries[k] - t0, k * 300ms) << k;
    }
    if (c.arrives) {
      ASSERT_TRUE(bobLog->waitFor(taken));
      EXPECT_EQ(atBob->crypto().securityOf(callID), "encrypted");
      // alice's media opens at bob.
      const std::vector<uint8_t> plain(160, 7);
      auto sealed = atAlice->crypto().seal(wire, false, e2ee::kAudioFrameType, 1, 20, plain);
      ASSERT_TRUE(sealed.ok());
      ASSERT_TRUE(sealed->sealed);
      auto opened = atBob->crypto().open(
          MediaUnit{wire, false, false, e2ee::kAudioFrameType, 1, 20, sealed->bytes, {}});
      ASSERT_EQ(opened.size(), 1u);
      EXPECT_EQ(opened[0].data, plain);
      // The device counts as sealed to now: a reseal sends nothing.
      atAlice->resealCallKeys("bob");
      EXPECT_EQ(triesSoFar(), static_cast<size_t>(expected));
    } else {
      // No seventh try, and bob never got the key.
      clock.advance(2s);
      EXPECT_EQ(triesSoFar(), static_cast<size_t>(expected));
      EXPECT_FALSE(bobLog->has(taken));
      EXPECT_EQ(atBob->crypto().securityOf(callID), "pending");
    }
  }
}

}  // namespace
}  // namespace kandro::client
