#include "sdk/transport/ws/ws_transport.h"

#include "internal/config/config.h"
#include "internal/logger/logger.h"
#include "internal/sockbuf/sockbuf.h"
#include "pkg/frame/codec.h"
#include "pkg/frame/frame_types.h"
#include "pkg/frame/priority.h"
#include "sdk/transport/addr_for_mode.h"
#include "sdk/transport/ech/ech_config.h"
#include "sdk/transport/errors.h"
#include "sdk/transport/tls_context.h"
#include "sdk/transport/ws/ws_errors.h"

namespace kandro::transport {

using concurrency::after;
using concurrency::onDone;
using concurrency::onSignal;
using concurrency::select;
using std::chrono::nanoseconds;
namespace log = kandro::logger;

namespace {

nanoseconds readDeadline() {
  return config::GetDuration("sdk.transport.ws.read_deadline", std::chrono::seconds(60));
}

}  // namespace

Result<std::unique_ptr<Transport>> NewWsTransport(const Options& opts, concurrency::Clock& clock) {
  if (opts.Addr.empty()) return errors::make("address required for ws transport");
  return std::unique_ptr<Transport>(new WsTransport(opts, clock));
}

WsTransport::WsTransport(Options opts, concurrency::Clock& clock)
    : opts_(std::move(opts)),
      urlStr_(opts_.Addr),
      clock_(clock),
      inCall_(opts_.ForCall),
      kick_(clock),
      ioWork_(boost::asio::make_work_guard(io_)) {
  ioThread_ = std::thread([this] { io_.run(); });
  if (opts_.Insecure) {
    log::S()->warn("ws transport: server certificate checks are off (insecure mode)",
                   {log::str("addr", urlStr_)});
  }
}

WsTransport::~WsTransport() {
  (void)Close();
  ioWork_.reset();
  io_.stop();
  ioThread_.join();
  waitingConn_.reset();
}

Status WsTransport::dial() {
  TlsSettings tls;
  tls.InsecureSkipVerify = opts_.Insecure;
  Conn dialled;
  Status err = ECHConfig::dialWithECH(
      opts_.ECH.get(), tls, opts_.Insecure, [&](const TlsSettings& attempt) -> Status {
        auto hostPort = splitHostPort(urlStr_);
        if (!hostPort.ok()) return hostPort.error();
        auto [host, port] = *hostPort;
        auto ctx = makeClientTlsContext(attempt);
        if (!ctx.ok()) return ctx.error();
        ws::WsConnection::DialParams p;
        p.host = host;
        p.port = port;
        p.tls = attempt;
        p.timeout = opts_.Timeout;
        p.readLimit = static_cast<uint64_t>(frame::MaxPayloadSize()) + frame::kHeaderSize;
        auto conn = ws::WsConnection::dial(io_, *ctx, p);
        if (!conn.ok()) return conn.error();
        dialled = *conn;
        return okStatus();
      });
  if (!err.ok()) return errors::wrap(err, "dial failed");

  Conn old;
  bool call;
  {
    std::unique_lock lk(mu_);
    gate_.close();
    old = conn_;
    conn_ = dialled;
    connID_.fetch_add(1);
    setConnected(true);
    call = inCall_;
    connUp_.release();
  }
  if (call) setSocketMode(dialled, true);
  if (old && old != dialled) old->closeSocket();
  return okStatus();
}

Status WsTransport::Connect() {
  // A second Connect would start a second writer and reconnect task.
  return connectOnce(ErrWsClosed, errors::make("ws transport: already connected"), [this] {
    if (Status err = dial(); !err.ok()) return err;
    Conn conn;
    {
      std::shared_lock lk(mu_);
      conn = conn_;
    }
    tasks_.spawn("ws writer", [this] { writePump(); });
    if (conn) tasks_.spawn("ws reader", [this, conn] { readPump(conn); });
    tasks_.spawn("ws reconnect", [this] { reconnectLoop(); });
    log::S()->info("ws connected", {log::str("url", "wss://" + urlStr_ + "/ws")});
    return okStatus();
  });
}

void WsTransport::Interrupt() {
  Conn c;
  {
    std::shared_lock lk(mu_);
    c = conn_;
  }
  if (c) c->closeSocket();
}

void WsTransport::setSocketMode(const Conn& conn, bool call) {
  if (conn) (void)sockbuf::ForCall(conn->nativeHandle(), call);
}

void WsTransport::SetCallMode(bool on) {
  Conn c;
  {
    std::unique_lock lk(mu_);
    inCall_ = on;
    c = conn_;
  }
  setSocketMode(c, on);
}

void WsTransport::readPump(Conn conn) {
  std::weak_ptr<ws::WsConnection> weak = conn;
  conn->setPongHandler([weak] {
    if (auto c = weak.lock()) c->setReadDeadline(readDeadline());
  });
  conn->setReadDeadline(readDeadline());
  conn->startReading();

  std::span<const uint8_t> bytes;
  for (;;) {
    Status rs = conn->read(bytes);
    if (!rs.ok()) {
      const auto* closed = errors::as<ws::WsCloseError>(rs);
      if (closed && closed->code != 1006 && closed->code != 1001) {
        log::S()->debug("ws unexpected close", {log::err(rs)});
      } else {
        log::S()->debug("ws read ended", {log::err(rs)});
      }
      signalDisconnect(conn);
      return;
    }
    frame::FramePtr f = frame::GetFrame();
    if (Status ds = frame::DecodeInto(*f, bytes); !ds.ok()) {
      // The frame's description, never its bytes: payloads can carry tokens.
      log::S()->error("frame decode failed", {log::err(ds), log::uinteger("len", bytes.size()),
                                              log::str("frame", frame::describeForLog(bytes))});
      continue;
    }
    if (f->Type == frame::FrameRoute) {
      // A ROUTE of a replaced connection opens nothing; the gate opens before
      // the frame is handed on.
      std::shared_lock lk(mu_);
      if (conn_ == conn) gate_.open();
    }
    FrameHandler handler = handlers_.forType(f->Type);
    if (handler) handler(std::move(f));
  }
}

void WsTransport::signalDisconnect(const Conn& conn) {
  {
    std::unique_lock lk(mu_);
    if (!conn || conn != conn_) return;
    // Found lost by a failed write or ping: what the service sent before
    // still reaches the handlers (its answer to a sign-out comes just before
    // its close).
    conn->closeSocket(ws::WsConnection::Received::kHandedOver);
    conn_.reset();
    setConnected(false);
    gate_.close();
    connUp_ = concurrency::Signal();
  }
  if (ctx_.done()) return;
  (void)disconnectCh_.tryPush(true);
}

void WsTransport::reconnectLoop() {
  runReconnectLoop(RedialSteps{
      .name = "ws",
      .lost = disconnectCh_,
      .kick = kick_,
      .clock = clock_,
      .backoff = backoff_,
      .minBackoff = [] { return std::chrono::nanoseconds(wsMinBackoff); },
      .maxBackoff = wsMaxBackoff,
      .dial = [this] { return dial(); },
      .dropClosed =
          [this] {
            std::unique_lock lk(mu_);
            if (conn_) conn_->closeSocket();
            conn_.reset();
            setConnected(false);
          },
      .resume =
          [this] {
            Conn conn;
            {
              std::shared_lock lk(mu_);
              conn = conn_;
            }
            std::function<void()> onReconnect = reconnectHandler();
            // A connection lost again before this point has already queued
            // its disconnect signal, which the loop takes next.
            if (conn) tasks_.spawn("ws reader", [this, conn] { readPump(conn); });
            if (onReconnect) tasks_.spawn("ws on reconnect", onReconnect);
          },
  });
}

std::optional<WsTransport::Conn> WsTransport::awaitConnForWrite() {
  const auto deadline = clock_.deadlineAfter(wsWriteWait);
  for (;;) {
    concurrency::Signal up;
    {
      std::shared_lock lk(mu_);
      if (conn_) return conn_;
      up = connUp_;
    }
    (void)select({onSignal(up), after(clock_, deadline), onDone(ctx_)}, clock_);
    if (ctx_.done()) return std::nullopt;
    if (up.released()) continue;  // a connection came up: take it
    // The wait ran out; a connection installed at the last moment still
    // counts.
    std::shared_lock lk(mu_);
    if (conn_) return conn_;
    return std::nullopt;
  }
}

Status WsTransport::ensureConnected() {
  if (!awaitConnForWrite()) return ErrWsNotConnected;
  return okStatus();
}

Status WsTransport::SendFrame(const frame::Frame& f) {
  const uint64_t id = connID_.load();
  if (Status s = ensureConnected(); !s.ok()) return s;
  frame::EncodedFrame enc = frame::EncodeToPool(f);
  if (enc.empty()) return errors::wrap(frame::EncodePooled(&f).error(), "frame encode failed");

  if (f.Type == frame::FrameHello || f.Type == frame::FrameAuth) {
    HandshakeWrite hw{std::move(enc), id};
    if (!writeHandshakeCh_.push(hw, ctx_).ok()) return ErrWsClosed;
  } else {
    auto& queue = frame::forLane(frame::laneOf(f), writeHighCh_, writeNormalCh_, writeLowCh_);
    if (!queue.push(enc, ctx_).ok()) return ErrWsClosed;
  }
  kickDrain();
  return okStatus();
}

Status WsTransport::SendFrameMedia(const frame::Frame& f) {
  if (Status s = ensureConnected(); !s.ok()) return s;
  frame::EncodedFrame enc = frame::EncodeToPool(f);
  if (enc.empty()) return errors::wrap(frame::EncodePooled(&f).error(), "frame encode failed");
  // A full media queue drops its oldest media frame; messages are never
  // pushed out by media.
  (void)writeMediaCh_.pushDropOldest(std::move(enc));
  kickDrain();
  return okStatus();
}

size_t WsTransport::framesWaiting() const {
  return writeHighCh_.size() + writeNormalCh_.size() + writeLowCh_.size();
}

concurrency::Case WsTransport::ReadyForMore() {
  return concurrency::Case{[this] { return ctx_.done() || framesWaiting() < wsFramesAhead; },
                           &frameTaken_};
}

Status WsTransport::Close() {
  Conn c;
  {
    std::unique_lock lk(mu_);
    cancel_();
    c = conn_;
    conn_.reset();
    setConnected(false);
  }
  frameTaken_.notifyAll();  // a sender waiting for it to be ready learns of the end
  if (c) {
    std::lock_guard wl(writeMu_);
    (void)c->close(1000, wsWriteWait);
    c->closeSocket();
  }
  tasks_.joinAll();
  return okStatus();
}

}  // namespace kandro::transport
