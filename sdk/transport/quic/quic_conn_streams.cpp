// The extra streams of a multi-stream Connection (HTTP/3 runs its control
// stream and one stream per request on one connection): opening them, queueing
// their bytes, and turning those bytes into packets. Runs like the primary
// stream: the caller's thread queues, the io thread writes.
#include <array>

#include "sdk/transport/quic/quic_conn.h"

namespace kandro::transport::quic {

void Connection::setStreamHandler(StreamHandler handler) {
  std::lock_guard lk(mu_);
  streamHandler_ = std::move(handler);
  if (!streamHandler_) return;
  for (auto& e : early_) streamHandler_(e.id, e.data, e.fin);
  early_.clear();
  if (closed_) streamHandler_(-1, {}, true);
}

Result<int64_t> Connection::openExtraStream(bool bidi) {
  std::unique_lock lk(mu_);
  for (;;) {
    if (closed_) return closeErr_;
    if (handshakeDone_) {
      int64_t id = -1;
      int rv = bidi ? ngtcp2_conn_open_bidi_stream(conn_, &id, nullptr)
                    : ngtcp2_conn_open_uni_stream(conn_, &id, nullptr);
      if (rv == 0) {
        extra_[id];
        return id;
      }
      if (rv != NGTCP2_ERR_STREAM_ID_BLOCKED) return libError(rv, "cannot open a stream");
    }
    cv_.wait(lk);
  }
}

Status Connection::writeExtra(int64_t id, std::vector<uint8_t> bytes, bool fin) {
  std::lock_guard lk(mu_);
  if (closed_) return closeErr_;
  OutStream& out = extra_[id];
  if (out.finQueued) return errors::make("quic: stream already ended");
  out.bytes.push(std::move(bytes));
  if (fin) out.finQueued = true;
  scheduleFlush();
  return okStatus();
}

void Connection::ackedExtraLocked(int64_t id, uint64_t upTo) {
  auto it = extra_.find(id);
  if (it == extra_.end()) return;
  it->second.bytes.acked(upTo);
}

bool Connection::writeExtraLocked(size_t cap, uint64_t ts) {
  for (auto& [id, out] : extra_) {
    for (;;) {
      uint8_t* buf = out_.slot();
      const bool pending = out.bytes.pending() || (out.finQueued && !out.finSent);
      if (!pending || out.blocked) break;
      std::array<ngtcp2_vec, 16> vecs;
      uint64_t end = 0;
      const size_t nvec = out.bytes.gather(vecs, end);
      uint32_t flags = NGTCP2_WRITE_STREAM_FLAG_NONE;
      if (out.finQueued && end == out.bytes.queued()) flags |= NGTCP2_WRITE_STREAM_FLAG_FIN;
      ngtcp2_ssize taken = -1;
      ngtcp2_pkt_info pi{};
      ngtcp2_ssize n = ngtcp2_conn_writev_stream(conn_, nullptr, &pi, buf, cap, &taken, flags, id,
                                                 vecs.data(), nvec, ts);
      if (taken >= 0) {
        out.bytes.taken(static_cast<uint64_t>(taken));
        if ((flags & NGTCP2_WRITE_STREAM_FLAG_FIN) && !out.bytes.pending()) out.finSent = true;
      }
      if (n < 0) {
        if (n == NGTCP2_ERR_STREAM_DATA_BLOCKED || n == NGTCP2_ERR_STREAM_SHUT_WR ||
            n == NGTCP2_ERR_STREAM_NOT_FOUND) {
          out.blocked = true;
          break;
        }
        endLocked(libError(static_cast<int>(n), "cannot write a packet"));
        return false;
      }
      if (n == 0) return true;  // congestion limited: the rest waits for acks
      commitPacketLocked(static_cast<size_t>(n));
    }
  }
  return true;
}

}  // namespace kandro::transport::quic
