#include "sdk/transport/addr_for_mode.h"

#include <array>

#include <gtest/gtest.h>

namespace kandro::transport {
namespace {

TEST(AddrForMode, ReplacesPortWithModeDefault) {
  struct Case {
    const char* name;
    const char* addr;
    const char* mode;
    const char* want;
  };
  const std::array cases{
      Case{"ws", "127.0.0.1:9000", "ws", "127.0.0.1:8443"},
      Case{"h2", "127.0.0.1:9000", "h2", "127.0.0.1:8443"},
      Case{"h3", "127.0.0.1:9000", "h3", "127.0.0.1:443"},
      Case{"quic", "127.0.0.1:9000", "quic", "127.0.0.1:443"},
      Case{"grpc", "127.0.0.1:9000", "grpc", "127.0.0.1:9443"},
      Case{"host name without port", "localhost", "grpc", "localhost:9443"},
      Case{"IPv4 without port", "127.0.0.1", "ws", "127.0.0.1:8443"},
      Case{"bracketed IPv6 with port", "[::1]:9000", "quic", "[::1]:443"},
      Case{"bracketed IPv6 without port", "[::1]", "h2", "[::1]:8443"},
      Case{"empty port", "localhost:", "ws", "localhost:8443"},
      Case{"empty address", "", "ws", ":8443"},
      Case{"http2 has no default port", "127.0.0.1:9000", "http2", "127.0.0.1:9000"},
      Case{"http3 has no default port", "127.0.0.1:9000", "http3", "127.0.0.1:9000"},
      Case{"unknown mode", "127.0.0.1:9000", "WS", "127.0.0.1:9000"},
      Case{"auto", "127.0.0.1:9000", "auto", "127.0.0.1:9000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AddrForMode(c.addr, c.mode), c.want);
  }
}

TEST(SplitHostPort, AcceptsHostPortAndRejectsMalformed) {
  struct Case {
    const char* addr;
    bool ok;
    const char* host;
    const char* port;
  };
  const std::array cases{
      Case{"127.0.0.1:443", true, "127.0.0.1", "443"},
      Case{"localhost:8443", true, "localhost", "8443"},
      Case{"[::1]:443", true, "::1", "443"},
      Case{"localhost:", true, "localhost", ""},
      Case{":443", true, "", "443"},
      Case{"127.0.0.1", false, "", ""},
      Case{"[::1]", false, "", ""},
      Case{"::1:443", false, "", ""},
      Case{"[::1]x:443", false, "", ""},
      Case{"[::1:443", false, "", ""},
      Case{"a]b:443", false, "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.addr);
    auto r = splitHostPort(c.addr);
    ASSERT_EQ(r.ok(), c.ok) << r.error().message();
    if (!c.ok) continue;
    EXPECT_EQ(r->first, c.host);
    EXPECT_EQ(r->second, c.port);
  }
}

}  // namespace
}  // namespace kandro::transport
