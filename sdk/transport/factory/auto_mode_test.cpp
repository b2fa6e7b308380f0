#include "sdk/transport/factory/auto_mode.h"

#include <algorithm>
#include <array>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "sdk/transport/ech/ech_config.h"
#include "sdk/transport/errors.h"
#include "sdk/transport/factory/blocked_modes.h"
#include "sdk/transport/factory/create_transport.h"
#include "sdk/transport/net_errors.h"

namespace kandro::transport {
namespace {

using Order = std::vector<std::string>;

// A transport whose Connect (and, when `waits`, WaitConnected) answers what
// the test set.
class FakeTransport : public Transport, public ConnectWaiter {
 public:
  FakeTransport(Status connect, Status wait, bool* closed)
      : connect_(std::move(connect)), wait_(std::move(wait)), closed_(closed) {}
  Status Close() override {
    *closed_ = true;
    return errors::make("close result is ignored");
  }
  Status Connect() override { return connect_; }
  bool IsConnected() override { return connect_.ok(); }
  void OnFrame(FrameHandler) override {}
  void OnMediaFrame(FrameHandler) override {}
  Status SendFrame(const frame::Frame&) override { return okStatus(); }
  Status SendFrameMedia(const frame::Frame&) override { return okStatus(); }
  Status WaitConnected(const concurrency::Context& ctx) override {
    waitDeadline = ctx.deadline();
    return wait_;
  }
  concurrency::TimePoint waitDeadline{};

 private:
  Status connect_;
  Status wait_;
  bool* closed_;
};

// What each mode does when the automatic mode reaches it.
struct Behaviour {
  Error create;    // non-ok: the constructor refuses
  Status connect;  // Connect's answer
  Status wait;     // WaitConnected's answer
};

// Drives createAuto with fake probes and transports and records the calls.
struct Harness {
  explicit Harness(std::string addr) { opts.Addr = std::move(addr); }

  AutoModeHooks hooks() {
    AutoModeHooks h;
    h.ports = {{"quic", 1}, {"h3", 1}, {"ws", 2}, {"h2", 2}, {"grpc", 3}};
    h.clock = &clock;
    h.probe = [this](const concurrency::Context&, std::string_view, const Order& modes) {
      ++probeRuns;
      ProbeResult r;
      for (const auto& m : modes) r[m] = open.count(m) > 0;
      return r;
    };
    h.create = [this](const Options& o) -> Result<std::unique_ptr<Transport>> {
      attempts.push_back(o);
      const Behaviour b = behaviour[o.Mode];
      if (!b.create.ok()) return b.create;
      return std::unique_ptr<Transport>(
          std::make_unique<FakeTransport>(b.connect, b.wait, &closed[o.Mode]));
    };
    h.networkBlocks = [this](ECHConfig*, const concurrency::Context&, std::string_view addr,
                             std::string_view mode, bool) {
      echChecks.push_back(std::string(mode) + "@" + std::string(addr));
      return false;
    };
    return h;
  }

  Order attemptedModes() const {
    Order out;
    for (const auto& a : attempts) out.push_back(a.Mode);
    return out;
  }

  Options opts;
  concurrency::ManualClock clock;
  std::set<std::string> open;
  std::map<std::string, Behaviour> behaviour;
  std::vector<Options> attempts;
  std::map<std::string, bool> closed;
  std::vector<std::string> echChecks;
  int probeRuns = 0;
};

const Error kRefused = errors::make("dial tcp: connection refused");

TEST(AutoMode, OrdersReachableModesFirstAndBlockedModesLast) {
  struct Case {
    const char* name;
    std::set<std::string> open;
    std::vector<std::string> blocked;
    Order want;
  };
  const std::array cases{
      Case{"nothing answers", {}, {}, {"quic", "grpc", "ws", "h3", "h2"}},
      Case{"only port 8443 answers", {"ws", "h2"}, {}, {"ws", "h2", "quic", "grpc", "h3"}},
      Case{
          "all answer", {"quic", "h3", "ws", "h2", "grpc"}, {}, {"quic", "grpc", "ws", "h3", "h2"}},
      Case{"blocked quic goes last",
           {"quic", "h3", "ws", "h2", "grpc"},
           {"quic"},
           {"grpc", "ws", "h3", "h2", "quic"}},
      Case{"blocked beats reachable", {"ws", "h2"}, {"ws"}, {"h2", "quic", "grpc", "h3", "ws"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h(std::string("auto.order.test:") + c.name);
    h.open = c.open;
    for (const auto& m : c.blocked) MarkBlocked(h.opts.Addr, m, h.clock);
    for (const auto& m : autoModes()) h.behaviour[m].connect = kRefused;
    auto t = createAuto(h.opts, h.hooks());
    ASSERT_FALSE(t.ok());
    EXPECT_EQ(h.attemptedModes(), c.want);
    EXPECT_EQ(h.echChecks.size(), 5u);
  }
}

TEST(AutoMode, ReturnsTheFirstTransportThatConnects) {
  Harness h("auto.success.test:7");
  h.opts.Token = "tok";
  h.opts.Insecure = true;
  h.opts.Timeout = std::chrono::seconds(3);
  h.opts.Mode = "auto";
  h.behaviour["quic"].connect = kRefused;
  h.behaviour["grpc"].create = errors::make("token required");
  h.behaviour["ws"].wait = errors::make("context deadline exceeded");
  // h3 and h2 connect; h3 comes first.
  auto t = createAuto(h.opts, h.hooks());
  ASSERT_TRUE(t.ok()) << t.error().message();
  EXPECT_EQ(h.attemptedModes(), (Order{"quic", "grpc", "ws", "h3"}));
  EXPECT_TRUE(h.closed["quic"]);
  EXPECT_TRUE(h.closed["ws"]);  // connected but never ready: closed too
  EXPECT_FALSE(h.closed["h3"]);
  // No ECH check after the refused constructor; the check gets the address
  // as configured.
  EXPECT_EQ(h.echChecks, (Order{"quic@auto.success.test:7", "ws@auto.success.test:7"}));

  const auto& a = h.attempts.back();
  EXPECT_EQ(a.Addr, "auto.success.test:1");
  EXPECT_EQ(a.Token, "tok");
  EXPECT_TRUE(a.Insecure);
  EXPECT_EQ(a.Timeout, std::chrono::seconds(3));
  auto* fake = dynamic_cast<FakeTransport*>(t.value().get());
  ASSERT_NE(fake, nullptr);
  // The connect wait is the option Timeout.
  const auto left = fake->waitDeadline - std::chrono::steady_clock::now();
  EXPECT_GT(left, std::chrono::seconds(0));
  EXPECT_LE(left, std::chrono::seconds(3));
}

TEST(AutoMode, SummaryNamesEveryAttemptInOrder) {
  Harness h("127.0.0.1:5");
  h.open = {"ws", "h2"};
  h.behaviour["ws"].connect = kRefused;
  h.behaviour["h2"].connect = okStatus();
  h.behaviour["h2"].wait = errors::wrap(errors::ErrDeadlineExceeded, "wait");
  h.behaviour["quic"].create = errors::make("token required for quic transport");
  h.behaviour["grpc"].connect = errors::make("tls: bad certificate");
  h.behaviour["h3"].connect = errors::make("i/o timeout");
  auto t = createAuto(h.opts, h.hooks());
  ASSERT_FALSE(t.ok());
  EXPECT_EQ(t.error().message(),
            "auto transport: all modes failed: "
            "ws(127.0.0.1:2): dial tcp: connection refused "
            "[connection refused (port closed/not listening), 0s]; "
            "h2(127.0.0.1:2): wait: context deadline exceeded [timeout, 0s]; "
            "quic(127.0.0.1:1): create failed: token required for quic transport [error]; "
            "grpc(127.0.0.1:3): tls: bad certificate [TLS/certificate error, 0s]; "
            "h3(127.0.0.1:1): i/o timeout "
            "[timeout (UDP/QUIC likely blocked by network — DPI/firewall blocking UDP:443), 0s]");
  EXPECT_FALSE(errors::is(t.error(), ErrECHCertificate));
}

// After a certificate failure under ECH the summary carries
// ErrECHCertificate in front, on a line of its own.
TEST(AutoMode, CertificateFailureUnderECHLeadsTheError) {
  Harness h("auto.cert.test:1");
  const std::vector<uint8_t> list{1, 2, 3};
  h.opts.ECH = std::make_shared<ECHConfig>(list);
  (void)h.opts.ECH->after(
      Error(std::make_shared<CertificateError>(CertificateError::Kind::UnknownAuthority, "x")),
      true);
  ASSERT_TRUE(h.opts.ECH->CertFailed());
  for (const auto& m : autoModes()) h.behaviour[m].connect = kRefused;
  auto t = createAuto(h.opts, h.hooks());
  ASSERT_FALSE(t.ok());
  EXPECT_TRUE(errors::is(t.error(), ErrECHCertificate));
  const std::string text = t.error().message();
  EXPECT_EQ(
      text.rfind(ErrECHCertificate.message() + "\nauto transport: all modes failed: quic(", 0), 0u)
      << text;
}

// A network that drops ECH: every dial fails while ECH is on. NetworkBlocks
// (faked: it answers true once and suspends ECH) makes the automatic mode
// start over from the probes, and the second pass connects without ECH.
TEST(AutoMode, StartsOverOnceWithoutECHWhenTheNetworkBlocksIt) {
  struct Case {
    const char* name;
    bool plainWorks;  // dials without ECH succeed
  };
  const std::array cases{Case{"plain dial works", true}, Case{"nothing works", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h(std::string("auto.ech.test:") + c.name);
    const std::vector<uint8_t> list{1, 2, 3};
    h.opts.ECH = std::make_shared<ECHConfig>(list);
    auto hooks = h.hooks();
    const auto fakeCreate = hooks.create;
    hooks.create = [&](const Options& o) -> Result<std::unique_ptr<Transport>> {
      const bool echOn = !ECHConfig::Suspended(o.ECH.get());
      h.behaviour[o.Mode].connect =
          echOn || !c.plainWorks ? Status(errors::make("tls: handshake failure")) : okStatus();
      return fakeCreate(o);
    };
    int checks = 0;
    hooks.networkBlocks = [&](ECHConfig* cfg, const concurrency::Context&, std::string_view,
                              std::string_view, bool) {
      ++checks;
      if (ECHConfig::Suspended(cfg)) return false;
      ECHConfig::Suspend(cfg);
      return true;
    };
    auto t = createAuto(h.opts, hooks);
    EXPECT_EQ(h.probeRuns, 2);
    EXPECT_EQ(checks, 1);  // the second pass does not ask again
    EXPECT_TRUE(ECHConfig::Suspended(h.opts.ECH.get()));
    if (c.plainWorks) {
      ASSERT_TRUE(t.ok());
      EXPECT_EQ(h.attemptedModes(), (Order{"quic", "quic"}));
    } else {
      ASSERT_FALSE(t.ok());
      EXPECT_EQ(h.attempts.size(), 6u);
      // Only the second pass is summarised: five entries, quic first.
      const std::string text = t.error().message();
      EXPECT_EQ(text.rfind("auto transport: all modes failed: quic(", 0), 0u) << text;
      EXPECT_EQ(std::count(text.begin(), text.end(), ';'), 4) << text;
    }
  }
}

TEST(AutoMode, EmptyModeIsTheAutomaticMode) {
  // Nothing listens on the default ports of 127.0.0.1 on a test machine, so
  // both runs fail with the automatic mode's summary.
  for (const char* mode : {"", "auto"}) {
    SCOPED_TRACE(mode);
    Options o;
    o.Mode = mode;
    o.Addr = "127.0.0.1:1";
    o.Token = "tok";
    o.Timeout = std::chrono::seconds(2);
    auto t = CreateTransport(o);
    ASSERT_FALSE(t.ok());
    EXPECT_EQ(t.error().message().rfind("auto transport: all modes failed: ", 0), 0u)
        << t.error().message();
  }
}

}  // namespace
}  // namespace kandro::transport
