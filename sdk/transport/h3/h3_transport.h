// HTTP3Transport: the transport of modes "h3" and "http3". The service pushes
// frames down an event stream (GET "/stream", base64 frames in "frame"
// events) on a QUIC connection dialled for each stream attempt; every frame
// the client sends is the body of a POST to "/frames" on a pooled connection
// of its own; the answers to the HELLO and AUTH posts carry the service's
// HELLO and ROUTE. Media frames travel both ways as HTTP datagrams bound to the
// event-stream request, while the service's SETTINGS enable them; there is no
// other way to send media on this transport.
//
// Tasks, all from creation to Close: the receive dispatcher, one send worker
// per queue (high 64, normal 512, low 2048) and the heartbeat (a heartbeat
// frame every 10 s). Connect starts a stream loop: each attempt dials, sends
// the GET, waits up to 3 s for the service's SETTINGS to decide on datagrams
// and reads the body; every end of an attempt doubles the wait from 1 s to
// 30 s, also the end of a stream that was open; only a kick brings it back
// to 1 s. A 401 is retried once with a refreshed token, once in the life of
// the stream loop: a later 401 stops it for good. Frames posted apart (SendFrameApart) skip the
// queues, at most 8 at once.
//
// IsConnected is true while an event stream is open.
//
// Thread safety: every operation may be called from any thread. Handlers run
// on the dispatcher, and media handlers also on the datagram reader. Close
// must not be called from a handler or from the send-failure hook.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "internal/concurrency/clock.h"
#include "internal/concurrency/context.h"
#include "internal/concurrency/signal.h"
#include "internal/concurrency/task_group.h"
#include "pkg/frame/encoded_frame.h"
#include "sdk/transport/auth_rejection.h"
#include "sdk/transport/eventstream/receive.h"
#include "sdk/transport/eventstream/send_queues.h"
#include "sdk/transport/eventstream/stream_transport.h"
#include "sdk/transport/h3/h3_client.h"
#include "sdk/transport/options.h"
#include "sdk/transport/reconnect_kick.h"
#include "sdk/transport/tls_settings.h"
#include "sdk/transport/transport.h"

namespace kandro::transport {

inline constexpr std::chrono::seconds h3MinBackoff{1};
inline constexpr std::chrono::seconds h3MaxBackoff{30};
inline constexpr size_t h3RecvQueue = 128, h3HighQueue = 64, h3NormalQueue = 512, h3LowQueue = 2048;
// Requests apart under way at once.
inline constexpr int32_t h3MaxUrgent = 8;

struct PendingHTTP3Send {
  frame::FrameType frameType = 0;
  frame::EncodedFrame data;
};

class HTTP3Transport final : public EventStreamTransport, public Interrupter, public UrgentSender {
 public:
  // `clock` drives the transport's waits (backoff, heartbeat, settings wait,
  // request deadlines); QUIC timers run on the real clock.
  HTTP3Transport(Options opts, concurrency::Clock& clock);
  ~HTTP3Transport() override;

  Status Close() override;
  Status Connect() override;
  Status SendFrame(const frame::Frame& f) override;
  Status SendFrameMedia(const frame::Frame& f) override;
  Status SendFrameApart(const frame::Frame& f) override;
  bool MediaDatagramsSupported() const { return datagramsOK_.load(); }

  void Interrupt() override;

 private:
  using Conn = std::shared_ptr<h3::H3ClientConn>;

  Result<Conn> dial(const concurrency::Context& ctx);
  void streamLoop();
  Status connectOnce();
  Status streamAttempt(const Conn& conn, const concurrency::Signal& done);
  Status readSSEBody(HttpBody& body);
  void readH3DatagramLoop(Conn conn, int64_t streamId, concurrency::Signal done);
  void sendWorker(concurrency::BoundedQueue<PendingHTTP3Send>& q);
  void doHTTPPost(PendingHTTP3Send item, bool reportFailure);

  TlsSettings tlsCfg_;
  const bool traced_;  // the debug tracer is on

  std::unique_ptr<h3::H3Client> client_;

  std::atomic<bool> everConnected_{false};
  std::mutex streamMu_;
  Conn streamConn_;             // guarded by streamMu_
  int64_t requestStream_ = -1;  // guarded by streamMu_; -1 between attempts

  // The media queue of SendQueues stays unused: media leaves as datagrams.
  SendQueues<PendingHTTP3Send> queues_{h3HighQueue, h3NormalQueue, h3LowQueue, 1};
  std::atomic<bool> datagramsOK_{false};
  std::atomic<int32_t> urgent_{0};
};

// Creates an HTTP/3 transport; does not connect. Fails with "address required
// for http3 transport" when Addr is empty, then with "token required for http3
// transport" when Token is empty (even with a token source).
Result<std::unique_ptr<Transport>> NewHTTP3Transport(
    const Options& opts, concurrency::Clock& clock = concurrency::Clock::system());

}  // namespace kandro::transport
