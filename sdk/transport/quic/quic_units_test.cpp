// The QUIC transport's pure parts: creation checks, address choice, settings,
// the probe packet.
#include <gtest/gtest.h>

#include <array>

#include "internal/config/registry.h"
#include "sdk/transport/quic/quic_dial.h"
#include "sdk/transport/quic/quic_errors.h"
#include "sdk/transport/quic/quic_probe.h"
#include "sdk/transport/quic/quic_transport.h"

namespace kandro::transport {
namespace {

using boost::asio::ip::make_address;

TEST(NewQuicTransport, RefusesMissingAddressOrToken) {
  struct Case {
    const char* name;
    std::string addr, token;
    bool bootstrap;
    std::string want;  // empty: created
  };
  const std::array cases{
      Case{"no address", "", "tok", false, "address required for quic transport"},
      Case{"no token", "127.0.0.1:443", "", false, "token is required for quic transport"},
      Case{"bootstrap without token", "127.0.0.1:443", "", true, ""},
      Case{"token", "127.0.0.1:443", "tok", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Options o;
    o.Addr = c.addr;
    o.Token = c.token;
    o.Bootstrap = c.bootstrap;
    auto t = NewQuicTransport(o);
    if (c.want.empty()) {
      ASSERT_TRUE(t.ok()) << t.error().message();
      EXPECT_FALSE((*t)->IsConnected());
      EXPECT_TRUE(errors::is((*t)->SendFrame(frame::Frame{}), ErrQuicNotConnected));
      EXPECT_TRUE(errors::is((*t)->SendFrameMedia(frame::Frame{}), ErrQuicNotConnected));
    } else {
      ASSERT_FALSE(t.ok());
      EXPECT_EQ(t.error().message(), c.want);
    }
  }
}

TEST(ChooseAddress, FirstIPv4ElseFirst) {
  struct Case {
    const char* name;
    std::vector<const char*> answer;
    const char* want;  // nullptr: nothing
  };
  const std::array cases{
      Case{"ipv6 then ipv4", {"2001:db8::1", "192.0.2.7"}, "192.0.2.7"},
      Case{"mapped ipv4 counts as ipv4", {"2001:db8::1", "::ffff:192.0.2.9"}, "192.0.2.9"},
      Case{"only ipv6", {"2001:db8::1", "2001:db8::2"}, "2001:db8::1"},
      Case{"first ipv4 of several", {"192.0.2.1", "192.0.2.2"}, "192.0.2.1"},
      Case{"empty answer", {}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<boost::asio::ip::address> answer;
    for (const char* a : c.answer) answer.push_back(make_address(a));
    auto got = quic::chooseAddress(answer);
    if (c.want == nullptr) {
      EXPECT_FALSE(got.has_value());
    } else {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(*got, make_address(c.want));
    }
  }
}

TEST(QuicSettings, WindowsTakeTheirTwoDefaults) {
  auto windows = [] {
    auto c = quic::transportConfig(std::chrono::seconds(8));
    return std::array<uint64_t, 4>{c.initialStreamWindow, c.maxStreamWindow, c.initialConnWindow,
                                   c.maxConnWindow};
  };
  const uint64_t MiB = 1 << 20;
  config::InstallRegistry(nullptr);
  EXPECT_EQ(windows(), (std::array<uint64_t, 4>{4 * MiB, 32 * MiB, 8 * MiB, 64 * MiB}));
  {
    config::Registry reg;
    reg.set("transport.quic.max_stream_receive_window", -5);
    config::ScopedRegistry scoped(std::move(reg));
    EXPECT_EQ(windows(), (std::array<uint64_t, 4>{2 * MiB, 16 * MiB, 4 * MiB, 32 * MiB}));
  }
  {
    config::Registry reg;
    reg.set("transport.quic.initial_stream_receive_window", 1000);
    reg.set("transport.quic.max_idle_timeout", "1s");
    reg.set("transport.quic.keepalive_period", "5s");
    config::ScopedRegistry scoped(std::move(reg));
    auto c = quic::transportConfig(std::chrono::seconds(3));
    EXPECT_EQ(c.initialStreamWindow, 1000u);
    EXPECT_EQ(c.handshakeTimeout, std::chrono::seconds(3));
    EXPECT_EQ(c.idleTimeout, std::chrono::seconds(1));
    EXPECT_EQ(c.keepAlive, std::chrono::milliseconds(500));
  }
}

TEST(QuicVersionProbe, PacketLayout) {
  auto a = quicVersionProbe();
  auto b = quicVersionProbe();
  for (const auto& p : {a, b}) {
    EXPECT_EQ(p[0] & 0xF0, 0xC0);
    EXPECT_EQ((std::array<uint8_t, 4>{p[1], p[2], p[3], p[4]}),
              (std::array<uint8_t, 4>{0x1A, 0x2A, 0x3A, 0x4A}));
    EXPECT_EQ(p[5], 8);
    EXPECT_EQ(p[14], 8);
  }
  // Fresh random connection IDs and filler for each probe.
  EXPECT_FALSE(std::equal(a.begin() + 6, a.end(), b.begin() + 6));
}

}  // namespace
}  // namespace kandro::transport
