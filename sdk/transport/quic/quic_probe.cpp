#include "sdk/transport/quic/quic_probe.h"

#include <gnutls/crypto.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "internal/config/config.h"
#include "sdk/transport/addr_for_mode.h"

namespace kandro::transport {

namespace asio = boost::asio;
using udp = asio::ip::udp;

namespace {

// How often the probe loop looks at the context, which has no callback.
constexpr auto kContextPoll = std::chrono::milliseconds(20);

bool isVersionNegotiation(const uint8_t* p, size_t n) {
  return n >= 5 && (p[0] & 0x80) != 0 && p[1] == 0 && p[2] == 0 && p[3] == 0 && p[4] == 0;
}

}  // namespace

std::array<uint8_t, 1200> quicVersionProbe() {
  std::array<uint8_t, 1200> pkt{};
  (void)gnutls_rnd(GNUTLS_RND_RANDOM, pkt.data(), pkt.size());
  pkt[0] = static_cast<uint8_t>(0xC0 | (pkt[0] & 0x0F));
  pkt[1] = 0x1A;
  pkt[2] = 0x2A;
  pkt[3] = 0x3A;
  pkt[4] = 0x4A;
  pkt[5] = 8;
  pkt[14] = 8;
  return pkt;
}

bool probeQUIC(const concurrency::Context& ctx, const std::string& address) {
  auto hostPort = splitHostPort(address);
  if (!hostPort.ok()) return false;
  asio::io_context io;
  udp::resolver resolver(io);
  udp::socket socket(io);
  asio::steady_timer resend(io);
  const auto pkt = quicVersionProbe();
  std::array<uint8_t, 1500> buf{};
  bool finished = false, answer = false;

  std::function<void()> receive = [&] {
    socket.async_receive(asio::buffer(buf), [&](const boost::system::error_code& ec, size_t n) {
      if (ec) {
        finished = true;  // a read error (a refused port, the socket closed) answers false
        return;
      }
      if (isVersionNegotiation(buf.data(), n)) {
        answer = true;
        finished = true;
        return;
      }
      receive();  // any other datagram is skipped
    });
  };

  resolver.async_resolve(
      hostPort->first, hostPort->second,
      [&](const boost::system::error_code& ec, const udp::resolver::results_type& results) {
        if (ec || results.empty()) {
          finished = true;
          return;
        }
        boost::system::error_code err;
        const udp::endpoint peer = results.begin()->endpoint();
        socket.open(peer.protocol(), err);
        if (!err) socket.connect(peer, err);
        if (err) {
          finished = true;
          return;
        }
        socket.send(asio::buffer(pkt), 0, err);  // send errors are ignored
        const auto third =
            config::GetDuration("sdk.transport.auto_probe_timeout", std::chrono::seconds(1)) / 3;
        resend.expires_after(third);
        resend.async_wait([&](const boost::system::error_code& tec) {
          boost::system::error_code ignored;
          if (!tec && socket.is_open()) socket.send(asio::buffer(pkt), 0, ignored);
        });
        receive();
      });

  while (!finished && !ctx.done()) {
    io.run_for(kContextPoll);
    if (io.stopped() && !finished) break;
  }
  resolver.cancel();
  resend.cancel();
  boost::system::error_code ignored;
  socket.close(ignored);
  return answer;
}

}  // namespace kandro::transport
