#include "sdk/transport/factory/port_probes.h"

#include <array>
#include <string>

#include <gtest/gtest.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/udp.hpp>

#include "sdk/transport/factory/auto_mode.h"

namespace kandro::transport {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using udp = asio::ip::udp;

std::string local(uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

// A TCP port on which nothing listens: bound once, then released.
uint16_t closedTcpPort() {
  asio::io_context io;
  tcp::acceptor a(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  return a.local_endpoint().port();
}

// A TCP listener that never accepts (the kernel completes handshakes into
// its backlog) and a UDP socket that never answers.
struct Silent {
  asio::io_context io;
  tcp::acceptor tcpSock{io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
  udp::socket udpSock{io, udp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
  uint16_t tcpPort() const { return tcpSock.local_endpoint().port(); }
  uint16_t udpPort() const { return udpSock.local_endpoint().port(); }
  // Connections waiting in the TCP backlog, taken out of it.
  int drainAccepted() {
    tcpSock.non_blocking(true);
    int n = 0;
    boost::system::error_code ec;
    for (;;) {
      tcp::socket s(io);
      tcpSock.accept(s, ec);
      if (ec) return n;
      ++n;
    }
  }
};

TEST(PortProbes, AddressPerModeFromThePortTable) {
  struct Case {
    const char* address;
    const char* mode;
    const char* want;
  };
  const std::array cases{
      Case{"example.org", "quic", "example.org:443"},
      Case{"example.org:1", "ws", "example.org:8443"},
      Case{"10.0.0.1:5", "grpc", "10.0.0.1:9443"},
      Case{"[::1]:5", "h2", "[::1]:8443"},
      Case{"example.org:1", "h3", "example.org:443"},
      Case{"example.org:1", "http3", "example.org:1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.address) + " " + c.mode);
    EXPECT_EQ(addrForModeIn(defaultPortTable(), c.address, c.mode), c.want);
  }
  const PortTable test{{"ws", 1001}, {"quic", 1002}};
  EXPECT_EQ(addrForModeIn(test, "127.0.0.1:9", "ws"), "127.0.0.1:1001");
  EXPECT_EQ(addrForModeIn(test, "127.0.0.1", "quic"), "127.0.0.1:1002");
  EXPECT_EQ(addrForModeIn(test, "127.0.0.1:9", "grpc"), "127.0.0.1:9");
}

TEST(PortProbes, TcpProbeAnswersWhetherTheConnectionOpened) {
  Silent silent;
  const auto bg = concurrency::Context::background();
  auto [ctx, cancel] = concurrency::Context::withTimeout(bg, std::chrono::seconds(10));
  EXPECT_TRUE(probeTCP(ctx, local(silent.tcpPort())));
  EXPECT_FALSE(probeTCP(ctx, local(closedTcpPort())));
  EXPECT_FALSE(probeTCP(ctx, "no-port"));
  EXPECT_FALSE(probeTCP(ctx, "host.invalid:443"));
  cancel();
  EXPECT_FALSE(probeTCP(ctx, local(silent.tcpPort())));  // an ended context answers false
}

// Modes with the same protocol and address share one probe; every mode asked
// about gets an answer; a silent UDP port fails at the run's deadline.
TEST(PortProbes, ModesSharingATargetShareOneProbe) {
  Silent silent;
  const PortTable ports{{"quic", silent.udpPort()},
                        {"h3", silent.udpPort()},
                        {"ws", silent.tcpPort()},
                        {"h2", silent.tcpPort()},
                        {"grpc", closedTcpPort()}};
  auto got = ProbeModes(concurrency::Context::background(), "127.0.0.1", autoModes(), ports);
  EXPECT_EQ(got, (ProbeResult{
                     {"quic", false}, {"h3", false}, {"ws", true}, {"h2", true}, {"grpc", false}}));
  EXPECT_EQ(silent.drainAccepted(), 1);

  auto some = ProbeModes(concurrency::Context::background(), "127.0.0.1", {"ws", "tcp"}, ports);
  // "tcp" has no port in the table: it is probed on the address as given,
  // which has none, and answers false.
  EXPECT_EQ(some, (ProbeResult{{"ws", true}, {"tcp", false}}));
}

}  // namespace
}  // namespace kandro::transport
