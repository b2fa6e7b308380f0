// The send side of GRPCTransport: the queues, one worker per queue, the
// waits for the session and the stream, and the transport's own heartbeat.
#include "internal/logger/logger.h"
#include "pkg/frame/codec.h"
#include "pkg/frame/frame_types.h"
#include "pkg/frame/priority.h"
#include "sdk/transport/grpc/grpc_errors.h"
#include "sdk/transport/grpc/grpc_stream.h"

namespace kandro::transport {

using concurrency::after;
using concurrency::onDone;
using concurrency::onSignal;
using concurrency::select;
namespace log = kandro::logger;

namespace {

bool isHandshake(frame::FrameType t) { return t == frame::FrameHello || t == frame::FrameAuth; }

// The type in the first two bytes of an encoded frame (0 when shorter).
frame::FrameType encodedType(const frame::EncodedFrame& e) {
  if (e.size() < 2) return 0;
  return static_cast<frame::FrameType>(e.data()[0] << 8 | e.data()[1]);
}

}  // namespace

Status GRPCTransport::SendFrame(const frame::Frame& f) {
  if (isHandshake(f.Type)) {
    // HELLO and AUTH belong to the connection they were sent on; the closed
    // flag is not consulted, only the transport's end.
    if (ctx_.done()) return ErrGrpcClosed;
    auto enc = frame::EncodePooled(&f);
    if (!enc.ok()) return errors::wrap(enc.error(), "frame encode failed");
    PendingGRPCSend item{f.Type, std::move(*enc), connID_.load()};
    if (!sendHandshakeCh_.push(item, ctx_).ok()) return ErrGrpcClosed;
    return okStatus();
  }
  {
    std::lock_guard lk(closeMu_);
    if (closed_) return ErrGrpcClosed;
  }
  auto enc = frame::EncodePooled(&f);
  if (!enc.ok()) return errors::wrap(enc.error(), "frame encode failed");
  SendQueue& queue = frame::forLane(frame::laneOf(f), sendHighCh_, sendNormalCh_, sendLowCh_);
  PendingGRPCSend item{f.Type, std::move(*enc), 0};
  if (!queue.push(item, ctx_).ok()) return ErrGrpcClosed;
  return okStatus();
}

Status GRPCTransport::SendFrameMedia(const frame::Frame& f) {
  {
    std::lock_guard lk(closeMu_);
    if (closed_) return ErrGrpcClosed;
  }
  auto enc = frame::EncodePooled(&f);
  if (!enc.ok()) return errors::wrap(enc.error(), "frame encode failed");
  // A full media queue drops its oldest media frame; messages are never
  // pushed out by media.
  (void)sendMediaCh_.pushDropOldest(PendingGRPCSend{f.Type, std::move(*enc), 0});
  return okStatus();
}

void GRPCTransport::startLoops() {
  for (SendQueue* q :
       {&sendHandshakeCh_, &sendHighCh_, &sendNormalCh_, &sendLowCh_, &sendMediaCh_}) {
    tasks_.spawn("gRPC send worker", [this, q] { sendWorker(*q); });
  }
  tasks_.spawn("gRPC heartbeat", [this] { heartbeatLoop(); });
}

void GRPCTransport::sendWorker(SendQueue& queue) {
  for (;;) {
    auto item = queue.pop(ctx_);
    if (!item.ok()) return;
    doSend(std::move(*item));
  }
}

void GRPCTransport::doSend(PendingGRPCSend item) {
  const bool handshake = isHandshake(encodedType(item.data));
  for (;;) {
    if (!handshake && !waitSessionOpen()) {
      if (!ctx_.done()) {
        log::S()->warn(
            "gRPC send: session not open after waiting for the handshake, dropping frame",
            {log::duration("waited", grpcSessionWait)});
      }
      dropFrame(item);
      return;
    }
    Stream s = awaitStreamForSend();
    if (!s) {
      if (!ctx_.done()) {
        log::S()->warn("gRPC send: no stream after waiting for reconnect, dropping frame",
                       {log::duration("waited", grpcStreamWait)});
      }
      dropFrame(item);
      return;
    }
    // A HELLO or AUTH meant for an earlier connection is never written on a
    // later one: the client sends new ones after a reconnect.
    if (handshake && item.connID != connID_.load()) {
      log::S()->debug("gRPC send: dropping a handshake frame of a replaced connection");
      return;
    }
    // The stream was replaced during the waits: wait for its session.
    if (!handshake && !gate_.isOpen()) continue;

    bool written;
    {
      std::lock_guard lk(streamSendMu_);
      pb::FrameMessage m;
      m.set_payload(item.data.data(), item.data.size());
      written = s->rw->Write(m);
    }
    if (!written) {
      log::S()->warn("gRPC send failed", {log::err(errors::make("stream closed for writing"))});
      tasks_.spawn("gRPC reconnect", [this, s] { triggerReconnect(s); });
      dropFrame(item);
    }
    return;
  }
}

bool GRPCTransport::waitSessionOpen() {
  if (gate_.isOpen()) return true;
  return gate_.waitOpen(ctx_, clock_.deadlineAfter(grpcSessionWait), clock_) ==
         SessionGate::WaitResult::Open;
}

GRPCTransport::Stream GRPCTransport::awaitStreamForSend() {
  const auto deadline = clock_.deadlineAfter(grpcStreamWait);
  for (;;) {
    concurrency::Signal up;
    {
      std::shared_lock lk(mu_);
      if (stream_) return stream_;
      up = streamUp_;
    }
    // Woken by the next stream's installation rather than by polling.
    int k = select({onSignal(up), after(clock_, deadline), onDone(ctx_)}, clock_);
    if (k == 0) continue;
    std::shared_lock lk(mu_);
    if (k == 1) return stream_;
    return nullptr;
  }
}

void GRPCTransport::heartbeatLoop() {
  auto next = clock_.deadlineAfter(grpcHeartbeatPeriod);
  for (;;) {
    if (select({after(clock_, next), onDone(ctx_)}, clock_) == 1) return;
    next += grpcHeartbeatPeriod;
    frame::Frame hb;
    hb.Type = frame::FrameHeartbeat;
    if (Status s = SendFrame(hb); !s.ok()) {
      log::S()->debug("gRPC heartbeat failed", {log::err(s)});
    } else {
      log::S()->debug("gRPC heartbeat sent");
    }
  }
}

void GRPCTransport::dropFrame(const PendingGRPCSend& item) {
  // A frame that never reached the service goes back to its sender, which may
  // send it again (the client puts messages back into its outbox).
  if (opts_.OnSendFailed && !ctx_.done()) opts_.OnSendFailed(item.data.bytes());
}

}  // namespace kandro::transport
