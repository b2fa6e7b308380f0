// The shared part of every transport: the once-only Connect frame, the
// routing of frames to the installed handlers, and the reconnect loop of the
// stream transports (its report of a lost connection and its backoff).
#include "sdk/transport/transport_base.h"

#include <gtest/gtest.h>

#include <array>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "pkg/frame/frame_types.h"

namespace kandro::transport {
namespace {

const Error kClosed = errors::sentinel("test transport closed");
const Error kAgain = errors::sentinel("test transport: already connected");

// A transport whose first connect fails `failures` times before it succeeds.
class FakeTransport final : public TransportBase {
 public:
  explicit FakeTransport(int failures) : failures_(failures) {}

  Status Connect() override {
    return connectOnce(kClosed, kAgain, [this]() -> Status {
      ++dials;
      if (failures_-- > 0) return errors::make("dial failed");
      setConnected(true);
      return okStatus();
    });
  }
  Status Close() override {
    cancel_();
    return okStatus();
  }
  Status SendFrame(const frame::Frame&) override { return okStatus(); }
  Status SendFrameMedia(const frame::Frame&) override { return okStatus(); }

  FrameHandlers& handlers() { return handlers_; }
  using TransportBase::runReconnectLoop;
  std::function<void()> reconnectHandlerForTest() { return reconnectHandler(); }
  int dials = 0;

 private:
  int failures_;
};

TEST(TransportBase, ConnectDialsUntilItSucceedsAndThenNeverAgain) {
  FakeTransport t(2);
  EXPECT_FALSE(t.IsConnected());
  EXPECT_EQ(t.Connect().message(), "dial failed");
  EXPECT_EQ(t.Connect().message(), "dial failed");
  EXPECT_TRUE(t.Connect().ok());
  EXPECT_TRUE(t.IsConnected());
  EXPECT_TRUE(errors::is(t.Connect(), kAgain));
  EXPECT_EQ(t.dials, 3);

  // Closing ends the connected state and every later Connect, without a dial.
  EXPECT_TRUE(t.Close().ok());
  EXPECT_FALSE(t.IsConnected());
  EXPECT_TRUE(errors::is(t.Connect(), kClosed));
  EXPECT_EQ(t.dials, 3);
}

TEST(TransportBase, ClosedBeforeConnectNeverDials) {
  FakeTransport t(0);
  EXPECT_TRUE(t.Close().ok());
  EXPECT_TRUE(errors::is(t.Connect(), kClosed));
  EXPECT_EQ(t.dials, 0);
}

TEST(TransportBase, FramesReachTheHandlerOfTheirKind) {
  FakeTransport t(0);
  std::string seen;
  t.OnFrame([&](frame::FramePtr f) { seen += "frame:" + std::to_string(f->Type) + " "; });
  t.OnMediaFrame([&](frame::FramePtr f) { seen += "media:" + std::to_string(f->Type) + " "; });
  for (frame::FrameType type : std::array<frame::FrameType, 4>{
           frame::FrameRoute, frame::FrameAudio, frame::FrameVideo, frame::FrameData}) {
    frame::FramePtr f = frame::GetFrame();
    f->Type = type;
    if (FrameHandler h = t.handlers().forType(type)) h(std::move(f));
  }
  EXPECT_EQ(seen, "frame:11 media:74 media:75 frame:" + std::to_string(frame::FrameData) + " ");

  // A handler installed later replaces the earlier one.
  int replaced = 0;
  t.OnFrame([&](frame::FramePtr) { ++replaced; });
  t.handlers().frames()(frame::GetFrame());
  EXPECT_EQ(replaced, 1);
}

// What the reconnect loop did, in order, with the manual clock's time.
class LoopJournal {
 public:
  explicit LoopJournal(concurrency::ManualClock& clock) : clock_(clock), start_(clock.now()) {}
  void add(const std::string& what) {
    std::lock_guard lk(mu_);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now() - start_).count();
    events_.push_back(what + "@" + std::to_string(ms));
    cv_.notify_all();
  }
  // Waits (in real time) until `n` events are in.
  bool waitFor(size_t n) {
    std::unique_lock lk(mu_);
    return cv_.wait_for(lk, std::chrono::seconds(10), [&] { return events_.size() >= n; });
  }
  std::vector<std::string> events() {
    std::lock_guard lk(mu_);
    return events_;
  }

 private:
  concurrency::ManualClock& clock_;
  concurrency::TimePoint start_;
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::string> events_;
};

TEST(TransportBase, ALostConnectionIsReportedAtOnceAndRedialledWithDoublingBackoff) {
  using std::chrono::seconds;
  concurrency::ManualClock clock;
  FakeTransport t(0);
  LoopJournal journal(clock);
  concurrency::BoundedQueue<bool> lost(1);
  ReconnectKick kick(clock);
  std::chrono::nanoseconds backoff = seconds(1);
  int failures = 3;  // the service is away for the first three dials
  t.OnConnectionLost([&] { journal.add("lost"); });
  t.OnReconnect([&] { journal.add("reconnected"); });
  RedialSteps steps{.name = "fake",
                    .lost = lost,
                    .kick = kick,
                    .clock = clock,
                    .backoff = backoff,
                    .minBackoff = [] { return seconds(1); },
                    .maxBackoff = seconds(30),
                    .dial = [&]() -> Status {
                      if (failures-- > 0) {
                        journal.add("dial failed");
                        return errors::make("dial failed");
                      }
                      journal.add("dial");
                      return okStatus();
                    },
                    .dropClosed = [] {},
                    .resume =
                        [&] {
                          if (auto h = t.reconnectHandlerForTest()) h();
                        }};
  std::thread loop([&] { t.runReconnectLoop(steps); });

  ASSERT_TRUE(lost.tryPush(true));
  // Each wait is let pass once the loop sleeps in it after its last step.
  size_t events = 1;
  for (auto wait : {seconds(1), seconds(2), seconds(4), seconds(8)}) {
    ASSERT_TRUE(journal.waitFor(events));
    ASSERT_TRUE(clock.waitForSleepers(1));
    clock.advance(wait);
    ++events;
  }
  ASSERT_TRUE(journal.waitFor(6)) << ::testing::PrintToString(journal.events());
  (void)t.Close();
  loop.join();
  // Back at the minimum after the success: a second outage starts at 1 s.
  EXPECT_EQ(backoff, seconds(1));
  EXPECT_EQ(journal.events(),
            (std::vector<std::string>{"lost@0", "dial failed@1000", "dial failed@3000",
                                      "dial failed@7000", "dial@15000", "reconnected@15000"}));
}

}  // namespace
}  // namespace kandro::transport
