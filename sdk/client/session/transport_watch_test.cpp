// The transport watcher on a manual clock with a transport whose connected
// state the test sets, and probes that answer what the test says; plus the
// client's ECH operations and when a client runs a watcher at all.
#include "sdk/client/session/transport_watch.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include <boost/asio/error.hpp>

#include "sdk/client/client.h"
#include "sdk/transport/errors.h"
#include "sdk/transport/factory/blocked_modes.h"
#include "sdk/transport/net_errors.h"

namespace kandro::client {
namespace {

using std::chrono::seconds;

Error readTimeout() {
  return transport::netError("read", "tcp", "127.0.0.1:8443", boost::asio::error::timed_out);
}
Error badCertificate() {
  return Error(std::make_shared<transport::CertificateError>(
      transport::CertificateError::Kind::UnknownAuthority, ""));
}

class FakeTransport final : public transport::Transport, public transport::Kicker {
 public:
  Status Close() override {
    closes++;
    connected = false;
    return okStatus();
  }
  Status Connect() override { return okStatus(); }
  bool IsConnected() override { return connected.load(); }
  void OnFrame(transport::FrameHandler) override {}
  void OnMediaFrame(transport::FrameHandler) override {}
  Status SendFrame(const frame::Frame&) override { return okStatus(); }
  Status SendFrameMedia(const frame::Frame&) override { return okStatus(); }
  void Kick() override { kicks++; }

  std::atomic<bool> connected{true};
  std::atomic<int> closes{0};
  std::atomic<int> kicks{0};
};

// One watcher on its own thread; `tick` moves the clock to the next tick and
// returns once the watcher has handled it.
class WatchRig {
 public:
  WatchRig() {
    std::tie(ctx, cancel) = concurrency::Context::withCancel(concurrency::Context::background());
    ech = std::make_shared<transport::ECHConfig>(std::vector<uint8_t>{1, 2, 3});
  }
  ~WatchRig() {
    cancel();
    if (thread.joinable()) thread.join();
  }

  void start(std::string mode = "ws") {
    TransportWatch::Env env;
    env.clock = &clock;
    env.ctx = ctx;
    env.transport = &t;
    env.mode = std::move(mode);
    env.ech = ech;
    env.addr = addr;
    env.logger = std::make_shared<logger::SilentLogger>();
    env.probes.echBlocks = [this](transport::ECHConfig* cfg, const concurrency::Context&,
                                  std::string_view, std::string_view, bool) {
      echProbes++;
      if (!echAnswer) return false;
      cfg->Suspend();
      return true;
    };
    env.probes.probeModes = [this](const concurrency::Context&, std::string_view) {
      modeProbes++;
      return modeAnswer;
    };
    env.probes.markBlocked = [this](std::string_view addr, std::string_view mode) {
      std::lock_guard lk(mu);
      marks.push_back(std::string(addr) + " " + std::string(mode));
    };
    env.giveUp = [this](const Error& why) {
      (void)t.Close();
      std::lock_guard lk(mu);
      givenUp.push_back(why);
    };
    env.echBlocked = [this] { echBlockedCalls++; };
    begin = clock.now();
    thread = std::thread([this, env = std::move(env), done = std::move(finished)]() mutable {
      TransportWatch(std::move(env)).run();
      done.set_value();
    });
  }

  // Moves to the next tick; true once the watcher waits for the one after,
  // false when it ended instead.
  bool tick() {
    ++ticks;
    EXPECT_TRUE(clock.waitForSleeperUntil(begin + kWatchPeriod * ticks));
    clock.advance(kWatchPeriod);
    // Either the watcher sleeps until the following tick or it has ended.
    for (int i = 0; i < 200; ++i) {
      if (ended.wait_for(std::chrono::milliseconds(0)) == std::future_status::ready) return false;
      if (clock.waitForSleeperUntil(begin + kWatchPeriod * (ticks + 1),
                                    std::chrono::milliseconds(100))) {
        return true;
      }
    }
    ADD_FAILURE() << "the watcher neither ticked on nor ended";
    return false;
  }

  concurrency::ManualClock clock;
  concurrency::Context ctx;
  concurrency::CancelFunc cancel;
  FakeTransport t;
  std::shared_ptr<transport::ECHConfig> ech;
  std::string addr = "example.test:8443";
  std::atomic<int> echProbes{0}, modeProbes{0}, echBlockedCalls{0};
  bool echAnswer = false;
  transport::ProbeResult modeAnswer;
  std::mutex mu;
  std::vector<std::string> marks;
  std::vector<Error> givenUp;

 private:
  std::promise<void> finished;
  std::shared_future<void> ended = finished.get_future().share();
  std::thread thread;
  concurrency::TimePoint begin;
  int ticks = 0;
};

TEST(TransportWatch, ShortOutageTriggersNoProbe) {
  WatchRig rig;
  rig.modeAnswer = {{"quic", true}, {"ws", false}};
  rig.start();
  ASSERT_TRUE(rig.tick());  // 10 s: connected
  rig.t.connected = false;
  ASSERT_TRUE(rig.tick());  // 20 s: down noticed
  ASSERT_TRUE(rig.tick());  // 30 s
  ASSERT_TRUE(rig.tick());  // 40 s: down 20 s
  rig.t.connected = true;
  ASSERT_TRUE(rig.tick());  // 50 s: back; the outage is forgotten
  rig.t.connected = false;
  ASSERT_TRUE(rig.tick());  // 60 s: a new outage starts
  ASSERT_TRUE(rig.tick());  // 70 s
  ASSERT_TRUE(rig.tick());  // 80 s: down 20 s
  EXPECT_EQ(rig.echProbes, 0);
  EXPECT_EQ(rig.modeProbes, 0);
  EXPECT_EQ(rig.t.closes, 0);
}

TEST(TransportWatch, ModeProbeAfterThirtySecondsDown) {
  struct Case {
    const char* name;
    transport::ProbeResult open;
    bool givesUp;
  };
  const std::array<Case, 3> cases{{
      {"another mode open: ws marked blocked", {{"quic", true}, {"ws", false}}, true},
      {"only its own mode open", {{"quic", false}, {"ws", true}}, false},
      {"nothing open", {{"grpc", false}, {"quic", false}, {"ws", false}}, false},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WatchRig rig;
    rig.modeAnswer = c.open;
    rig.t.connected = false;
    rig.start("ws");
    ASSERT_TRUE(rig.tick());  // 10 s: down noticed
    ASSERT_TRUE(rig.tick());  // 20 s
    ASSERT_TRUE(rig.tick());  // 30 s: down 20 s, too early
    EXPECT_EQ(rig.modeProbes, 0);
    // 40 s: down 30 s. ECH has no failures, so only the mode probe runs.
    EXPECT_EQ(rig.tick(), !c.givesUp);
    EXPECT_EQ(rig.modeProbes, 1);
    EXPECT_EQ(rig.echProbes, 0);
    {
      std::lock_guard lk(rig.mu);
      EXPECT_EQ(rig.marks, c.givesUp ? std::vector<std::string>{"example.test:8443 ws"}
                                     : std::vector<std::string>{});
      ASSERT_EQ(rig.givenUp.size(), c.givesUp ? 1u : 0u);
      if (c.givesUp) {
        EXPECT_TRUE(errors::is(rig.givenUp[0], ErrTransportBlocked));
        EXPECT_EQ(rig.givenUp[0].message(),
                  "the chosen transport is blocked while another is open");
      }
    }
    EXPECT_EQ(rig.t.closes, c.givesUp ? 1 : 0);
    if (c.givesUp) continue;
    // The down timer restarted at the probe: the next one is 30 s later.
    ASSERT_TRUE(rig.tick());  // 50 s
    ASSERT_TRUE(rig.tick());  // 60 s
    EXPECT_EQ(rig.modeProbes, 1);
    ASSERT_TRUE(rig.tick());  // 70 s
    EXPECT_EQ(rig.modeProbes, 2);
  }
}

// A server that comes back while the chosen transport waits out its backoff
// answers on the chosen mode's port as well as on the others: the chosen
// mode is not blocked, so it redials at once instead of giving way; only
// when it is still down at the next probe does another mode take over.
TEST(TransportWatch, AChosenModeThatAnswersRedialsBeforeGivingWay) {
  WatchRig rig;
  rig.modeAnswer = {{"grpc", true}, {"quic", true}, {"ws", true}};
  rig.t.connected = false;
  rig.start("quic");
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(rig.tick());  // 10 to 30 s
  ASSERT_TRUE(rig.tick());                              // 40 s: down 30 s
  EXPECT_EQ(rig.modeProbes, 1);
  EXPECT_EQ(rig.t.kicks, 1);
  EXPECT_EQ(rig.t.closes, 0);
  {
    std::lock_guard lk(rig.mu);
    EXPECT_TRUE(rig.marks.empty());
    EXPECT_TRUE(rig.givenUp.empty());
  }
  // Still down 30 s later, although its port answers: now it gives way.
  ASSERT_TRUE(rig.tick());   // 50 s
  ASSERT_TRUE(rig.tick());   // 60 s
  EXPECT_FALSE(rig.tick());  // 70 s
  EXPECT_EQ(rig.modeProbes, 2);
  EXPECT_EQ(rig.t.kicks, 1);
  EXPECT_EQ(rig.t.closes, 1);
  std::lock_guard lk(rig.mu);
  EXPECT_EQ(rig.marks, std::vector<std::string>{"example.test:8443 quic"});
}

// Back in between: the next outage starts afresh and redials first again.
TEST(TransportWatch, ARedialThatWorkedStartsTheNextOutageAfresh) {
  WatchRig rig;
  rig.modeAnswer = {{"grpc", true}, {"quic", true}};
  rig.t.connected = false;
  rig.start("quic");
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(rig.tick());  // 40 s: down 30 s, kicked
  EXPECT_EQ(rig.t.kicks, 1);
  rig.t.connected = true;
  ASSERT_TRUE(rig.tick());  // 50 s: back
  rig.t.connected = false;
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(rig.tick());  // 90 s: down 30 s again
  EXPECT_EQ(rig.t.kicks, 2);
  EXPECT_EQ(rig.t.closes, 0);
}

// A session that fell back to another mode earlier and whose server answers
// on the preferred mode again: once down 30 s it is given up for a new
// automatic choice, which starts with the preferred mode; nothing is marked
// blocked. While the preferred mode is still marked blocked, or the chosen
// mode is the preferred one, the transport only redials.
TEST(TransportWatch, ADownFallbackGivesWayToThePreferredMode) {
  struct Case {
    const char* name;
    const char* mode;
    transport::ProbeResult open;
    bool quicMarked;
    bool givesWay;
  };
  const std::array<Case, 5> cases{{
      {"grpc, quic open again",
       "grpc",
       {{"grpc", true}, {"quic", true}, {"ws", true}},
       false,
       true},
      {"ws, grpc open again", "ws", {{"grpc", true}, {"quic", false}, {"ws", true}}, false, true},
      {"grpc, quic still marked", "grpc", {{"grpc", true}, {"quic", true}}, true, false},
      {"quic itself", "quic", {{"grpc", true}, {"quic", true}}, false, false},
      {"h3, only h2 open besides", "h3", {{"h2", true}, {"h3", true}}, false, false},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WatchRig rig;
    rig.addr = std::string("fallback-") + c.mode + (c.quicMarked ? "-marked" : "") + ".test:8443";
    if (c.quicMarked) transport::MarkBlocked(rig.addr, "quic");
    rig.modeAnswer = c.open;
    rig.t.connected = false;
    rig.start(c.mode);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(rig.tick());  // 10 to 30 s
    EXPECT_EQ(rig.tick(), !c.givesWay);                   // 40 s: down 30 s
    EXPECT_EQ(rig.modeProbes, 1);
    EXPECT_EQ(rig.t.kicks, c.givesWay ? 0 : 1);
    EXPECT_EQ(rig.t.closes, c.givesWay ? 1 : 0);
    std::lock_guard lk(rig.mu);
    EXPECT_TRUE(rig.marks.empty());
    ASSERT_EQ(rig.givenUp.size(), c.givesWay ? 1u : 0u);
    if (c.givesWay) {
      EXPECT_TRUE(errors::is(rig.givenUp[0], ErrPreferredTransportOpen));
      EXPECT_EQ(rig.givenUp[0].message(), "a preferred transport is open again");
    }
  }
}

TEST(TransportWatch, NetworkBlockingECHSuspendsItAndKicks) {
  WatchRig rig;
  rig.ech->NoteFailure(readTimeout());
  ASSERT_EQ(rig.ech->Failing(), 1);
  rig.echAnswer = true;
  rig.modeAnswer = {{"ws", false}};
  rig.t.connected = false;
  rig.start();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(rig.tick());  // 10 to 30 s
  ASSERT_TRUE(rig.tick());                              // 40 s: down 30 s
  EXPECT_EQ(rig.echProbes, 1);
  EXPECT_TRUE(rig.ech->Suspended());
  EXPECT_EQ(rig.t.kicks, 1);
  EXPECT_EQ(rig.echBlockedCalls, 1);
  EXPECT_EQ(rig.modeProbes, 0);
  // 30 s later ECH is suspended: the mode probe runs instead.
  ASSERT_TRUE(rig.tick());
  ASSERT_TRUE(rig.tick());
  EXPECT_EQ(rig.modeProbes, 0);
  ASSERT_TRUE(rig.tick());  // 70 s
  EXPECT_EQ(rig.echProbes, 1);
  EXPECT_EQ(rig.modeProbes, 1);
  EXPECT_EQ(rig.echBlockedCalls, 1);
  EXPECT_EQ(rig.t.closes, 0);
}

TEST(TransportWatch, CertificateFailureUnderECHGivesUpAtTheNextTick) {
  WatchRig rig;
  rig.start();
  ASSERT_TRUE(rig.tick());
  rig.ech->NoteFailure(badCertificate());
  ASSERT_TRUE(rig.ech->CertFailed());
  EXPECT_FALSE(rig.tick());
  EXPECT_EQ(rig.t.closes, 1);
  std::lock_guard lk(rig.mu);
  ASSERT_EQ(rig.givenUp.size(), 1u);
  EXPECT_EQ(rig.givenUp[0].message(),
            "ech_certificate: the server's certificate could not be confirmed while hiding its "
            "name");
}

TEST(TransportWatch, EndsWithItsContext) {
  WatchRig rig;
  rig.start();
  ASSERT_TRUE(rig.tick());
  rig.cancel();  // the destructor's join would hang if the watcher kept going
}

// --- the client's side ---

struct ClientRig {
  explicit ClientRig(std::string mode) {
    auto c = newClientWith(
        {WithToken("tok"), WithServerAddr("example.test:8443"), WithTransportType(mode),
         WithLogger(std::make_shared<logger::SilentLogger>()),
         [this](Options& o) { o.clock = &clock; }},
        [this](const transport::Options& to) -> Result<std::unique_ptr<transport::Transport>> {
          ech = to.ECH;
          auto t = std::make_unique<FakeTransport>();
          fake = t.get();
          return std::unique_ptr<transport::Transport>(std::move(t));
        });
    EXPECT_TRUE(c.ok());
    client = *c;
    client->hooks().onDisconnect.set(
        [this](const Error& e) { disconnected.set_value(e.message()); });
  }
  ~ClientRig() { (void)client->Close(); }

  concurrency::ManualClock clock;
  std::shared_ptr<transport::ECHConfig> ech;
  FakeTransport* fake = nullptr;
  std::shared_ptr<Client> client;
  std::promise<std::string> disconnected;
};

TEST(TransportWatchClient, OnlyTheAutomaticModeRunsAWatcher) {
  struct Case {
    const char* mode;
    bool watched;
  };
  const std::array<Case, 3> cases{{{"auto", true}, {"", true}, {"quic", false}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ClientRig rig(c.mode);
    rig.ech->NoteFailure(badCertificate());
    auto start = rig.clock.now();
    if (!c.watched) {
      // No watcher sleeps on the clock for its first tick.
      EXPECT_FALSE(
          rig.clock.waitForSleeperUntil(start + kWatchPeriod, std::chrono::milliseconds(200)));
      EXPECT_EQ(rig.fake->closes, 0);
      continue;
    }
    ASSERT_TRUE(rig.clock.waitForSleeperUntil(start + kWatchPeriod));
    rig.clock.advance(kWatchPeriod);
    auto got = rig.disconnected.get_future();
    ASSERT_EQ(got.wait_for(seconds(10)), std::future_status::ready);
    EXPECT_EQ(got.get(),
              "ech_certificate: the server's certificate could not be confirmed while hiding its "
              "name");
    EXPECT_GE(rig.fake->closes, 1);
  }
}

TEST(TransportWatchClient, ECHOperations) {
  ClientRig rig("quic");
  EXPECT_EQ(rig.client->session().ExportECHConfig(), std::vector<uint8_t>{});
  rig.ech->Replace(std::vector<uint8_t>{7, 8});
  EXPECT_EQ(rig.client->session().ExportECHConfig(), (std::vector<uint8_t>{7, 8}));
  EXPECT_FALSE(rig.client->session().ECHSuspended());
  rig.ech->Suspend();
  EXPECT_TRUE(rig.client->session().ECHSuspended());

  // The network-back hint kicks only a transport that is down.
  rig.client->session().NetworkAvailable();
  EXPECT_EQ(rig.fake->kicks, 0);
  rig.fake->connected = false;
  rig.client->session().NetworkAvailable();
  EXPECT_EQ(rig.fake->kicks, 1);
}

}  // namespace
}  // namespace kandro::client
