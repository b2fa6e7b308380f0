#include "testing/service/quic_listener.h"

#include <array>
#include <atomic>
#include <cstring>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/post.hpp>

#include "sdk/transport/quic/quic_conn.h"
#include "sdk/transport/quic/quic_tls.h"

namespace kandro::testing {

namespace asio = boost::asio;
using udp = asio::ip::udp;
namespace quic = kandro::transport::quic;

namespace {

// Ids far from the other listeners' so that ServiceCore's records never mix.
constexpr uint64_t kIdBase = uint64_t{0x7175} << 32;
constexpr std::array<uint8_t, 9> kPreface{0x00, 0xC0, 0x00, 'K', 'N', 'D', 'Q', 0x00, 0x01};
constexpr uint32_t kMaxRecord = 64u << 20;

std::vector<uint8_t> record(std::span<const uint8_t> frame) {
  std::vector<uint8_t> out(4 + frame.size());
  const auto n = static_cast<uint32_t>(frame.size());
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(n >> (24 - 8 * i));
  std::memcpy(out.data() + 4, frame.data(), frame.size());
  return out;
}

class QuicServerSession final : public Session,
                                public std::enable_shared_from_this<QuicServerSession> {
 public:
  QuicServerSession(uint64_t id, ServiceCore& core, const std::atomic<bool>& echo,
                    std::atomic<uint64_t>& dgramCount)
      : id_(id), core_(core), echo_(echo), dgramCount_(dgramCount) {}

  uint64_t id() const override { return id_; }
  void sendFrame(std::vector<uint8_t> encoded) override { conn->queueWrite(record(encoded)); }

  // io thread: takes what the connection received. Answers false once the
  // connection has ended.
  bool onEvent() {
    if (!opened_ && conn->established().released() && !conn->isClosed()) {
      opened_ = true;
      core_.onOpen(shared_from_this());
    }
    conn->takeStreamData(in_);
    parseRecords();
    std::vector<std::vector<uint8_t>> dgrams;
    conn->takeDatagrams(dgrams);
    for (auto& d : dgrams) {
      ++dgramCount_;
      (void)core_.onMessage(*this, d);
      if (echo_.load()) (void)conn->sendDatagram(d);
    }
    if (conn->isClosed()) {
      if (opened_ && !closedReported_) core_.onClose(*this, std::nullopt);
      closedReported_ = true;
      return false;
    }
    return true;
  }

  std::shared_ptr<quic::Connection> conn;

 private:
  void parseRecords() {
    size_t pos = 0;
    if (!prefaceSeen_) {
      if (in_.size() < kPreface.size()) return;
      if (!std::equal(kPreface.begin(), kPreface.end(), in_.begin())) {
        conn->close("bad preface");
        in_.clear();
        return;
      }
      prefaceSeen_ = true;
      pos = kPreface.size();
    }
    while (in_.size() - pos >= 4) {
      const uint32_t n = static_cast<uint32_t>(in_[pos]) << 24 |
                         static_cast<uint32_t>(in_[pos + 1]) << 16 |
                         static_cast<uint32_t>(in_[pos + 2]) << 8 | in_[pos + 3];
      if (n > kMaxRecord) {
        conn->close("record too large");
        in_.clear();
        return;
      }
      if (in_.size() - pos - 4 < n) break;
      auto replies = core_.onMessage(*this, {in_.data() + pos + 4, n});
      for (auto& r : replies) sendFrame(std::move(r));
      pos += 4 + n;
    }
    in_.erase(in_.begin(), in_.begin() + static_cast<std::ptrdiff_t>(pos));
  }

  const uint64_t id_;
  ServiceCore& core_;
  const std::atomic<bool>& echo_;
  std::atomic<uint64_t>& dgramCount_;
  std::vector<uint8_t> in_;
  bool opened_ = false, prefaceSeen_ = false, closedReported_ = false;
};

class QuicListenerImpl final : public QuicListener {
 public:
  QuicListenerImpl(const PemIdentity& identity, ServiceCore& core)
      : work_(asio::make_work_guard(io_)), socket_(io_), core_(core) {
    auto creds = quic::serverCredentials(identity.certificatePem, identity.privateKeyPem);
    if (!creds.ok()) throw std::runtime_error(creds.error().message());
    creds_ = *creds;
    socket_.open(udp::v4());
    socket_.bind(udp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    local_ = socket_.local_endpoint();
    receive();
    thread_ = std::thread([this] { io_.run(); });
  }

  ~QuicListenerImpl() override {
    shutdown();
    runOnIo([this] {
      boost::system::error_code ignored;
      socket_.close(ignored);
    });
    work_.reset();
    io_.stop();
    thread_.join();
    std::lock_guard lk(mu_);
    byEndpoint_.clear();
    byId_.clear();
  }

  std::string addr() const override { return "127.0.0.1:" + std::to_string(local_.port()); }

  void shutdown() override {
    for (auto& s : all()) s->conn->close("shutdown");
  }

  void sendRaw(uint64_t id, std::vector<uint8_t> bytes) override {
    if (auto s = find(id)) s->conn->queueWrite(std::move(bytes));
  }
  void sendDatagram(uint64_t id, std::vector<uint8_t> bytes) override {
    if (auto s = find(id)) (void)s->conn->sendDatagram(bytes);
  }
  void closeConnection(uint64_t id, const std::string& reason) override {
    if (auto s = find(id)) s->conn->close(reason);
  }
  void setEchoDatagrams(bool on) override { echo_.store(on); }
  uint64_t datagramsReceived() const override { return dgramCount_.load(); }
  std::string peerCloseReason(uint64_t id) const override {
    auto s = find(id);
    return s ? s->conn->closeError().message() : std::string();
  }

 private:
  template <typename F>
  void runOnIo(F f) {
    std::promise<void> done;
    asio::post(io_, [&] {
      f();
      done.set_value();
    });
    done.get_future().wait();
  }

  std::shared_ptr<QuicServerSession> find(uint64_t id) const {
    std::lock_guard lk(mu_);
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second;
  }

  std::vector<std::shared_ptr<QuicServerSession>> all() const {
    std::lock_guard lk(mu_);
    std::vector<std::shared_ptr<QuicServerSession>> out;
    for (auto& [id, s] : byId_) out.push_back(s);
    return out;
  }

  void receive() {
    socket_.async_receive_from(asio::buffer(buf_), from_,
                               [this](const boost::system::error_code& ec, size_t n) {
                                 if (ec == asio::error::operation_aborted) return;
                                 if (!ec) onPacket({buf_.data(), n});
                                 if (socket_.is_open()) receive();
                               });
  }

  void onPacket(std::span<const uint8_t> pkt) {
    std::shared_ptr<QuicServerSession> s;
    {
      std::lock_guard lk(mu_);
      auto it = byEndpoint_.find(from_);
      if (it != byEndpoint_.end()) s = it->second;
    }
    if (s) {
      s->conn->feed(pkt);
      return;
    }
    ngtcp2_version_cid vc{};
    int rv = ngtcp2_pkt_decode_version_cid(&vc, pkt.data(), pkt.size(), 17);
    if (rv == NGTCP2_ERR_VERSION_NEGOTIATION) {
      sendVersionNegotiation(vc);
      return;
    }
    if (rv != 0) return;
    ngtcp2_pkt_hd hd{};
    if (ngtcp2_accept(&hd, pkt.data(), pkt.size()) != 0) return;
    accept(hd, pkt);
  }

  void sendVersionNegotiation(const ngtcp2_version_cid& vc) {
    std::array<uint8_t, 256> out{};
    const uint32_t versions[] = {NGTCP2_PROTO_VER_V1};
    ngtcp2_ssize n = ngtcp2_pkt_write_version_negotiation(
        out.data(), out.size(), 0x5a, vc.scid, vc.scidlen, vc.dcid, vc.dcidlen, versions, 1);
    boost::system::error_code ignored;
    if (n > 0) socket_.send_to(asio::buffer(out.data(), static_cast<size_t>(n)), from_, 0, ignored);
  }

  void accept(const ngtcp2_pkt_hd& hd, std::span<const uint8_t> pkt) {
    auto tls = quic::serverSession(creds_, {"h3"});
    if (!tls.ok()) return;
    const udp::endpoint peer = from_;
    auto sink = [this, peer](std::span<const uint8_t> out) {
      boost::system::error_code ignored;
      socket_.send_to(asio::buffer(out.data(), out.size()), peer, 0, ignored);
    };
    quic::ConnConfig cfg;
    cfg.idleTimeout = std::chrono::seconds(30);
    cfg.keepAlive = std::chrono::nanoseconds(0);
    auto conn = quic::Connection::server(io_, cfg, creds_, std::move(*tls), hd, local_, peer, sink);
    if (!conn.ok()) return;
    auto session =
        std::make_shared<QuicServerSession>(kIdBase + ++nextId_, core_, echo_, dgramCount_);
    session->conn = *conn;
    {
      std::lock_guard lk(mu_);
      byEndpoint_[peer] = session;
      byId_[session->id()] = session;
    }
    std::weak_ptr<QuicServerSession> weak = session;
    session->conn->setEventHook([this, weak, peer] {
      auto s = weak.lock();
      if (!s || s->onEvent()) return;
      std::lock_guard lk(mu_);
      auto it = byEndpoint_.find(peer);
      if (it != byEndpoint_.end() && it->second == s) byEndpoint_.erase(it);
    });
    session->conn->feed(pkt);
  }

  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  udp::socket socket_;
  udp::endpoint local_, from_;
  std::array<uint8_t, 65536> buf_{};
  ServiceCore& core_;
  quic::Credentials creds_;
  std::atomic<bool> echo_{true};
  std::atomic<uint64_t> dgramCount_{0};
  uint64_t nextId_ = 0;  // io thread
  mutable std::mutex mu_;
  std::map<udp::endpoint, std::shared_ptr<QuicServerSession>> byEndpoint_;
  std::map<uint64_t, std::shared_ptr<QuicServerSession>> byId_;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<Listener> makeQuicListener(const PemIdentity& identity, ServiceCore& core) {
  return std::make_unique<QuicListenerImpl>(identity, core);
}

}  // namespace kandro::testing
