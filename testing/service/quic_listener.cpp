#include "testing/service/quic_listener.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>

#include "internal/concurrency/serial_queue.h"
#include "sdk/transport/quic/quic_conn.h"
#include "testing/service/quic_endpoint.h"
#include "testing/service/reply_buffers.h"

namespace kandro::testing {

namespace quic = kandro::transport::quic;

namespace {

// Ids far from the other listeners' so that ServiceCore's records never mix.
constexpr uint64_t kIdBase = uint64_t{0x7175} << 32;
constexpr std::array<uint8_t, 9> kPreface{0x00, 0xC0, 0x00, 'K', 'N', 'D', 'Q', 0x00, 0x01};
constexpr uint32_t kMaxRecord = 64u << 20;
// Stream bytes of one connection waiting to be routed at most: beyond them
// the io thread leaves the stream's data with the connection, whose flow
// control then holds the peer back, until the routing catches up.
constexpr size_t kMaxRouting = size_t{8} << 20;

// The length prefix of a record holding `frame`.
std::array<uint8_t, 4> recordHead(std::span<const uint8_t> frame) {
  std::array<uint8_t, 4> out{};
  const auto n = static_cast<uint32_t>(frame.size());
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(n >> (24 - 8 * i));
  return out;
}

// The direct mode of the listener, shared by its sessions.
struct DirectRecords {
  std::atomic<QuicListener::Direct> mode{QuicListener::Direct::Off};
  std::mutex mu;
  std::condition_variable cv;
  uint64_t bytes = 0;  // guarded by mu

  void add(uint64_t n) {
    if (n == 0) return;
    {
      std::lock_guard lk(mu);
      bytes += n;
    }
    cv.notify_all();
  }
};

class QuicServerSession final : public Session,
                                public std::enable_shared_from_this<QuicServerSession> {
 public:
  QuicServerSession(uint64_t id, ServiceCore& core, concurrency::SerialQueue& routing,
                    const std::atomic<bool>& echo, std::atomic<uint64_t>& dgramCount,
                    DirectRecords& direct)
      : id_(id),
        core_(core),
        routing_(routing),
        echo_(echo),
        dgramCount_(dgramCount),
        direct_(direct) {}

  uint64_t id() const override { return id_; }
  // Audio and video go as datagrams, as a QUIC client expects its media;
  // one too large for a datagram takes the stream.
  void sendFrame(std::vector<uint8_t> encoded) override {
    const bool media =
        encoded.size() >= 2 && encoded[0] == 0 && (encoded[1] == 74 || encoded[1] == 75);
    if (media && conn->sendDatagram(encoded).ok()) return;
    const auto head = recordHead(encoded);
    conn->queueWrite(head, std::move(encoded));
  }

  // The close goes out from the io thread, which then reports it.
  void drop() override {
    if (!conn) return;
    conn->close("ended by the service");
    if (wake) wake();
  }

  // The stream ends (FIN) after what is queued on it; the client takes that
  // as the end of the connection.
  void closeAfterSending() override {
    if (!conn) return;
    conn->closeWrite();
    if (wake) wake();
  }

  // io thread: takes what the connection received and hands it to the
  // routing thread, in order. Answers false once the connection has ended.
  bool onEvent() {
    auto self = shared_from_this();
    if (!opened_ && conn->established().released() && !conn->isClosed()) {
      opened_ = true;
      routing_.async([self] { self->core_.onOpen(self, "quic"); });
    }
    // A closed connection gives what it still holds; flow control no longer
    // matters then.
    if (canTake() || conn->isClosed()) {
      takeRecords();
    }
    std::vector<std::vector<uint8_t>> dgrams;
    conn->takeDatagrams(dgrams);
    for (auto& d : dgrams) {
      ++dgramCount_;
      if (echo_.load()) (void)conn->sendDatagram(d);
      routing_.async([self, d = std::move(d)] { (void)self->core_.onMessage(*self, d); });
    }
    if (conn->isClosed()) {
      if (opened_ && !closedReported_) {
        routing_.async([self] { self->core_.onClose(*self, std::nullopt); });
      }
      closedReported_ = true;
      return false;
    }
    return true;
  }

  std::shared_ptr<quic::Connection> conn;
  // Has the io thread call onEvent again; set before the first event.
  std::function<void()> wake;

 private:
  // io thread: takes the stream's bytes record by record, each record's frame
  // read straight into the buffer that is routed.
  void takeRecords() {
    const QuicListener::Direct direct = direct_.mode.load();
    uint64_t directBytes = 0;
    while (!refused_) {
      if (!prefaceSeen_) {
        if (!fill(preface_, prefaceHave_)) break;
        if (preface_ != kPreface) {
          conn->close("bad preface");
          refused_ = true;
          break;
        }
        prefaceSeen_ = true;
      }
      if (headHave_ < head_.size()) {
        if (!fill(head_, headHave_)) break;
        const uint32_t n = static_cast<uint32_t>(head_[0]) << 24 |
                           static_cast<uint32_t>(head_[1]) << 16 |
                           static_cast<uint32_t>(head_[2]) << 8 | head_[3];
        if (n > kMaxRecord) {
          conn->close("record too large");
          refused_ = true;
          break;
        }
        body_.resize(n);
        bodyHave_ = 0;
      }
      if (!fill(body_, bodyHave_)) break;
      headHave_ = 0;
      if (direct == QuicListener::Direct::Off) {
        route(std::move(body_));
      } else {
        directBytes += head_.size() + body_.size();
        if (direct == QuicListener::Direct::Echo) conn->queueWrite(head_, std::move(body_));
      }
      body_ = {};
    }
    direct_.add(directBytes);
  }

  // io thread: reads into `dst` from where `have` says it was left; whether
  // it is full.
  bool fill(std::span<uint8_t> dst, size_t& have) {
    have += conn->readSome(dst.subspan(have));
    return have == dst.size();
  }

  // io thread: whether the stream's data may be taken now. When too much
  // waits to be routed, the routing thread wakes the io thread once it has
  // caught up (routed() sees `held_`, or this sees the bytes gone).
  bool canTake() {
    if (routingBytes_.load() < kMaxRouting) return true;
    held_.store(true);
    return routingBytes_.load() < kMaxRouting;
  }

  void route(std::vector<uint8_t> frame) {
    routingBytes_ += frame.size();
    routing_.async([self = shared_from_this(), frame = std::move(frame)] {
      auto replies = self->core_.onMessage(*self, frame);
      for (auto& r : replies) self->sendFrame(std::move(r));
      self->routed(frame.size());
    });
  }

  // Routing thread: `n` bytes of the stream are routed.
  void routed(size_t n) {
    if (routingBytes_ -= n; routingBytes_.load() < kMaxRouting && held_.exchange(false)) wake();
  }

  const uint64_t id_;
  ServiceCore& core_;
  concurrency::SerialQueue& routing_;
  const std::atomic<bool>& echo_;
  std::atomic<uint64_t>& dgramCount_;
  DirectRecords& direct_;
  std::atomic<size_t> routingBytes_{0};
  std::atomic<bool> held_{false};
  // io thread: the record being read (its length, then its frame).
  std::array<uint8_t, kPreface.size()> preface_{};
  size_t prefaceHave_ = 0;
  std::array<uint8_t, 4> head_{};
  size_t headHave_ = 0;
  std::vector<uint8_t> body_;
  size_t bodyHave_ = 0;
  bool opened_ = false, prefaceSeen_ = false, refused_ = false, closedReported_ = false;
};

class QuicListenerImpl final : public QuicListener {
 public:
  QuicListenerImpl(const PemIdentity& identity, ServiceCore& core, uint16_t port)
      : core_(core), endpoint_(identity, hooks(), port) {}

  ~QuicListenerImpl() override {
    shutdown();
    endpoint_.stop();
    // What was received is routed before the sessions go.
    routing_.reset();
    std::lock_guard lk(mu_);
    byId_.clear();
  }

  std::string addr() const override { return endpoint_.addr(); }

  void shutdown() override {
    for (auto& s : endpoint_.all()) s->conn->close("shutdown");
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
  void setDirect(Direct mode) override { direct_.mode.store(mode); }
  uint64_t waitDirectBytes(uint64_t bytes, std::chrono::milliseconds limit) override {
    std::unique_lock lk(direct_.mu);
    direct_.cv.wait_for(lk, limit, [&] { return direct_.bytes >= bytes; });
    return direct_.bytes;
  }

 private:
  QuicEndpoint<QuicServerSession>::Hooks hooks() {
    QuicEndpoint<QuicServerSession>::Hooks h;
    h.config.idleTimeout = std::chrono::seconds(30);
    h.config.keepAlive = std::chrono::nanoseconds(0);
    h.make = [this](std::shared_ptr<quic::Connection> conn) {
      auto session = std::make_shared<QuicServerSession>(kIdBase + ++nextId_, core_, *routing_,
                                                         echo_, dgramCount_, direct_);
      session->conn = std::move(conn);
      // A download chunk's buffer, acknowledged, goes back for the next chunk.
      session->conn->releaseWrittenTo(&reply_buffers::give);
      session->wake = [this, weak = std::weak_ptr<QuicServerSession>(session)] {
        endpoint_.post([weak] {
          if (auto s = weak.lock()) (void)s->onEvent();
        });
      };
      std::lock_guard lk(mu_);
      byId_[session->id()] = session;
      return session;
    };
    return h;
  }

  std::shared_ptr<QuicServerSession> find(uint64_t id) const {
    std::lock_guard lk(mu_);
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second;
  }

  ServiceCore& core_;
  std::atomic<bool> echo_{true};
  std::atomic<uint64_t> dgramCount_{0};
  DirectRecords direct_;
  std::unique_ptr<concurrency::SerialQueue> routing_ = std::make_unique<concurrency::SerialQueue>();
  uint64_t nextId_ = 0;  // io thread
  mutable std::mutex mu_;
  std::map<uint64_t, std::shared_ptr<QuicServerSession>> byId_;  // guarded by mu_
  // Last: its io thread starts in the constructor and uses the members above.
  QuicEndpoint<QuicServerSession> endpoint_;
};

}  // namespace

std::unique_ptr<Listener> makeQuicListener(const PemIdentity& identity, ServiceCore& core,
                                           uint16_t port) {
  return std::make_unique<QuicListenerImpl>(identity, core, port);
}

}  // namespace kandro::testing
