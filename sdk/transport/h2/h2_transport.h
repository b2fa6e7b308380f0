// HTTP2Transport: the transport of modes "h2" and "http2". The service pushes
// frames down one long-lived event stream (GET "/stream/h2", base64 frames in
// "frame" events) and every frame the client sends is the body of a POST to
// "/frames"; the answers to the HELLO and AUTH posts carry the service's
// HELLO and ROUTE. There is no session gate: a frame is posted as soon as the
// worker of its queue takes it.
//
// Tasks, all from creation to Close: the receive dispatcher (runs the
// handlers), one send worker per queue (high 64, normal 512, low 2048, and
// media 512, a queue of its own so that media never pushes out chat frames),
// and the heartbeat (a heartbeat frame every 10 s). Connect starts the session
// loop, which opens and reopens the event stream: after a lost stream it waits
// 1 s, after failed attempts 1 s doubling to 30 s; a kick cuts a wait short.
// A 401 on the stream is retried once with a refreshed token; a second one
// (or a failed refresh) stops the loop for good and reports the rejection.
// One io thread runs the HTTP/2 connection, which the stream and the POSTs
// share.
//
// IsConnected is true while the event stream is open.
//
// Thread safety: every operation may be called from any thread. Handlers run
// on the dispatcher, one frame at a time. Close must not be called from a
// handler or from the send-failure hook; the object must not be destroyed from
// any of its own callbacks.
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
#include "sdk/transport/eventstream/http_client.h"
#include "sdk/transport/eventstream/receive.h"
#include "sdk/transport/eventstream/send_queues.h"
#include "sdk/transport/eventstream/stream_transport.h"
#include "sdk/transport/h2/h2_client.h"
#include "sdk/transport/options.h"
#include "sdk/transport/reconnect_kick.h"
#include "sdk/transport/transport.h"

namespace kandro::transport {

inline constexpr std::chrono::seconds h2MinBackoff{1};
inline constexpr std::chrono::seconds h2MaxBackoff{30};
inline constexpr size_t h2RecvQueue = 128, h2HighQueue = 64, h2NormalQueue = 512, h2LowQueue = 2048,
                        h2MediaQueue = 512;

// One queued frame: its type (the POST answer handling depends on it) and its
// encoded bytes.
struct PendingHTTP2Send {
  frame::FrameType frameType = 0;
  frame::EncodedFrame data;
};

class HTTP2Transport final : public EventStreamTransport, public Interrupter {
 public:
  // `clock` drives the transport's waits (backoff, heartbeat, request
  // deadlines); socket deadlines run on the real clock. Starts the dispatcher,
  // the send workers and the heartbeat; does not connect.
  HTTP2Transport(Options opts, concurrency::Clock& clock);
  ~HTTP2Transport() override;

  Status Close() override;
  Status Connect() override;
  Status SendFrame(const frame::Frame& f) override;
  Status SendFrameMedia(const frame::Frame& f) override;

  void Interrupt() override;

 private:
  void sendWorker(concurrency::BoundedQueue<PendingHTTP2Send>& q);
  void sseLoop(concurrency::Context ctx, std::string resumeToken);
  void readStream(const concurrency::Context& ctx, HttpResponse& resp, bool wasConnected);
  void setStreamBody(HttpBody* body);

  std::unique_ptr<h2::H2Client> client_;

  std::mutex bodyMu_;
  HttpBody* streamBody_ = nullptr;  // guarded by bodyMu_; owned by the session loop

  std::mutex sseMu_;
  concurrency::CancelFunc sseCancel_;  // guarded by sseMu_
  SendQueues<PendingHTTP2Send> queues_{h2HighQueue, h2NormalQueue, h2LowQueue, h2MediaQueue};
};

// Creates an HTTP/2 transport; does not connect. Fails with "address required
// for http2 transport" when Addr is empty, then with "token required for http2
// transport" when Token is empty (even with a token source).
Result<std::unique_ptr<Transport>> NewHTTP2Transport(
    const Options& opts, concurrency::Clock& clock = concurrency::Clock::system());

}  // namespace kandro::transport
