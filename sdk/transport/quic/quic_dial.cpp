#include "sdk/transport/quic/quic_dial.h"

#include <array>
#include <cerrno>
#include <optional>

#include <boost/asio/ip/udp.hpp>
#include <boost/asio/post.hpp>

#include "internal/concurrency/select.h"
#include "internal/config/config.h"
#include "sdk/transport/addr_for_mode.h"
#include "sdk/transport/net_errors.h"

namespace kandro::transport::quic {

namespace asio = boost::asio;
using udp = asio::ip::udp;

namespace {

// The client's UDP socket: receives for one connection and sends its packets.
// Lives as long as the connection holds its sink; closed when the connection
// ends. Everything but the constructor runs on the io thread.
struct UdpPump : std::enable_shared_from_this<UdpPump> {
  // Reads per readiness before the other work of the io thread gets a turn.
  static constexpr int kReadRounds = 4;

  UdpPump(asio::io_context& io, std::string addr) : socket(io), addr(std::move(addr)) {}

  void receive() {
    socket.async_wait(
        udp::socket::wait_read, [self = shared_from_this()](const boost::system::error_code& ec) {
          auto conn = self->conn.lock();
          if (!conn || ec == asio::error::operation_aborted || !self->socket.is_open()) return;
          if (ec) {
            self->failed(*conn, "read", ec);
          } else {
            self->readAll(*conn);
          }
          if (!conn->isClosed()) self->receive();
        });
  }

  void readAll(Connection& c) {
    for (int round = 0; round < kReadRounds; ++round) {
      const int n = receiver->receive();
      if (n < 0) {
        if (n != -EAGAIN && n != -EWOULDBLOCK) {
          failed(c, "read", boost::system::error_code(-n, boost::system::system_category()));
        }
        return;
      }
      packets.clear();
      for (int i = 0; i < n; ++i) packets.push_back(receiver->packet(static_cast<size_t>(i)));
      if (!packets.empty()) c.feed(packets);
      if (!receiver->filled() || c.isClosed()) return;
    }
  }

  // With the connection's mutex held: a refused send tells of an ICMP error
  // the receive side would otherwise have reported, so it reaches the
  // connection the same way, outside the lock.
  void send(const PacketBatch& batch) {
    sender->send(batch, nullptr, 0);
    if (sender->takeError() != ECONNREFUSED) return;
    asio::post(socket.get_executor(), [self = shared_from_this()] {
      if (auto c = self->conn.lock()) {
        self->failed(*c, "write",
                     boost::system::error_code(ECONNREFUSED, boost::system::system_category()));
      }
    });
  }

  // An ICMP error (a closed port answers "refused") ends a dial at once
  // instead of at the handshake time-out; later ones are ignored.
  void failed(Connection& c, const char* op, const boost::system::error_code& ec) {
    c.socketError(netError(op, "udp", addr, ec));
  }

  // Once the socket is open.
  void ready() {
    sender.emplace(socket.native_handle());
    receiver.emplace(socket.native_handle());
  }

  void close() {
    boost::system::error_code ignored;
    socket.close(ignored);
  }

  udp::socket socket;
  const std::string addr;
  std::weak_ptr<Connection> conn;
  std::optional<UdpSender> sender;
  std::optional<UdpReceiver> receiver;
  std::vector<PacketView> packets;
};

// Resolves on the io thread; the caller waits under its context.
Result<std::vector<asio::ip::address>> resolve(const concurrency::Context& ctx,
                                               asio::io_context& io, const std::string& host,
                                               const std::string& port) {
  struct Answer {
    std::mutex mu;
    boost::system::error_code ec;
    std::vector<asio::ip::address> addrs;
    concurrency::Signal done;
  };
  auto answer = std::make_shared<Answer>();
  auto resolver = std::make_shared<udp::resolver>(io);
  asio::post(io, [resolver, answer, host, port] {
    resolver->async_resolve(host, port,
                            [resolver, answer](const boost::system::error_code& ec,
                                               const udp::resolver::results_type& r) {
                              {
                                std::lock_guard lk(answer->mu);
                                answer->ec = ec;
                                for (const auto& entry : r)
                                  answer->addrs.push_back(entry.endpoint().address());
                              }
                              answer->done.release();
                            });
  });
  if (concurrency::select({concurrency::onSignal(answer->done), concurrency::onDone(ctx)},
                          ctx.clock()) == 1) {
    asio::post(io, [resolver] { resolver->cancel(); });
    return errors::wrap(ctx.err(), "lookup " + host);
  }
  std::lock_guard lk(answer->mu);
  if (answer->ec) {
    return kandro::Error(std::make_shared<DnsError>(host, answer->ec.message(), false));
  }
  if (answer->addrs.empty()) {
    return kandro::Error(std::make_shared<DnsError>(host, "no such host", false));
  }
  return answer->addrs;
}

}  // namespace

std::optional<asio::ip::address> chooseAddress(const std::vector<asio::ip::address>& answer) {
  for (const auto& a : answer) {
    if (a.is_v4()) return a;
    if (a.is_v6() && a.to_v6().is_v4_mapped()) {
      return asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
    }
  }
  if (answer.empty()) return std::nullopt;
  return answer.front();
}

Result<std::shared_ptr<Connection>> dialQUIC(const concurrency::Context& ctx, asio::io_context& io,
                                             const std::string& address, const TlsSettings& tls,
                                             const ConnConfig& cfg) {
  auto hostPort = splitHostPort(address);
  if (!hostPort.ok()) return hostPort.error();
  const auto& [host, port] = hostPort.value();
  auto answer = resolve(ctx, io, host, port);
  if (!answer.ok()) return answer.error();
  auto chosen = chooseAddress(*answer);
  if (!chosen) return kandro::Error(std::make_shared<DnsError>(host, "no such host", false));
  int portNumber = 0;
  try {
    portNumber = std::stoi(port);
  } catch (const std::exception&) {
  }
  if (portNumber <= 0 || portNumber > 65535) return errors::format("invalid port {}", port);
  const udp::endpoint remote(*chosen, static_cast<uint16_t>(portNumber));
  const std::string target =
      chosen->is_v6() ? "[" + chosen->to_string() + "]:" + port : chosen->to_string() + ":" + port;

  auto creds = clientCredentials(!tls.InsecureSkipVerify);
  if (!creds.ok()) return creds.error();
  auto session = clientSession(*creds, tls, host);
  if (!session.ok()) return session.error();

  auto pump = std::make_shared<UdpPump>(io, target);
  boost::system::error_code ec;
  pump->socket.open(remote.protocol(), ec);
  if (!ec) pump->socket.connect(remote, ec);
  if (ec) return netError("dial", "udp", target, ec);
  const udp::endpoint local = pump->socket.local_endpoint(ec);
  if (ec) return netError("dial", "udp", target, ec);
  pump->ready();

  auto conn = Connection::client(io, cfg, std::move(*creds), std::move(*session), local, remote,
                                 [pump](const PacketBatch& batch) { pump->send(batch); });
  if (!conn.ok()) return conn.error();
  std::weak_ptr<Connection> weak = *conn;
  pump->conn = weak;
  (*conn)->setEventHook([pump, weak] {
    auto c = weak.lock();
    if (!c || c->finished()) pump->close();
  });
  asio::post(io, [pump] { pump->receive(); });
  if (Status st = (*conn)->waitHandshake(ctx); !st.ok()) return st;
  return conn;
}

uint64_t windowSetting(std::string_view key, uint64_t noRegistry, uint64_t unset) {
  if (!config::HasRegistry()) return noRegistry;
  int64_t v = config::GetInt(key);
  return v > 0 ? static_cast<uint64_t>(v) : unset;
}

ConnConfig transportConfig(std::chrono::nanoseconds dialTimeout) {
  ConnConfig c;
  c.handshakeTimeout = dialTimeout;
  c.idleTimeout = config::GetDuration("transport.quic.max_idle_timeout", std::chrono::seconds(2));
  c.keepAlive = config::QUICKeepAlivePeriod();
  c.initialStreamWindow =
      windowSetting("transport.quic.initial_stream_receive_window", 4u << 20, 2u << 20);
  c.maxStreamWindow =
      windowSetting("transport.quic.max_stream_receive_window", 32u << 20, 16u << 20);
  c.initialConnWindow =
      windowSetting("transport.quic.initial_connection_receive_window", 8u << 20, 4u << 20);
  c.maxConnWindow =
      windowSetting("transport.quic.max_connection_receive_window", 64u << 20, 32u << 20);
  return c;
}

}  // namespace kandro::transport::quic
