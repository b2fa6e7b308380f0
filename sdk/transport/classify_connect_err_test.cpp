#include "sdk/transport/classify_connect_err.h"

#include <array>
#include <string>

#include <gtest/gtest.h>

namespace kandro::transport {
namespace {

const std::string kUdpHint =
    "timeout (UDP/QUIC likely blocked by network \xE2\x80\x94 DPI/firewall blocking UDP:443)";

TEST(ClassifyConnectErr, Table) {
  struct Case {
    const char* name;
    const char* mode;
    Error err;
    std::string want;
  };
  const std::array cases{
      Case{"success", "quic", Error(), ""},
      Case{"wrapped context deadline, quic", "quic",
           errors::wrap(errors::ErrDeadlineExceeded, "connect"), kUdpHint},
      Case{"deadline text, h3", "h3", errors::make("dial: Deadline Exceeded"), kUdpHint},
      Case{"timeout, http3 gets no UDP hint", "http3", errors::make("handshake timeout"),
           "timeout"},
      Case{"timeout, ws", "ws", errors::make("read tcp: i/o TIMEOUT"), "timeout"},
      Case{"timeout wins over refused", "grpc", errors::make("connection refused after timeout"),
           "timeout"},
      Case{"refused", "ws", errors::make("dial tcp 127.0.0.1:8443: Connection Refused"),
           "connection refused (port closed/not listening)"},
      Case{"refused wins over tls", "h2", errors::make("tls dial: connection refused"),
           "connection refused (port closed/not listening)"},
      Case{"no route", "grpc", errors::make("connect: no route to host"), "network unreachable"},
      Case{"unreachable", "quic", errors::make("sendto: network is unreachable"),
           "network unreachable"},
      Case{"certificate", "ws", errors::make("x509: certificate signed by unknown authority"),
           "TLS/certificate error"},
      Case{"tls alert", "h2", errors::make("remote error: TLS: handshake failure"),
           "TLS/certificate error"},
      Case{"other", "ws", errors::make("unexpected EOF"), "error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(classifyConnectErr(c.mode, c.err), c.want);
  }
}

}  // namespace
}  // namespace kandro::transport
