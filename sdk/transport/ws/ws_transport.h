// WsTransport: the transport of mode "ws". Every frame travels as one binary
// WebSocket message over TLS to "wss://<Addr>/ws".
//
// Tasks: one writer thread serves the send queues by priority for the whole
// life of the transport; one read thread runs per connection and calls the
// frame handlers; one reconnect thread redials a lost connection with a
// backoff of 1 s doubling to 30 s; an io thread runs the socket work: it
// reads ahead of the read thread, and writes the writer's frames in batches
// (the frames waiting when one may be written, then those that come while it
// is written or, kicked by SendFrame, after it), each batch under one write
// deadline, until HELLO or AUTH, a ping, a lost session or the end of the
// transport needs the writer again. Frames other than HELLO
// and AUTH wait in the writer until the service's ROUTE has opened the
// session gate of the current connection; HELLO and AUTH travel on a queue of
// their own that the writer serves even while it waits.
//
// Media frames have a queue of their own next to the normal queue, so that a
// flood of media that fills it only ever pushes out older media, never a
// message. A frame that the writer has to drop (no session or no connection
// within 5 s, or a failed write) is reported to Options.OnSendFailed.
//
// The writer's queues order what is given straight to the transport. A sender
// that sorts its frames itself asks SendCredit first: the transport is ready
// for more while no frame waits for the writer, so such a sender's frames
// reach the queues one at a time, after the one being written, and the
// sender's order is the order on the wire.
//
// Thread safety: every operation may be called from any thread. Handlers run
// on the read thread, one frame at a time; `Close` must not be called from a
// handler.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "internal/concurrency/bounded_queue.h"
#include "internal/concurrency/clock.h"
#include "internal/concurrency/context.h"
#include "internal/concurrency/signal.h"
#include "internal/concurrency/task_group.h"
#include "internal/concurrency/waiter.h"
#include "internal/errors/result.h"
#include "pkg/frame/encoded_frame.h"
#include "sdk/transport/options.h"
#include "sdk/transport/reconnect_kick.h"
#include "sdk/transport/send_credit.h"
#include "sdk/transport/session_gate.h"
#include "sdk/transport/transport.h"
#include "sdk/transport/transport_base.h"
#include "sdk/transport/ws/ws_connection.h"

namespace kandro::transport {

// Fixed values of the transport.
inline constexpr std::chrono::seconds wsWriteWait{5};
inline constexpr std::chrono::seconds wsMinBackoff{1};
inline constexpr std::chrono::seconds wsMaxBackoff{30};
inline constexpr size_t wsHighQueue = 64, wsNormalQueue = 512, wsLowQueue = 2048,
                        wsHandshakeQueue = 4, wsMediaQueue = 512;
// The transport is ready for more (SendCredit) while fewer frames given to
// SendFrame than this wait for the writer; the frame being written does not
// count.
inline constexpr size_t wsFramesAhead = 1;
// Frames the writer hands to the connection in one batch at most.
inline constexpr size_t wsBatchFrames = 64;

class WsTransport final : public TransportBase,
                          public Kicker,
                          public Interrupter,
                          public ConnectionCounter,
                          public CallModeSwitch,
                          public SendCredit {
 public:
  // `clock` drives the transport's waits (backoff, pings, session and
  // connection waits); socket deadlines run on the real clock.
  WsTransport(Options opts, concurrency::Clock& clock);
  ~WsTransport() override;

  Status Close() override;
  Status Connect() override;
  Status SendFrame(const frame::Frame& f) override;
  Status SendFrameMedia(const frame::Frame& f) override;

  void Kick() override { kick_.fire(); }
  void Interrupt() override;
  uint64_t ConnID() override { return connID_.load(); }
  void SetCallMode(bool on) override;
  concurrency::Case ReadyForMore() override;

 private:
  struct HandshakeWrite {
    frame::EncodedFrame data;
    uint64_t connID = 0;
  };
  using Conn = std::shared_ptr<ws::WsConnection>;

  Status dial();
  Status dialOnce(const TlsSettings& tls);
  void readPump(Conn conn);
  void reconnectLoop();
  void writePump();
  size_t framesWaiting() const;
  void writePing();
  std::optional<Conn> awaitConnForWrite();
  bool waitSessionOpen();
  void doWrite(frame::EncodedFrame bytes);
  void writeNow(HandshakeWrite hw);
  // Writes `bytes` and the frames that wait behind it as one batch, and the
  // frames that come while it is written after it.
  void writeOn(const Conn& conn, frame::EncodedFrame bytes);
  // Adds the frames that wait (without waiting) to `batch_`.
  void gatherBatch();
  // The next frame that waits, by priority; none when there is none.
  std::optional<frame::EncodedFrame> nextWaiting();
  // True when the writer's own turn must come next: HELLO or AUTH waits, a
  // ping is due or the transport closes.
  bool writerNeeded() const;
  ws::WsConnection::MessageList batchMessages();
  // Wakes a go that waits on the io thread for frames; any thread.
  void kickDrain();
  // On the io thread: the go no longer waits.
  void endDrainWait();
  void dropFrame(frame::EncodedFrame bytes);
  void signalDisconnect(const Conn& conn);
  Status ensureConnected();
  void setSocketMode(const Conn& conn, bool call);

  const Options opts_;
  const std::string urlStr_;
  concurrency::Clock& clock_;

  std::atomic<uint64_t> connID_{0};
  std::shared_mutex mu_;
  Conn conn_;                   // guarded by mu_; the connected flag is set with it
  bool inCall_;                 // guarded by mu_
  concurrency::Signal connUp_;  // guarded by mu_; released while a connection is installed
  std::mutex writeMu_;

  concurrency::BoundedQueue<frame::EncodedFrame> writeHighCh_{wsHighQueue};
  concurrency::BoundedQueue<frame::EncodedFrame> writeNormalCh_{wsNormalQueue};
  concurrency::BoundedQueue<frame::EncodedFrame> writeLowCh_{wsLowQueue};
  concurrency::BoundedQueue<frame::EncodedFrame> writeMediaCh_{wsMediaQueue};
  concurrency::BoundedQueue<HandshakeWrite> writeHandshakeCh_{wsHandshakeQueue};
  concurrency::WaitSource frameTaken_;  // notified when the writer takes a frame, and on Close
  // Writer-task state (also used on the io thread while the writer waits for
  // a batch): the batch being written and its bytes, frames of a failed
  // batch that were not reached (written before the queues), and the next
  // ping.
  std::vector<frame::EncodedFrame> batch_;
  std::array<std::span<const uint8_t>, wsBatchFrames> batchBytes_;
  std::deque<frame::EncodedFrame> carried_;
  concurrency::TimePoint nextPing_{};
  // Up while a go waits on the io thread for frames and no kick is on its
  // way; `waitingConn_` (io thread only) is the connection of that go.
  std::atomic<bool> drainIdle_{false};
  Conn waitingConn_;
  concurrency::BoundedQueue<bool> disconnectCh_{1};
  SessionGate gate_;
  ReconnectKick kick_;
  std::chrono::nanoseconds backoff_ = wsMinBackoff;

  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> ioWork_;
  std::thread ioThread_;
  concurrency::TaskGroup tasks_;  // writer, reconnect, read and reconnect-handler tasks
};

// Creates a WebSocket transport; does not connect. Fails with "address
// required for ws transport" when Addr is empty.
Result<std::unique_ptr<Transport>> NewWsTransport(
    const Options& opts, concurrency::Clock& clock = concurrency::Clock::system());

}  // namespace kandro::transport
