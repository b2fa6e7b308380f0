// GRPCTransport: the transport of mode "grpc". Every frame travels as one
// FrameMessage on the bidirectional stream "/pb.Signaling/Signal", over a TLS
// channel with keep-alive pings (10 s, answered within 5 s).
//
// Tasks: one receive thread per stream calls the frame handlers and, when its
// stream fails, runs the reconnect (backoff 1 s doubling to 30 s); one worker
// per send queue (handshake, high, normal, low, media) writes to whichever
// stream is current; a heartbeat thread queues an empty frame every 10 s.
// Frames other than HELLO and AUTH wait until the service's ROUTE has opened
// the session gate of the current stream; HELLO and AUTH are written at once,
// but only on the connection for which they were sent.
//
// Media frames have a queue of their own, so that a flood of media only ever
// pushes out older media, never a message. A frame that a worker has to drop
// (no session or no stream within 5 s, or a failed write) is reported to
// Options.OnSendFailed.
//
// grpc++ runs every TLS handshake itself and offers no hook into it, so this
// transport never offers Encrypted Client Hello; Options.ECH is not used.
//
// Thread safety: every operation may be called from any thread. Handlers run
// on the receive thread, one frame at a time; `Close` must not be called from
// a handler.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "internal/concurrency/bounded_queue.h"
#include "internal/concurrency/clock.h"
#include "internal/concurrency/context.h"
#include "internal/concurrency/signal.h"
#include "internal/concurrency/task_group.h"
#include "internal/errors/result.h"
#include "pkg/frame/encoded_frame.h"
#include "sdk/transport/options.h"
#include "sdk/transport/reconnect_kick.h"
#include "sdk/transport/session_gate.h"
#include "sdk/transport/transport.h"
#include "sdk/transport/transport_base.h"

namespace grpc {
class Channel;
}

namespace kandro::transport {

class RawConnState;

// Fixed values of the transport.
inline constexpr std::chrono::seconds grpcSessionWait{5};
inline constexpr std::chrono::seconds grpcStreamWait{5};
inline constexpr std::chrono::seconds grpcHeartbeatPeriod{10};
inline constexpr std::chrono::seconds grpcMinBackoff{1};
inline constexpr std::chrono::seconds grpcMaxBackoff{30};
inline constexpr size_t grpcHighQueue = 64, grpcNormalQueue = 512, grpcLowQueue = 2048,
                        grpcHandshakeQueue = 4, grpcMediaQueue = 512;

class GRPCTransport final : public TransportBase,
                            public Kicker,
                            public Interrupter,
                            public ConnectionCounter,
                            public CallModeSwitch,
                            public StreamAuthRejectionNotifier {
 public:
  // `clock` drives the transport's own waits (backoff, session and stream
  // waits, heartbeat); grpc++'s connection attempts run on the real clock.
  GRPCTransport(Options opts, concurrency::Clock& clock);
  ~GRPCTransport() override;

  Status Close() override;
  Status Connect() override;
  Status SendFrame(const frame::Frame& f) override;
  Status SendFrameMedia(const frame::Frame& f) override;

  void Kick() override { kick_.fire(); }
  void Interrupt() override;
  uint64_t ConnID() override { return connID_.load(); }
  void SetCallMode(bool on) override;
  // Runs on the receive thread with the error of a stream that the service
  // ended as unauthenticated. Without it, such an end reaches the frame
  // handler as an error frame (type 12) {"message": <error text>}.
  void OnStreamAuthRejected(std::function<void(const Error&)> handler) override;

 private:
  struct PendingGRPCSend {
    frame::FrameType frameType = 0;
    frame::EncodedFrame data;
    uint64_t connID = 0;  // HELLO and AUTH: ConnID when queued; 0 otherwise
  };
  struct StreamState;
  using Stream = std::shared_ptr<StreamState>;
  using SendQueue = concurrency::BoundedQueue<PendingGRPCSend>;

  // Connection and receive side (grpc_transport.cpp, grpc_stream.cpp).
  Result<Stream> openStream();
  void teardown(const Stream& s);
  void recvLoop(Stream s);
  void deliver(const Stream& s, frame::FramePtr f);
  void streamEnded(const Error& err, int code);
  void triggerReconnect(const Stream& s);
  Status reconnect();
  Stream currentStream();

  // Send side (grpc_sender.cpp).
  void startLoops();
  void sendWorker(SendQueue& queue);
  void doSend(PendingGRPCSend item);
  bool waitSessionOpen();
  Stream awaitStreamForSend();
  void heartbeatLoop();
  void dropFrame(const PendingGRPCSend& item);

  const Options opts_;
  concurrency::Clock& clock_;
  const std::shared_ptr<TokenSource> tokens_;
  const std::shared_ptr<RawConnState> raw_;

  std::atomic<uint64_t> connID_{0};
  SessionGate gate_;
  std::mutex connectMu_;
  std::shared_mutex mu_;
  std::shared_ptr<grpc::Channel> conn_;  // guarded by mu_; the connected flag is set with it
  Stream stream_;                        // guarded by mu_
  concurrency::Signal streamUp_;         // guarded by mu_; released while a stream is installed
  std::mutex streamSendMu_;              // serialises writes and half-closes

  std::mutex authRejectedMu_;
  std::function<void(const Error&)> authRejected_;  // guarded by authRejectedMu_

  ReconnectKick kick_;
  std::chrono::nanoseconds backoff_ = grpcMinBackoff;  // used by the one running reconnect
  std::atomic<bool> reconnecting_{false};

  std::mutex closeMu_;
  bool closed_ = false;  // guarded by closeMu_
  std::once_flag loopsOnce_;

  SendQueue sendHighCh_{grpcHighQueue};
  SendQueue sendNormalCh_{grpcNormalQueue};
  SendQueue sendLowCh_{grpcLowQueue};
  SendQueue sendHandshakeCh_{grpcHandshakeQueue};
  SendQueue sendMediaCh_{grpcMediaQueue};

  // Receive, reconnect, worker, heartbeat and reconnect-handler threads.
  concurrency::TaskGroup tasks_;
};

// Creates a gRPC transport; never fails and does not connect.
Result<std::unique_ptr<Transport>> NewGRPCClient(
    const Options& opts, concurrency::Clock& clock = concurrency::Clock::system());

}  // namespace kandro::transport
