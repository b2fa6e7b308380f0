// The automatic mode against the loopback service listening on every
// transport at once. Each mode's port comes from a test port table that maps
// it to its listener, to a port where nothing listens (refused) or to a
// socket that never answers (blackholed).
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "internal/logger/logger.h"
#include "pkg/frame/frame_types.h"
#include "sdk/transport/addr_for_mode.h"
#include "sdk/transport/factory/auto_mode.h"
#include "sdk/transport/factory/blocked_modes.h"
#include "sdk/transport/factory/create_transport.h"
#include "sdk/transport/testsupport/capturing_logger.h"
#include "sdk/transport/testsupport/inbox.h"
#include "sdk/transport/testsupport/test_frames.h"
#include "sdk/transport/ws/ws_transport.h"
#include "testing/service/grpc_listener.h"
#include "testing/service/test_service.h"

namespace kandro::transport {
namespace {

using testutil::auth;
using testutil::CapturingLogger;
using testutil::hello;
using testutil::Inbox;
using testutil::makeFrame;
using testutil::message;

namespace asio = boost::asio;
using std::chrono::seconds;

uint16_t portOf(const std::string& addr) {
  return static_cast<uint16_t>(std::stoi(addr.substr(addr.rfind(':') + 1)));
}

class AutoModeIntegrationTest : public ::testing::Test {
 protected:
  static testing::ServiceOptions serviceOptions() {
    testing::ServiceOptions o;
    o.tokens = {{"tok-a", "alice"}, {"tok-b", "bob"}};
    return o;
  }

  void SetUp() override { logger::SetGlobal(log); }
  void TearDown() override { logger::SetGlobal(nullptr); }

  // Every mode on its listener; a mode the service has no listener for gets
  // a UDP port where nothing listens.
  PortTable allOpen() {
    PortTable p;
    for (const char* m : {"quic", "grpc", "ws", "h3", "h2"}) {
      const auto addr = service->addrFor(m);
      p[m] = addr.empty() ? closedUdp : portOf(addr);
    }
    return p;
  }

  // The probe line's order: `open` modes then the others, h3 among the open
  // ones when the service listens for it.
  std::string expectedOrder(std::vector<std::string> open, std::vector<std::string> closed) {
    const bool h3 = !service->addrFor("h3").empty();
    auto& into = h3 ? open : closed;
    into.insert(std::find(into.begin(), into.end(), "h2"), "h3");
    std::string out;
    for (const auto& m : open) out += (out.empty() ? "" : " ") + m;
    for (const auto& m : closed) out += (out.empty() ? "" : " ") + m;
    return "order=[" + out + "]";
  }

  Options options(const std::string& addr = "127.0.0.1") {
    Options o;
    o.Addr = addr;
    o.Token = "tok-a";
    o.Insecure = true;
    o.Timeout = seconds(5);
    o.Mode = "auto";
    return o;
  }

  AutoModeHooks hooks(PortTable ports) {
    AutoModeHooks h;
    h.ports = std::move(ports);
    return h;
  }

  // A port bound for a moment and released: nothing listens there.
  template <typename Proto>
  static uint16_t releasedPort() {
    asio::io_context io;
    typename Proto::socket s(io, typename Proto::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    return s.local_endpoint().port();
  }

  std::shared_ptr<CapturingLogger> log = std::make_shared<CapturingLogger>();
  std::unique_ptr<testing::TestService> service =
      std::make_unique<testing::TestService>(serviceOptions());
  // A TCP port held bound but never listening: connections to it are
  // refused, and no other test's listener or client can take it meanwhile.
  asio::io_context io;
  asio::ip::tcp::socket closedTcpHolder{
      io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
  const uint16_t closedTcp = closedTcpHolder.local_endpoint().port();
  const uint16_t closedUdp = releasedPort<asio::ip::udp>();
  // A UDP socket that takes every datagram and never answers.
  asio::ip::udp::socket blackhole{io,
                                  asio::ip::udp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
};

// With every listener up the automatic mode takes QUIC, hands the transport
// back connected, and a message travels to bob's WebSocket client and back.
TEST_F(AutoModeIntegrationTest, AllOpenConnectsWithQuic) {
  auto t = createAuto(options(), hooks(allOpen()));
  ASSERT_TRUE(t.ok()) << t.error().message();
  auto& alice = *t.value();
  EXPECT_EQ(ModeOf(&alice), "quic");
  EXPECT_TRUE(alice.IsConnected());
  EXPECT_NE(log->find("auto transport: port probes")
                .find(expectedOrder({"quic", "grpc", "ws", "h2"}, {})),
            std::string::npos)
      << log->find("auto transport: port probes");

  Inbox aliceIn;
  alice.OnFrame(aliceIn.handler());
  ASSERT_TRUE(alice.SendFrame(hello()).ok());
  ASSERT_TRUE(alice.SendFrame(auth("tok-a", "alice")).ok());
  ASSERT_TRUE(aliceIn.waitFor(frame::FrameRoute));

  Options wo;
  wo.Addr = service->wsAddr();
  wo.Insecure = true;
  Inbox bobIn;
  WsTransport bob(wo, concurrency::Clock::system());
  bob.OnFrame(bobIn.handler());
  ASSERT_TRUE(bob.Connect().ok());
  ASSERT_TRUE(bob.SendFrame(auth("tok-b", "bob")).ok());
  ASSERT_TRUE(bobIn.waitFor(frame::FrameRoute));

  ASSERT_TRUE(alice.SendFrame(message("bob", "hi bob")).ok());
  EXPECT_TRUE(bobIn.waitFor(frame::FrameData, "hi bob"));
  ASSERT_TRUE(bob.SendFrame(message("alice", "hi alice")).ok());
  EXPECT_TRUE(aliceIn.waitFor(frame::FrameData, "hi alice"));
  EXPECT_TRUE(bob.Close().ok());
  EXPECT_TRUE(alice.Close().ok());
}

// QUIC's port swallows packets: its probe fails, so gRPC is tried first and
// QUIC never costs a connect wait.
TEST_F(AutoModeIntegrationTest, BlackholedQuicMovesOnToGrpc) {
  auto ports = allOpen();
  ports["quic"] = blackhole.local_endpoint().port();
  auto t = createAuto(options(), hooks(ports));
  ASSERT_TRUE(t.ok()) << t.error().message();
  EXPECT_EQ(ModeOf(t.value().get()), "grpc");
  const auto probes = log->find("auto transport: port probes");
  EXPECT_NE(probes.find("quic:false"), std::string::npos) << probes;
  EXPECT_NE(probes.find(expectedOrder({"grpc", "ws", "h2"}, {"quic"})), std::string::npos)
      << probes;
  EXPECT_EQ(log->find("auto transport: connect failed"), "");
  EXPECT_TRUE(t.value()->Close().ok());
}

// Only HTTP/2 is reachable; the others refuse. gRPC is also refused by its
// listener itself rather than by an empty port.
TEST_F(AutoModeIntegrationTest, OnlyHttp2OpenEndsOnHttp2) {
  auto ports = allOpen();
  ports["quic"] = closedUdp;
  ports["h3"] = closedUdp;
  ports["ws"] = closedTcp;
  dynamic_cast<testing::GrpcListener*>(service->listener("grpc"))->stop();
  auto t = createAuto(options(), hooks(ports));
  ASSERT_TRUE(t.ok()) << t.error().message();
  EXPECT_EQ(ModeOf(t.value().get()), "h2");
  EXPECT_TRUE(t.value()->IsConnected());
  const auto probes = log->find("auto transport: port probes");
  EXPECT_NE(probes.find("order=[h2 quic grpc ws h3]"), std::string::npos) << probes;
  EXPECT_TRUE(t.value()->Close().ok());
}

// Nothing listens anywhere: every mode is tried in order and the error
// names each attempt with its address, error, hint and elapsed time.
TEST_F(AutoModeIntegrationTest, NoneOpenGivesTheSummaryError) {
  const PortTable ports{{"quic", closedUdp},
                        {"h3", closedUdp},
                        {"ws", closedTcp},
                        {"h2", closedTcp},
                        {"grpc", closedTcp}};
  auto opts = options("127.0.0.1:1");
  opts.Timeout = seconds(2);
  auto t = createAuto(opts, hooks(ports));
  ASSERT_FALSE(t.ok());
  const std::string text = t.error().message();
  const std::string udp = "127\\.0\\.0\\.1:" + std::to_string(closedUdp);
  const std::string tcp = "127\\.0\\.0\\.1:" + std::to_string(closedTcp);
  const std::string dur = "[0-9.]+(h|m|s|ms|µs|ns)([0-9.]+(m|s))*";
  // A connect failure, or a create failure (a mode this build lacks).
  auto entry = [&](const std::string& mode, const std::string& addr, const std::string& hint) {
    return mode + "\\(" + addr + "\\): (create failed: .+? \\[error\\]|.+? \\[" + hint + ", " +
           dur + "\\])";
  };
  const std::string refused = "connection refused \\(port closed/not listening\\)";
  // The event-stream transports keep retrying inside their wait, so they may
  // end on the wait's deadline instead.
  const std::string refusedOrTimeout = "(" + refused + "|timeout)";
  const std::string anyHint = "[^\\]]+";
  const std::regex want("auto transport: all modes failed: " + entry("quic", udp, anyHint) + "; " +
                        entry("grpc", tcp, anyHint) + "; " + entry("ws", tcp, refused) + "; " +
                        entry("h3", udp, anyHint) + "; " + entry("h2", tcp, refusedOrTimeout));
  EXPECT_TRUE(std::regex_match(text, want)) << text;
  const std::string prefix = "auto transport: all modes failed: ";
  EXPECT_NE(log->find("auto transport: all modes failed attempts=" + text.substr(prefix.size())),
            "");
}

// A blocked mark puts QUIC last for ten minutes; after that QUIC is first
// again and the expired mark is gone.
TEST_F(AutoModeIntegrationTest, BlockedMarkExpiresAfterTenMinutes) {
  concurrency::ManualClock clock;
  auto h = hooks(allOpen());
  h.clock = &clock;
  const auto opts = options("127.0.0.1:7001");
  MarkBlocked(opts.Addr, "quic", clock);

  auto first = createAuto(opts, h);
  ASSERT_TRUE(first.ok()) << first.error().message();
  EXPECT_EQ(ModeOf(first.value().get()), "grpc");
  EXPECT_TRUE(first.value()->Close().ok());

  clock.advance(blockedFor);
  auto second = createAuto(opts, h);
  ASSERT_TRUE(second.ok()) << second.error().message();
  EXPECT_EQ(ModeOf(second.value().get()), "quic");
  EXPECT_TRUE(second.value()->Close().ok());
}

}  // namespace
}  // namespace kandro::transport
