// The tasks of QuicTransport: per connection a stream reader, a datagram
// reader and a heartbeat; one reconnect task for the transport's life.
#include "internal/concurrency/select.h"
#include "internal/config/config.h"
#include "internal/logger/logger.h"
#include "pkg/frame/codec.h"
#include "pkg/frame/frame_types.h"
#include "sdk/transport/quic/quic_transport.h"

namespace kandro::transport {

using concurrency::after;
using concurrency::onDone;
using concurrency::onSignal;
using concurrency::select;
using std::chrono::seconds;
namespace log = kandro::logger;

namespace {

// Records up to this size are read whole, in one read, and their payload is
// moved down over the frame header; larger ones are read as the header and
// the payload apart, so that a file chunk is never moved. Each read waits
// for the connection's lock, which the io thread holds while it takes in a
// batch of packets: for small records the lock is the dearer part.
constexpr uint32_t kWholeRecord = 16 * 1024;

// Decodes one datagram or small record into a pooled frame whose payload owns
// its bytes (the buffer itself, moved), so that a handler may keep the frame.
Result<frame::FramePtr> decodeOwned(std::vector<uint8_t> buf) {
  frame::FramePtr f = frame::GetFrame();
  if (Status st = frame::DecodeInto(*f, buf); !st.ok()) return st;
  if (f->Payload.present()) {
    const size_t len = f->Payload.size();
    buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(frame::kHeaderSize));
    buf.resize(len);
    f->Payload = frame::PayloadBytes::own(std::move(buf));
  }
  return f;
}

// Decodes a large stream record read as its frame header and the bytes after
// it, the payload then owning `body` itself: a large chunk is never moved down
// over its header.
Result<frame::FramePtr> decodeRecord(const std::array<uint8_t, frame::kHeaderSize>& header,
                                     std::vector<uint8_t> body) {
  const uint32_t declared = static_cast<uint32_t>(header[8]) << 24 |
                            static_cast<uint32_t>(header[9]) << 16 |
                            static_cast<uint32_t>(header[10]) << 8 | header[11];
  if (static_cast<int64_t>(declared) > frame::MaxPayloadSize()) return frame::ErrPayloadTooLarge;
  if (body.size() < declared) return errors::make("incomplete payload");
  // The header's other fields, decoded as a frame without payload.
  std::array<uint8_t, frame::kHeaderSize> bare{};
  std::copy(header.begin(), header.begin() + 8, bare.begin());
  frame::FramePtr f = frame::GetFrame();
  if (Status st = frame::DecodeInto(*f, bare); !st.ok()) return st;
  if (declared > 0) {
    body.resize(declared);
    f->Payload = frame::PayloadBytes::own(std::move(body));
  }
  return f;
}

}  // namespace

void QuicTransport::startLoops(const Conn& conn) {
  wg_.spawn("quic stream reader", [this, conn] { readLoop(conn); });
  wg_.spawn("quic datagram reader", [this, conn] { readDatagramLoop(conn); });
  wg_.spawn("quic heartbeat", [this, conn] { heartbeatLoop(conn); });
}

bool QuicTransport::isCurrent(const Conn& conn) {
  std::shared_lock lk(mu_);
  return conn_ == conn;
}

void QuicTransport::readLoop(Conn conn) {
  std::array<uint8_t, 4> head{};
  while (isCurrent(conn)) {
    Status st = conn->readExact(head);
    if (!st.ok()) {
      if (errors::is(st, quic::ErrStreamEnded)) {
        log::S()->debug("quic stream closed by peer");
      } else {
        log::S()->error("quic read length error", {log::err(st)});
      }
      break;
    }
    const uint32_t n = static_cast<uint32_t>(head[0]) << 24 | static_cast<uint32_t>(head[1]) << 16 |
                       static_cast<uint32_t>(head[2]) << 8 | head[3];
    if (n > quicMaxRecord) {
      log::S()->error("frame too large", {log::uinteger("len", n)});
      break;
    }
    // A small record whole; a larger one as its frame header, then the rest
    // into the payload's buffer.
    const bool whole = n <= kWholeRecord;
    std::vector<uint8_t> record(whole ? n : 0);
    std::array<uint8_t, frame::kHeaderSize> header{};
    std::vector<uint8_t> body(whole ? 0 : n - header.size());
    Status rs = whole ? conn->readExact(record) : conn->readExact(header);
    if (rs.ok() && !whole) rs = conn->readExact(body);
    if (!rs.ok()) {
      log::S()->error("quic read frame error", {log::err(rs)});
      break;
    }
    // Type, length and flags only: payloads can carry tokens. The input size
    // named is the whole record's.
    std::string described = frame::describeForLog(whole ? std::span<const uint8_t>(record)
                                                        : std::span<const uint8_t>(header));
    if (const size_t at = described.rfind("bytes="); !whole && at != std::string::npos) {
      described.replace(at + 6, std::string::npos, std::to_string(n));
    }
    log::S()->debug("quic read", {log::uinteger("frame_len", n), log::str("frame", described)});
    auto f = whole ? decodeOwned(std::move(record)) : decodeRecord(header, std::move(body));
    if (!f.ok()) {
      log::S()->warn("frame decode failed",
                     {log::err(f.error()), log::uinteger("len", n), log::str("frame", described)});
      continue;
    }
    // The session opens before the ROUTE is handed on, so that whatever the
    // handler sends in answer is not held back.
    if ((*f)->Type == frame::FrameRoute && isCurrent(conn)) gate_.open();
    if (FrameHandler cb = handlers_.frames()) cb(std::move(*f));
  }
  signalDisconnect(conn);
}

void QuicTransport::readDatagramLoop(Conn conn) {
  for (;;) {
    auto d = conn->recvDatagram();
    if (!d.ok()) return;
    auto f = decodeOwned(std::move(*d));
    if (!f.ok()) continue;
    if (FrameHandler cb = handlers_.media()) cb(std::move(*f));
  }
}

void QuicTransport::heartbeatLoop(Conn conn) {
  const auto interval = config::GetDuration("sdk.transport.heartbeat_ticker_interval", seconds(10));
  auto next = clock_.deadlineAfter(interval);
  for (;;) {
    if (select({after(clock_, next), onDone(ctx_), onSignal(conn->closedSignal())}, clock_) != 0) {
      return;
    }
    next = clock_.deadlineAfter(interval);
    if (!isCurrent(conn)) return;
    frame::Frame hb;
    hb.Type = frame::FrameHeartbeat;
    hb.Flags = 1;
    if (Status st = SendFrame(hb); !st.ok()) {
      log::S()->debug("quic heartbeat failed, reconnecting", {log::err(st)});
      signalDisconnect(conn);
      return;
    }
  }
}

void QuicTransport::signalDisconnect(const Conn& conn) {
  {
    std::unique_lock lk(mu_);
    if (!conn || conn != conn_) return;
    conn->close("connection lost");
    conn_.reset();
    setConnected(false);
    gate_.close();
  }
  if (ctx_.done()) return;
  (void)disconnectCh_.tryPush(true);
}

void QuicTransport::reconnectLoop() {
  Conn fresh;  // the connection the last successful dial made
  runReconnectLoop(RedialSteps{
      .name = "quic",
      .lost = disconnectCh_,
      .kick = kick_,
      .clock = clock_,
      .backoff = backoff_,
      .minBackoff =
          [] {
            return config::GetDuration("sdk.transport.quic.reconnect_initial_backoff", seconds(1));
          },
      .maxBackoff = maxBackoff_,
      .dial = [this, &fresh]() -> Status {
        auto conn = dial();
        if (!conn.ok()) return conn.error();
        fresh = *conn;
        return okStatus();
      },
      .dropClosed =
          [this] {
            std::unique_lock lk(mu_);
            if (conn_) conn_->close("closing");
            conn_.reset();
            setConnected(false);
          },
      .resume =
          [this, &fresh] {
            (void)disconnectCh_.tryPop();
            startLoops(fresh);
            fresh.reset();
            std::function<void()> onReconnect = reconnectHandler();
            if (onReconnect) wg_.spawn("quic on reconnect", onReconnect);
          },
  });
}

}  // namespace kandro::transport
