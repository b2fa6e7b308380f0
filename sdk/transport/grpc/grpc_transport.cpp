#include "sdk/transport/grpc/grpc_transport.h"

#include <nlohmann/json.hpp>

#include "internal/logger/logger.h"
#include "pkg/frame/codec.h"
#include "pkg/frame/frame_types.h"
#include "sdk/transport/grpc/grpc_errors.h"
#include "sdk/transport/grpc/grpc_socket_hook.h"
#include "sdk/transport/grpc/grpc_stream.h"
#include "sdk/transport/tls_settings.h"

namespace kandro::transport {

namespace log = kandro::logger;

Result<std::unique_ptr<Transport>> NewGRPCClient(const Options& opts, concurrency::Clock& clock) {
  return std::unique_ptr<Transport>(new GRPCTransport(opts, clock));
}

namespace {

std::shared_ptr<TokenSource> tokenSourceOf(const Options& o) {
  if (o.Tokens) return o.Tokens;
  return std::make_shared<StaticToken>(o.Token);
}

}  // namespace

GRPCTransport::GRPCTransport(Options opts, concurrency::Clock& clock)
    : opts_(std::move(opts)),
      clock_(clock),
      tokens_(tokenSourceOf(opts_)),
      raw_(std::make_shared<RawConnState>(opts_.ForCall)),
      kick_(clock) {
  if (opts_.Insecure || (opts_.TlsCfg && opts_.TlsCfg->InsecureSkipVerify)) {
    log::S()->warn("gRPC transport: server certificate checks are off (insecure mode)",
                   {log::str("addr", opts_.Addr)});
  }
}

GRPCTransport::~GRPCTransport() { (void)Close(); }

Status GRPCTransport::Connect() {
  std::lock_guard cl(connectMu_);
  {
    std::shared_lock lk(mu_);
    if (conn_) return okStatus();
  }
  if (ctx_.done()) return errors::wrap(ctx_.err(), "gRPC dial failed");
  auto opened = openStream();
  if (!opened.ok()) return opened.error();
  Stream s = *opened;
  {
    std::unique_lock lk(mu_);
    if (ctx_.done()) {
      lk.unlock();
      teardown(s);
      (void)s->rw->Finish();
      return ctx_.err();
    }
    gate_.close();  // this stream has no session yet
    conn_ = s->channel;
    setConnected(true);
    stream_ = s;
    connID_.fetch_add(1);
    streamUp_.release();
  }
  if (!tasks_.spawn("gRPC receive", [this, s] { recvLoop(s); })) {
    // Close is joining: nobody will read this stream.
    teardown(s);
    (void)s->rw->Finish();
    return ErrGrpcClosed;
  }
  std::call_once(loopsOnce_, [this] { startLoops(); });
  log::S()->info("gRPC transport connected", {log::str("addr", opts_.Addr)});
  return okStatus();
}

void GRPCTransport::OnStreamAuthRejected(std::function<void(const Error&)> handler) {
  std::lock_guard lk(authRejectedMu_);
  authRejected_ = std::move(handler);
}

void GRPCTransport::SetCallMode(bool on) { raw_->setCallMode(on); }

GRPCTransport::Stream GRPCTransport::currentStream() {
  std::shared_lock lk(mu_);
  return stream_;
}

void GRPCTransport::Interrupt() {
  Stream s = currentStream();
  if (s) tasks_.spawn("gRPC interrupt", [this, s] { triggerReconnect(s); });
}

void GRPCTransport::recvLoop(Stream s) {
  pb::FrameMessage msg;
  while (s->rw->Read(&msg)) {
    const std::string& p = msg.payload();
    std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(p.data()), p.size());
    frame::FramePtr f = frame::GetFrame();
    // The frame's payload aliases `msg`, which stays untouched until the
    // handler has returned.
    if (Status ds = frame::DecodeInto(*f, bytes); !ds.ok()) {
      // The frame's description, never its bytes: payloads can carry tokens.
      log::S()->warn("gRPC frame decode failed", {log::err(ds), log::uinteger("len", bytes.size()),
                                                  log::str("frame", frame::describeForLog(bytes))});
      continue;
    }
    deliver(s, std::move(f));
  }
  grpc::Status st = s->rw->Finish();
  Error err = grpcStreamEnded(st.error_code(), st.error_message());
  streamEnded(err, st.error_code());
  triggerReconnect(s);
}

void GRPCTransport::deliver(const Stream& s, frame::FramePtr f) {
  if (f->Type == frame::FrameRoute) {
    // A ROUTE of a replaced stream opens nothing; the gate opens before the
    // frame is handed on.
    std::shared_lock lk(mu_);
    if (stream_ == s) gate_.open();
  }
  FrameHandler handler = handlers_.forType(f->Type);
  if (handler) handler(std::move(f));
}

void GRPCTransport::streamEnded(const Error& err, int code) {
  if (code == kGrpcCanceled || err.message().find("context canceled") != std::string::npos) {
    log::S()->info("gRPC stream closed", {log::err(err)});
  } else {
    log::S()->warn("gRPC stream error", {log::err(err)});
  }
  if (code != kGrpcUnauthenticated) return;
  std::function<void(const Error&)> rejected;
  {
    std::lock_guard lk(authRejectedMu_);
    rejected = authRejected_;
  }
  if (rejected) {
    rejected(err);
    return;
  }
  FrameHandler cb = handlers_.frames();
  if (!cb) return;
  frame::FramePtr f = frame::GetFrame();
  f->Type = frame::FrameError;
  f->Payload = frame::PayloadBytes::copyOf(
      std::string_view(nlohmann::json{{"message", err.message()}}.dump()));
  cb(std::move(f));
}

void GRPCTransport::triggerReconnect(const Stream& s) {
  if (!s || currentStream() != s) return;  // the failure of a replaced stream
  if (reconnecting_.exchange(true)) return;
  if (Status err = reconnect(); !err.ok()) {
    log::S()->warn("gRPC reconnect failed", {log::err(err)});
  }
  reconnecting_.store(false);
}

Status GRPCTransport::reconnect() {
  Stream old;
  {
    std::unique_lock lk(mu_);
    old = std::move(stream_);
    stream_.reset();
    conn_.reset();
    setConnected(false);
    streamUp_ = concurrency::Signal();
    teardown(old);
  }
  raw_->forget();
  // A stream ended by the transport's own close is no loss to report.
  if (!ctx_.done()) reportConnectionLost();
  // A kick from before this outage must not cut its first wait short.
  kick_.discardPending();
  for (;;) {
    auto [kicked, proceed] = kick_.wait(ctx_, backoff_);
    if (!proceed) return ctx_.err() ? ctx_.err() : errors::ErrCanceled;
    if (kicked) backoff_ = grpcMinBackoff;
    if (Status err = Connect(); !err.ok()) {
      backoff_ = std::min<std::chrono::nanoseconds>(backoff_ * 2, grpcMaxBackoff);
      log::S()->warn("gRPC reconnect attempt failed", {log::duration("backoff", backoff_)});
      continue;
    }
    backoff_ = grpcMinBackoff;
    log::S()->info("gRPC reconnected successfully");
    std::function<void()> onReconnect = reconnectHandler();
    if (onReconnect) tasks_.spawn("gRPC on reconnect", onReconnect);
    return okStatus();
  }
}

Status GRPCTransport::Close() {
  {
    std::lock_guard lk(closeMu_);
    if (closed_) return okStatus();
    closed_ = true;
  }
  // Ends the workers, the heartbeat, waiting senders and a reconnect waiting
  // out its backoff.
  cancel_();
  log::S()->info("gRPC transport closing, waiting for workers");
  Stream old;
  {
    std::unique_lock lk(mu_);
    old = std::move(stream_);
    stream_.reset();
    conn_.reset();
    setConnected(false);
    teardown(old);
  }
  raw_->forget();
  tasks_.joinAll();
  log::S()->info("gRPC transport closed");
  return okStatus();
}

}  // namespace kandro::transport
