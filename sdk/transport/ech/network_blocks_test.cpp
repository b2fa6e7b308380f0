#include <array>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/asio/error.hpp>

#include "internal/concurrency/clock.h"
#include "sdk/transport/ech/ech_classifiers.h"
#include "sdk/transport/ech/ech_config.h"
#include "sdk/transport/ech/handshake_check.h"
#include "sdk/transport/ech/test_tls_server.h"
#include "sdk/transport/net_errors.h"

namespace kandro::transport {
namespace {

using concurrency::Context;
using testing::TestTlsServer;

const std::vector<uint8_t> kList{0x00, 0x04, 0xfe, 0x0d, 0x00, 0x01};

// A configuration whose handshakes under ECH have failed `failures` times.
std::unique_ptr<ECHConfig> failingConfig(int failures) {
  auto cfg = std::make_unique<ECHConfig>(kList);
  for (int i = 0; i < failures; ++i) {
    cfg->NoteFailure(netError("read", "tcp", "127.0.0.1:8443", boost::asio::error::timed_out));
  }
  return cfg;
}

// Installs a fake QUIC check for one test and removes it afterwards.
class FakeQuic {
 public:
  explicit FakeQuic(Status answer) {
    setQuicHandshakeCheck(
        [this, answer](const Context&, const std::string& target, const TlsSettings& s) {
          targets.push_back(target);
          settings.push_back(s);
          return answer;
        });
  }
  ~FakeQuic() { setQuicHandshakeCheck(nullptr); }

  std::vector<std::string> targets;
  std::vector<TlsSettings> settings;
};

TEST(NetworkBlocks, PlainTlsHandshakeAgainstLoopbackServer) {
  TestTlsServer server;
  const std::string closed = "127.0.0.1:" + std::to_string(testing::closedPort());
  struct Case {
    const char* name;
    int failures;
    bool suspended;
    std::string addr;
    bool insecure;
    bool want;
    bool reachesServer;
  };
  // "http2" has no default port, so the address is dialled as given.
  const std::array cases{
      Case{"no failures: no check", 0, false, server.addr(), true, false, false},
      Case{"suspended: no check", 2, true, server.addr(), true, false, false},
      Case{"closed port", 2, false, closed, true, false, false},
      Case{"address without port", 2, false, "127.0.0.1", true, false, false},
      Case{"self-signed certificate is verified", 2, false, server.addr(), false, false, true},
      Case{"handshake works", 2, false, server.addr(), true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    int acceptedBefore = server.accepted();
    auto cfg = failingConfig(c.failures);
    if (c.suspended) cfg->Suspend();
    bool blocks = cfg->NetworkBlocks(Context::background(), c.addr, "http2", c.insecure);
    EXPECT_EQ(blocks, c.want);
    if (c.reachesServer) {
      EXPECT_TRUE(server.waitAccepted(acceptedBefore + 1));
    } else {
      EXPECT_EQ(server.accepted(), acceptedBefore);
    }
    if (c.want) {
      EXPECT_TRUE(cfg->Suspended());
      EXPECT_EQ(cfg->Failing(), 0);
      EXPECT_EQ(cfg->active(), nullptr);
    } else {
      EXPECT_EQ(cfg->Suspended(), c.suspended);
      EXPECT_EQ(cfg->Failing(), c.suspended ? 0 : c.failures);
    }
  }
  ASSERT_TRUE(server.waitHandshakes(1));
  EXPECT_EQ(server.lastAlpn(), (std::vector<std::string>{"h2", "http/1.1"}));
  EXPECT_EQ(server.lastServerName(), "") << "an IP literal is not sent as server name";
}

TEST(HandshakeCheck, ReportsTransportErrorTypes) {
  TestTlsServer server;
  TestTlsServer silent(TestTlsServer::Mode::Silent);
  const std::string closed = "127.0.0.1:" + std::to_string(testing::closedPort());
  auto [canceled, cancel] = Context::withCancel(Context::background());
  cancel();

  TlsSettings verify;
  verify.ServerName = "127.0.0.1";
  TlsSettings insecure = verify;
  insecure.InsecureSkipVerify = true;

  Status ok = tlsHandshakeCheck(Context::background(), server.addr(), insecure);
  EXPECT_TRUE(ok.ok()) << ok.message();

  Status refused = tlsHandshakeCheck(Context::background(), closed, insecure);
  const auto* op = errors::as<NetOpError>(refused);
  ASSERT_NE(op, nullptr) << refused.message();
  EXPECT_EQ(op->op, "dial");
  EXPECT_FALSE(isHandshakeFailure(refused));

  Status untrusted = tlsHandshakeCheck(Context::background(), server.addr(), verify);
  EXPECT_TRUE(isCertificateError(untrusted)) << untrusted.message();

  Status cut = tlsHandshakeCheck(canceled, silent.addr(), insecure);
  EXPECT_TRUE(errors::is(cut, errors::ErrCanceled)) << cut.message();
}

TEST(NetworkBlocks, SendsHostNameAsServerName) {
  TestTlsServer server;
  auto cfg = failingConfig(1);
  EXPECT_TRUE(cfg->NetworkBlocks(Context::background(),
                                 "localhost:" + std::to_string(server.port()), "http2", true));
  ASSERT_TRUE(server.waitHandshakes(1));
  EXPECT_EQ(server.lastServerName(), "localhost");
}

TEST(NetworkBlocks, CanceledContextEndsAHangingHandshake) {
  TestTlsServer silent(TestTlsServer::Mode::Silent);
  auto cfg = failingConfig(1);
  auto [ctx, cancel] = Context::withCancel(Context::background());
  cancel();
  EXPECT_FALSE(cfg->NetworkBlocks(ctx, silent.addr(), "http2", true));
  EXPECT_FALSE(cfg->Suspended());
  EXPECT_EQ(cfg->Failing(), 1);
}

TEST(NetworkBlocks, CheckGivesUpAfterThreeSeconds) {
  TestTlsServer silent(TestTlsServer::Mode::Silent);
  auto cfg = failingConfig(1);
  concurrency::ManualClock clock;
  auto [ctx, cancel] = Context::withTimeout(Context::background(), std::chrono::hours(1), clock);
  auto result = std::async(std::launch::async, [&, ctx = ctx] {
    return cfg->NetworkBlocks(ctx, silent.addr(), "http2", true);
  });
  // The connection is accepted after the check set its deadline; from then
  // on time only moves when the test moves it.
  ASSERT_TRUE(silent.waitAccepted(1));
  clock.advance(std::chrono::milliseconds(2900));
  EXPECT_EQ(result.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  clock.advance(std::chrono::milliseconds(100));
  ASSERT_EQ(result.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_FALSE(result.get());
  EXPECT_FALSE(cfg->Suspended());
  cancel();
}

TEST(NetworkBlocks, QuicModesUseTheQuicCheck) {
  struct Case {
    const char* mode;
    std::string target;
  };
  const std::array cases{
      Case{"h3", "127.0.0.1:443"},
      Case{"quic", "127.0.0.1:443"},
      Case{"http3", "127.0.0.1:7443"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    FakeQuic quic{Status()};
    auto cfg = failingConfig(1);
    EXPECT_TRUE(cfg->NetworkBlocks(Context::background(), "127.0.0.1:7443", c.mode, false));
    EXPECT_TRUE(cfg->Suspended());
    ASSERT_EQ(quic.targets.size(), 1u);
    EXPECT_EQ(quic.targets[0], c.target);
    const TlsSettings& s = quic.settings[0];
    EXPECT_EQ(s.NextProtos, std::vector<std::string>{"h3"});
    EXPECT_EQ(s.ServerName, "127.0.0.1");
    EXPECT_FALSE(s.InsecureSkipVerify);
    EXPECT_TRUE(s.EncryptedClientHelloConfigList.empty());
  }
}

TEST(NetworkBlocks, QuicCheckFailureOrAbsenceAnswersFalse) {
  {
    FakeQuic quic{errors::make("quic: handshake timeout")};
    auto cfg = failingConfig(1);
    EXPECT_FALSE(cfg->NetworkBlocks(Context::background(), "127.0.0.1:443", "quic", true));
    EXPECT_EQ(quic.targets.size(), 1u);
    EXPECT_FALSE(cfg->Suspended());
  }
  auto cfg = failingConfig(1);
  EXPECT_FALSE(cfg->NetworkBlocks(Context::background(), "127.0.0.1:443", "h3", true));
  EXPECT_FALSE(cfg->Suspended());
  EXPECT_EQ(cfg->Failing(), 1);
}

}  // namespace
}  // namespace kandro::transport
