#include "sdk/transport/quic/quic_transport.h"

#include <boost/asio/post.hpp>

#include "internal/config/config.h"
#include "internal/logger/logger.h"
#include "pkg/frame/codec.h"
#include "pkg/frame/frame_types.h"
#include "pkg/frame/priority.h"
#include "sdk/transport/ech/ech_config.h"
#include "sdk/transport/errors.h"
#include "sdk/transport/quic/quic_dial.h"
#include "sdk/transport/quic/quic_errors.h"
#include "sdk/transport/quic/quic_handshake_check.h"

namespace kandro::transport {

using std::chrono::nanoseconds;
using std::chrono::seconds;
namespace log = kandro::logger;

namespace {

nanoseconds initialBackoff() {
  return config::GetDuration("sdk.transport.quic.reconnect_initial_backoff", seconds(1));
}

nanoseconds dialTimeoutFor(const Options& opts) {
  if (opts.Timeout.count() > 0) return opts.Timeout;
  return config::GetDuration("sdk.transport.quic.dial_timeout", seconds(8));
}

TlsSettings baseTls(const Options& opts) {
  TlsSettings tls;
  tls.InsecureSkipVerify = opts.Insecure;
  tls.NextProtos = {"h3"};
  return tls;
}

bool isHandshakeFrame(const frame::Frame& f) {
  return f.Type == frame::FrameHello || f.Type == frame::FrameAuth;
}

}  // namespace

Result<std::unique_ptr<Transport>> NewQuicTransport(const Options& opts,
                                                    concurrency::Clock& clock) {
  if (opts.Addr.empty()) return errors::make("address required for quic transport");
  if (opts.Token.empty() && !opts.Bootstrap) {
    return errors::make("token is required for quic transport");
  }
  return std::unique_ptr<Transport>(new QuicTransport(opts, clock));
}

QuicTransport::QuicTransport(Options opts, concurrency::Clock& clock)
    : ioWork_(boost::asio::make_work_guard(io_)),
      opts_(std::move(opts)),
      addr_(opts_.Addr),
      tlsCfg_(baseTls(opts_)),
      dialTimeout_(dialTimeoutFor(opts_)),
      clock_(clock),
      backoff_(initialBackoff()),
      kick_(clock),
      maxBackoff_(config::GetDuration("sdk.transport.quic.reconnect_max_backoff", seconds(30))) {
  // The Encrypted Client Hello network check needs a QUIC handshake; this
  // build's is the one below.
  installQuicHandshakeCheck();
  ioThread_ = std::thread([this] { io_.run(); });
  if (opts_.Insecure) {
    log::S()->warn("quic transport: server certificate checks are off (insecure mode)",
                   {log::str("addr", addr_)});
  }
}

QuicTransport::~QuicTransport() {
  (void)Close();
  ioWork_.reset();
  // Stopped behind what is already posted, so that the close packet of the
  // last connection goes out: a peer that never gets it keeps the
  // connection, and a later client on the same port, until its idle time-out.
  boost::asio::post(io_, [this] { io_.stop(); });
  ioThread_.join();
}

Result<QuicTransport::Conn> QuicTransport::dial() {
  auto [ctx, cancel] = concurrency::Context::withTimeout(ctx_, dialTimeout_, clock_);
  // A plain name for the lambda below: clang 14 cannot capture a binding.
  const auto& dialCtx = ctx;
  const quic::ConnConfig cfg = quic::transportConfig(dialTimeout_);
  Conn dialled;
  // GnuTLS cannot send Encrypted Client Hello: the procedure still learns
  // from each outcome, and a configured list is simply not sent.
  Status err = ECHConfig::dialWithECH(opts_.ECH.get(), tlsCfg_, opts_.Insecure,
                                      [&](const TlsSettings& attempt) -> Status {
                                        auto c = quic::dialQUIC(dialCtx, io_, addr_, attempt, cfg);
                                        if (!c.ok()) return c.error();
                                        dialled = *c;
                                        return okStatus();
                                      });
  cancel();
  if (!err.ok()) return err;

  // Waits as long as the connection requires, not bounded by the dial limit.
  if (Status st = dialled->openStream(); !st.ok()) {
    dialled->close("open stream failed");
    return st;
  }
  const auto writeTimeout = config::GetDuration("sdk.transport.quic.write_timeout", seconds(5));
  if (Status st = dialled->write(std::vector<uint8_t>(quicPreface.begin(), quicPreface.end()),
                                 std::chrono::steady_clock::now() + writeTimeout);
      !st.ok()) {
    dialled->close("preface failed");
    return st;
  }
  Conn old;
  {
    std::unique_lock lk(mu_);
    gate_.close();
    old = conn_;
    conn_ = dialled;
    connID_.fetch_add(1);
    setConnected(true);
  }
  if (old && old != dialled) old->close("replaced");
  return dialled;
}

Status QuicTransport::Connect() {
  // Connect runs once; afterwards the transport reconnects by itself.
  return connectOnce(ErrQuicClosed, okStatus(), [this]() -> Status {
    auto conn = dial();
    if (!conn.ok()) return conn.error();
    log::S()->info("quic connected", {log::str("addr", addr_)});
    startLoops(*conn);
    wg_.spawn("quic reconnect", [this] { reconnectLoop(); });
    return okStatus();
  });
}

void QuicTransport::Interrupt() {
  Conn c;
  {
    std::shared_lock lk(mu_);
    c = conn_;
  }
  if (c) c->close("interrupted");
}

Status QuicTransport::failSend(const frame::Frame& f, Status err) {
  // A frame that never reached the service goes back to its sender, which may
  // send it again (the client puts messages back into its outbox).
  if (opts_.OnSendFailed && !ctx_.done()) {
    if (auto enc = frame::EncodePooled(&f); enc.ok()) opts_.OnSendFailed(enc->bytes());
  }
  return err;
}

Status QuicTransport::SendFrame(const frame::Frame& f) {
  {
    std::shared_lock lk(mu_);
    if (!conn_) return failSend(f, ErrQuicNotConnected);
  }
  const bool handshake = isHandshakeFrame(f);
  if (!handshake && !gate_.isOpen()) {
    switch (gate_.waitOpen(ctx_, clock_.deadlineAfter(quicSessionWait), clock_)) {
      case SessionGate::WaitResult::Open:
        break;
      case SessionGate::WaitResult::Cancelled:
        return ErrQuicClosed;
      case SessionGate::WaitResult::DeadlineReached:
        return failSend(f, ErrQuicSessionNotOpen);
    }
  }
  Conn conn;
  {
    std::shared_lock lk(mu_);
    if (!conn_) return failSend(f, ErrQuicNotConnected);
    conn = conn_;
  }
  if (!handshake && !gate_.isOpen()) return failSend(f, ErrQuicSessionNotOpen);

  // The record: the length prefix, then the frame encoded in place.
  const size_t size = frame::EncodedSize(f);
  // A payload the frame's length field cannot describe: the encoder names it.
  if (f.Payload.size() > UINT32_MAX) return frame::EncodePooled(&f).error();
  std::vector<uint8_t> record(4 + size);
  (void)frame::EncodeTo(f, std::span(record).subspan(4));
  Status st = writeRecord(conn, std::move(record), f.GetPriority());
  if (!st.ok()) {
    log::S()->warn("quic write failed", {log::err(st)});
    signalDisconnect(conn);
    return failSend(f, st);
  }
  return okStatus();
}

Status QuicTransport::writeRecord(const Conn& conn, std::vector<uint8_t> record, uint8_t priority) {
  std::lock_guard wl(writeMu_);
  const bool bulk = frame::laneOf(priority) == frame::PriorityLane::Low;
  const auto timeout =
      bulk ? config::GetDuration("sdk.transport.quic.bulk_write_timeout", seconds(60))
           : config::GetDuration("sdk.transport.quic.write_timeout", seconds(5));
  const auto n = static_cast<uint32_t>(record.size() - 4);
  const std::span<const uint8_t> frameBytes = std::span(record).subspan(4);
  // Type, length and flags only: payloads can carry tokens.
  log::S()->debug("quic write", {log::uinteger("frame_len", n),
                                 log::str("frame", frame::describeForLog(frameBytes))});
  // The length prefix and the frame go out in one write.
  record[0] = static_cast<uint8_t>(n >> 24);
  record[1] = static_cast<uint8_t>(n >> 16);
  record[2] = static_cast<uint8_t>(n >> 8);
  record[3] = static_cast<uint8_t>(n);
  return conn->write(std::move(record), std::chrono::steady_clock::now() + timeout);
}

Status QuicTransport::SendFrameMedia(const frame::Frame& f) {
  Conn conn;
  {
    std::shared_lock lk(mu_);
    if (!conn_) return ErrQuicNotConnected;
    conn = conn_;
  }
  auto enc = frame::EncodePooled(&f);
  if (!enc.ok()) return errors::wrap(enc.error(), "frame encode failed");
  Status st = conn->sendDatagram(enc->bytes());
  if (!st.ok()) return errors::wrap(mediaSendError(st), "quic datagram send failed");
  return okStatus();
}

Status QuicTransport::Close() {
  cancel_();
  Conn c;
  {
    std::unique_lock lk(mu_);
    c = conn_;
    conn_.reset();
    setConnected(false);
  }
  if (c) {
    c->closeWrite();
    c->close("closing");
  }
  wg_.joinAll();
  return okStatus();
}

}  // namespace kandro::transport
