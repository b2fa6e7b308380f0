// Connection's packet side: received packets, the send loop that turns
// queued stream bytes and datagrams into packets, the timer, and the end of
// the connection. Everything here runs on the io thread, with the mutex held
// while ngtcp2 is called; the event hook runs after the mutex is released.
#include <array>

#include <fmt/format.h>
#include <boost/asio/post.hpp>

#include "sdk/transport/quic/quic_conn.h"
#include "sdk/transport/quic/quic_errors.h"

namespace kandro::transport::quic {

namespace {

// The packet type of a received packet's header, by the names of qlog.
std::string packetType(std::span<const uint8_t> pkt) {
  if (pkt.empty()) return "unknown";
  if ((pkt[0] & 0x80) == 0) return "1RTT";
  if (pkt.size() >= 5 && pkt[1] == 0 && pkt[2] == 0 && pkt[3] == 0 && pkt[4] == 0) {
    return "version_negotiation";
  }
  static const char* names[] = {"initial", "0RTT", "handshake", "retry"};
  return names[(pkt[0] >> 4) & 0x3];
}

}  // namespace

void Connection::scheduleFlush() {
  if (flushPosted_) return;
  flushPosted_ = true;
  boost::asio::post(io_, [weak = weak_from_this()] {
    auto self = weak.lock();
    if (!self) return;
    {
      std::lock_guard lk(self->mu_);
      self->flushPosted_ = false;
      self->flushLocked();
    }
    self->runHook();
  });
}

void Connection::feed(std::span<const PacketView> packets) {
  {
    std::lock_guard lk(mu_);
    if (closed_) return;
    const uint64_t ts = nowTs();
    for (const PacketView& packet : packets) {
      ngtcp2_pkt_info pi{};
      if (trace_) {
        inType_ = packetType(packet);
        inSize_ = packet.size();
      }
      int rv = ngtcp2_conn_read_pkt(conn_, &path_, &pi, packet.data(), packet.size(), ts);
      inType_.clear();
      inSize_ = 0;
      if (rv != 0) {
        readFailedLocked(rv);
        break;
      }
    }
    // One flush answers the whole batch (acknowledgements, window updates,
    // data the acknowledgements made room for).
    flushLocked();
    drainLocked();
    notifyLocked();
    armTimerLocked();
  }
  runHook();
}

void Connection::readFailedLocked(int rv) {
  ngtcp2_connection_close_error ccerr;
  ngtcp2_connection_close_error_default(&ccerr);
  switch (rv) {
    case NGTCP2_ERR_DRAINING:
    case NGTCP2_ERR_CLOSING: {
      ngtcp2_conn_get_connection_close_error(conn_, &ccerr);
      std::string reason(reinterpret_cast<const char*>(ccerr.reason), ccerr.reasonlen);
      const bool app = ccerr.type == NGTCP2_CONNECTION_CLOSE_ERROR_CODE_TYPE_APPLICATION;
      if (app && !closed_) peerReason_ = reason;
      traceClosedLocked(app ? std::nullopt : std::optional<uint64_t>(ccerr.error_code), app, "");
      endLocked(errors::format("quic: connection closed by peer ({} error {:#x}): {}",
                               app ? "application" : "transport", ccerr.error_code, reason));
      return;
    }
    case NGTCP2_ERR_DROP_CONN:
      traceClosedLocked(std::nullopt, false, "stateless_reset");
      endLocked(errors::make("quic: connection dropped"));
      return;
    case NGTCP2_ERR_CRYPTO: {
      uint8_t alert = ngtcp2_conn_get_tls_alert(conn_);
      ngtcp2_connection_close_error_set_transport_error_tls_alert(&ccerr, alert, nullptr, 0);
      writeCloseLocked(ccerr);
      kandro::Error cert = certificateFailure(tls_.get());
      if (!cert.ok()) {
        endLocked(cert);
      } else {
        const char* name = gnutls_alert_get_name(static_cast<gnutls_alert_description_t>(alert));
        endLocked(errors::format("quic: tls handshake failed: {}", name ? name : "unknown alert"));
      }
      return;
    }
    default:
      ngtcp2_connection_close_error_set_transport_error_liberr(&ccerr, rv, nullptr, 0);
      writeCloseLocked(ccerr);
      endLocked(libError(rv, "cannot read a packet"));
  }
}

void Connection::flushLocked() {
  if (closed_) return;
  const size_t cap =
      std::min(PacketBatch::kSlotSize, ngtcp2_conn_get_max_tx_udp_payload_size(conn_));
  const uint64_t ts = nowTs();
  streamBlocked_ = false;
  const bool ok = (!handshakeDone_ || writeDatagramsLocked(cap, ts)) &&
                  writeStreamLocked(cap, ts) && (extra_.empty() || writeExtraLocked(cap, ts));
  drainLocked();
  notifyLocked();
  if (ok) armTimerLocked();
}

void Connection::commitPacketLocked(size_t n) {
  out_.commit(n);
  if (out_.full()) drainLocked();
}

void Connection::drainLocked() {
  if (out_.empty()) return;
  if (sink_) sink_(out_);
  out_.clear();
}

void Connection::notifyLocked() {
  if (!wake_) return;
  wake_ = false;
  cv_.notify_all();
}

bool Connection::writeDatagramsLocked(size_t cap, uint64_t ts) {
  while (!dgramOut_.empty()) {
    uint8_t* buf = out_.slot();
    std::vector<uint8_t>& d = dgramOut_.front();
    ngtcp2_vec v{d.data(), d.size()};
    int accepted = 0;
    ngtcp2_pkt_info pi{};
    ngtcp2_ssize n = ngtcp2_conn_writev_datagram(conn_, nullptr, &pi, buf, cap, &accepted,
                                                 NGTCP2_WRITE_DATAGRAM_FLAG_NONE, 0, &v, 1, ts);
    if (n < 0) {
      if (n == NGTCP2_ERR_INVALID_STATE || n == NGTCP2_ERR_INVALID_ARGUMENT) {
        // The peer takes no datagrams, or this one outgrew its limit: drop it.
        dgramOut_.pop_front();
        continue;
      }
      endLocked(libError(static_cast<int>(n), "cannot write a datagram"));
      return false;
    }
    if (accepted) dgramOut_.pop_front();
    if (n == 0) return true;  // congestion limited: the rest waits for acks
    commitPacketLocked(static_cast<size_t>(n));
  }
  return true;
}

bool Connection::writeStreamLocked(size_t cap, uint64_t ts) {
  for (;;) {
    uint8_t* buf = out_.slot();
    std::array<ngtcp2_vec, 16> vecs;
    size_t nvec = 0;
    int64_t sid = -1;
    uint32_t flags = NGTCP2_WRITE_STREAM_FLAG_MORE;
    const bool pending = streamOut_.pending() || (finQueued_ && !finSent_);
    if (streamId_ >= 0 && pending && !streamBlocked_) {
      sid = streamId_;
      uint64_t end = 0;
      nvec = streamOut_.gather(vecs, end);
      // FIN only with the last queued byte.
      if (finQueued_ && end == streamOut_.queued()) flags |= NGTCP2_WRITE_STREAM_FLAG_FIN;
    }
    ngtcp2_ssize taken = -1;
    ngtcp2_pkt_info pi{};
    ngtcp2_ssize n = ngtcp2_conn_writev_stream(conn_, nullptr, &pi, buf, cap, &taken, flags, sid,
                                               vecs.data(), nvec, ts);
    if (taken >= 0) {
      streamOut_.taken(static_cast<uint64_t>(taken));
      if ((flags & NGTCP2_WRITE_STREAM_FLAG_FIN) && !streamOut_.pending()) finSent_ = true;
      if (streamOut_.sent() >= sendWaitTarget_) {
        sendWaitTarget_ = UINT64_MAX;
        sendCv_.notify_all();
      }
    }
    if (n < 0) {
      switch (n) {
        case NGTCP2_ERR_WRITE_MORE:
          continue;
        case NGTCP2_ERR_STREAM_DATA_BLOCKED:
        case NGTCP2_ERR_STREAM_SHUT_WR:
        case NGTCP2_ERR_STREAM_NOT_FOUND:
          streamBlocked_ = true;
          continue;
        default:
          endLocked(libError(static_cast<int>(n), "cannot write a packet"));
          return false;
      }
    }
    if (n == 0) return true;
    commitPacketLocked(static_cast<size_t>(n));
  }
}

void Connection::armTimerLocked() {
  if (closed_) {
    timer_.cancel();
    armedAt_ = UINT64_MAX;
    return;
  }
  // Every packet moves the expiry (the idle time-out at least), mostly
  // later: a wait that ends before the expiry is kept and armed again when
  // it ends, so only an earlier expiry touches the timer.
  const ngtcp2_tstamp expiry = ngtcp2_conn_get_expiry(conn_);
  if (expiry >= armedAt_) return;
  armedAt_ = expiry;
  timer_.expires_at(std::chrono::steady_clock::time_point(
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::nanoseconds(expiry))));
  timer_.async_wait([weak = weak_from_this()](const boost::system::error_code& ec) {
    if (ec) return;
    if (auto self = weak.lock()) self->onTimer();
  });
}

void Connection::onTimer() {
  {
    std::lock_guard lk(mu_);
    armedAt_ = UINT64_MAX;
    if (closed_) return;
    const uint64_t now = nowTs();
    // A wait armed for an expiry that has since moved later ends early.
    if (ngtcp2_conn_get_expiry(conn_) > now) {
      armTimerLocked();
      return;
    }
    int rv = ngtcp2_conn_handle_expiry(conn_, now);
    if (rv == NGTCP2_ERR_IDLE_CLOSE) {
      traceClosedLocked(std::nullopt, false, "idle_timeout");
      endLocked(
          kandro::Error(std::make_shared<QuicTimeoutError>("timeout: no recent network activity")));
    } else if (rv == NGTCP2_ERR_HANDSHAKE_TIMEOUT) {
      traceClosedLocked(std::nullopt, false, "handshake_timeout");
      endLocked(kandro::Error(
          std::make_shared<QuicTimeoutError>("timeout: handshake did not complete in time")));
    } else if (rv != 0) {
      endLocked(libError(rv, "timer"));
    } else {
      flushLocked();
    }
    armTimerLocked();
  }
  runHook();
}

void Connection::writeCloseLocked(const ngtcp2_connection_close_error& ccerr) {
  ngtcp2_pkt_info pi{};
  ngtcp2_ssize n = ngtcp2_conn_write_connection_close(conn_, nullptr, &pi, out_.slot(),
                                                      PacketBatch::kSlotSize, &ccerr, nowTs());
  if (n > 0) out_.commit(static_cast<size_t>(n));
  drainLocked();
}

void Connection::endLocked(kandro::Error err) {
  if (closed_) return;
  traceClosedLocked(std::nullopt, false, "");
  closed_ = true;
  closeErr_ = std::move(err);
  dgramOut_.clear();
  extra_.clear();
  if (streamHandler_) streamHandler_(-1, {}, true);
  cv_.notify_all();
  sendCv_.notify_all();
  established_.release();
  closedSignal_.release();
}

void Connection::close(const std::string& reason) {
  {
    std::lock_guard lk(mu_);
    if (closed_) return;
    traceClosedLocked(std::nullopt, true, "application");
    endLocked(errors::wrap(ErrNetClosing, fmt::format("quic: connection closed ({})", reason)));
    closePending_ = true;
  }
  // The close packet goes out on the io thread, which owns the socket.
  boost::asio::post(io_, [self = shared_from_this(), reason] {
    {
      std::lock_guard lk(self->mu_);
      ngtcp2_connection_close_error ccerr;
      ngtcp2_connection_close_error_default(&ccerr);
      ngtcp2_connection_close_error_set_application_error(
          &ccerr, 0, reinterpret_cast<const uint8_t*>(reason.data()), reason.size());
      self->writeCloseLocked(ccerr);
      self->closePending_ = false;
      self->timer_.cancel();
    }
    self->runHook();
  });
}

void Connection::traceClosedLocked(std::optional<uint64_t> transportCode, bool application,
                                   std::string_view trigger) {
  if (!trace_ || closeTraced_) return;
  closeTraced_ = true;
  trace_->closed(transportCode, application, trigger);
}

void Connection::socketError(const kandro::Error& err) {
  {
    std::lock_guard lk(mu_);
    if (handshakeDone_ || closed_) return;
    endLocked(err);
    armTimerLocked();
  }
  runHook();
}

void Connection::runHook() {
  std::function<void()> hook;
  {
    std::lock_guard lk(mu_);
    hook = hook_;
  }
  if (hook) hook();
}

}  // namespace kandro::transport::quic
