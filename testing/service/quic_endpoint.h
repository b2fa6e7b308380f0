// The UDP side shared by the service's QUIC listeners: one socket on
// 127.0.0.1:<port> (ephemeral unless a port is given) with its own io thread. A packet from a known
// peer goes to that peer's connection; a new peer's first packet is accepted as a server connection
// (ALPN "h3") and handed to the listener's `make` hook; an unknown QUIC version is answered with a
// version negotiation packet, which is also how port probes find a QUIC server.
//
// `Peer` is the listener's per-connection object: it has a public
// `std::shared_ptr<quic::Connection> conn` and an io-thread `bool onEvent()`
// that answers false once the connection has ended.
//
// Thread safety: addr, all and runOnIo may be called from any thread except the
// io thread, post from any thread; stop from any thread except the io thread.
// The hooks run on the io thread.
#pragma once

#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <ngtcp2/ngtcp2.h>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/post.hpp>

#include "sdk/transport/quic/quic_conn.h"
#include "sdk/transport/quic/quic_tls.h"
#include "sdk/transport/quic/udp_batch.h"
#include "testing/service/self_signed_cert.h"

namespace kandro::testing {

template <typename Peer>
class QuicEndpoint {
 public:
  using Connection = transport::quic::Connection;

  struct Hooks {
    transport::quic::ConnConfig config;
    // Builds the listener's object for a new connection (io thread).
    std::function<std::shared_ptr<Peer>(std::shared_ptr<Connection>)> make;
    // Keeps an ended connection routed until its close packet is out.
    bool keepUntilFinished = false;
  };

  // Throws boost::system::system_error when the port cannot be bound.
  QuicEndpoint(const PemIdentity& identity, Hooks hooks, uint16_t port = 0)
      : hooks_(std::move(hooks)), work_(boost::asio::make_work_guard(io_)), socket_(io_) {
    auto creds =
        transport::quic::serverCredentials(identity.certificatePem, identity.privateKeyPem);
    if (!creds.ok()) throw std::runtime_error(creds.error().message());
    creds_ = *creds;
    socket_.open(udp::v4());
    socket_.bind(udp::endpoint(boost::asio::ip::make_address("127.0.0.1"), port));
    local_ = socket_.local_endpoint();
    sender_.emplace(socket_.native_handle());
    receiver_.emplace(socket_.native_handle());
    receive();
    thread_ = std::thread([this] { io_.run(); });
  }

  ~QuicEndpoint() { stop(); }

  QuicEndpoint(const QuicEndpoint&) = delete;
  QuicEndpoint& operator=(const QuicEndpoint&) = delete;

  // Closes the socket, ends the io thread and forgets every connection.
  void stop() {
    if (!thread_.joinable()) return;
    runOnIo([this] {
      boost::system::error_code ignored;
      socket_.close(ignored);
    });
    work_.reset();
    io_.stop();
    thread_.join();
    std::lock_guard lk(mu_);
    byEndpoint_.clear();
  }

  std::string addr() const { return "127.0.0.1:" + std::to_string(local_.port()); }

  std::vector<std::shared_ptr<Peer>> all() const {
    std::lock_guard lk(mu_);
    std::vector<std::shared_ptr<Peer>> out;
    for (auto& [ep, p] : byEndpoint_) out.push_back(p);
    return out;
  }

  // Runs `f` on the io thread later, without waiting; any thread. After stop
  // it never runs.
  template <typename F>
  void post(F f) {
    boost::asio::post(io_, std::move(f));
  }

  template <typename F>
  void runOnIo(F f) {
    std::promise<void> done;
    boost::asio::post(io_, [&] {
      f();
      done.set_value();
    });
    done.get_future().wait();
  }

 private:
  using udp = boost::asio::ip::udp;
  using Receiver = transport::quic::UdpReceiver;
  // Reads per readiness before the other work of the io thread gets a turn.
  static constexpr int kReadRounds = 4;

  void receive() {
    socket_.async_wait(udp::socket::wait_read, [this](const boost::system::error_code& ec) {
      if (ec == boost::asio::error::operation_aborted) return;
      if (!ec) readAll();
      if (socket_.is_open()) receive();
    });
  }

  void readAll() {
    for (int round = 0; round < kReadRounds; ++round) {
      const int n = receiver_->receive();
      if (n < 0) return;
      const auto count = static_cast<size_t>(n);
      // Each run of datagrams from one sender goes to its connection at once.
      for (size_t i = 0; i < count;) {
        size_t end = i + 1;
        while (end < count && sameSender(i, end)) ++end;
        onPackets(i, end);
        i = end;
      }
      if (!receiver_->filled()) return;
    }
  }

  bool sameSender(size_t a, size_t b) const {
    return receiver_->fromLen(a) == receiver_->fromLen(b) &&
           std::memcmp(&receiver_->from(a), &receiver_->from(b), receiver_->fromLen(a)) == 0;
  }

  // Datagrams [first, end) of the last read, all from one sender.
  void onPackets(size_t first, size_t end) {
    udp::endpoint from;
    std::memcpy(from.data(), &receiver_->from(first), receiver_->fromLen(first));
    from.resize(receiver_->fromLen(first));
    while (first < end) {
      std::shared_ptr<Peer> p;
      {
        std::lock_guard lk(mu_);
        auto it = byEndpoint_.find(from);
        if (it != byEndpoint_.end()) p = it->second;
      }
      if (p) {
        packets_.clear();
        for (size_t i = first; i < end; ++i) packets_.push_back(receiver_->packet(i));
        p->conn->feed(packets_);
        return;
      }
      onNewPeer(from, receiver_->packet(first++));
    }
  }

  void onNewPeer(const udp::endpoint& from, std::span<const uint8_t> pkt) {
    ngtcp2_version_cid vc{};
    int rv = ngtcp2_pkt_decode_version_cid(&vc, pkt.data(), pkt.size(), 17);
    if (rv == NGTCP2_ERR_VERSION_NEGOTIATION) {
      sendVersionNegotiation(from, vc);
      return;
    }
    if (rv != 0) return;
    ngtcp2_pkt_hd hd{};
    if (ngtcp2_accept(&hd, pkt.data(), pkt.size()) != 0) return;
    accept(from, hd, pkt);
  }

  void sendVersionNegotiation(const udp::endpoint& from, const ngtcp2_version_cid& vc) {
    std::array<uint8_t, 256> out{};
    const uint32_t versions[] = {NGTCP2_PROTO_VER_V1};
    ngtcp2_ssize n = ngtcp2_pkt_write_version_negotiation(
        out.data(), out.size(), 0x5a, vc.scid, vc.scidlen, vc.dcid, vc.dcidlen, versions, 1);
    boost::system::error_code ignored;
    if (n > 0) {
      socket_.send_to(boost::asio::buffer(out.data(), static_cast<size_t>(n)), from, 0, ignored);
    }
  }

  void accept(const udp::endpoint& peer, const ngtcp2_pkt_hd& hd, std::span<const uint8_t> pkt) {
    auto tls = transport::quic::serverSession(creds_, {"h3"});
    if (!tls.ok()) return;
    auto sink = [this, peer](const transport::quic::PacketBatch& batch) {
      sender_->send(batch, peer.data(), static_cast<socklen_t>(peer.size()));
    };
    auto conn =
        Connection::server(io_, hooks_.config, creds_, std::move(*tls), hd, local_, peer, sink);
    if (!conn.ok()) return;
    std::shared_ptr<Peer> p = hooks_.make(*conn);
    {
      std::lock_guard lk(mu_);
      byEndpoint_[peer] = p;
    }
    std::weak_ptr<Peer> weak = p;
    p->conn->setEventHook([this, weak, peer] {
      auto s = weak.lock();
      if (!s || s->onEvent()) return;
      if (hooks_.keepUntilFinished && !s->conn->finished()) return;
      std::lock_guard lk(mu_);
      auto it = byEndpoint_.find(peer);
      if (it != byEndpoint_.end() && it->second == s) byEndpoint_.erase(it);
    });
    p->conn->feed(pkt);
  }

  const Hooks hooks_;
  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  udp::socket socket_;
  udp::endpoint local_;
  // io thread
  std::optional<transport::quic::UdpSender> sender_;
  std::optional<Receiver> receiver_;
  std::vector<transport::quic::PacketView> packets_;
  transport::quic::Credentials creds_;
  mutable std::mutex mu_;
  std::map<udp::endpoint, std::shared_ptr<Peer>> byEndpoint_;  // guarded by mu_
  std::thread thread_;
};

}  // namespace kandro::testing
