// QuicTransport: the transport of mode "quic". Frames travel on one
// bidirectional QUIC stream per connection as length-prefixed records (a
// 4-byte big-endian length, then one encoded frame), after a 9-byte preface
// that the client writes first; media frames travel as QUIC datagrams, one
// encoded frame each, in both directions. Application protocol "h3".
//
// Tasks: per connection a stream reader, a datagram reader and a heartbeat
// (a type-10 frame every 10 s); one reconnect task per transport redials a
// lost connection with a doubling backoff (1 s to 30 s by default); an io
// thread runs the UDP sockets and the QUIC timers. There is no writer task:
// `SendFrame` writes on the stream itself under a write lock with a
// deadline (5 s, 60 s for bulk priorities 8 and 16). Frames other than HELLO
// and AUTH wait up to 5 s for the session gate, which the service's ROUTE
// opens. A frame that cannot be written (no connection, no session, a failed
// write) is reported to Options.OnSendFailed as well as returned as an error.
//
// Media never waits behind frames or the gate: datagrams go to a queue of
// their own in the connection, which drops its oldest entry when full.
//
// Thread safety: every operation may be called from any thread. Handlers run
// on the reader tasks, one frame at a time per task; `Close` must not be
// called from a handler.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <shared_mutex>
#include <thread>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "internal/concurrency/bounded_queue.h"
#include "internal/concurrency/clock.h"
#include "internal/concurrency/context.h"
#include "internal/concurrency/task_group.h"
#include "internal/errors/result.h"
#include "pkg/frame/encoded_frame.h"
#include "sdk/transport/options.h"
#include "sdk/transport/quic/quic_conn.h"
#include "sdk/transport/reconnect_kick.h"
#include "sdk/transport/session_gate.h"
#include "sdk/transport/tls_settings.h"
#include "sdk/transport/transport.h"
#include "sdk/transport/transport_base.h"

namespace kandro::transport {

// The first bytes of every frame stream: 0x00 0xC0 0x00, "KNDQ", 0x00 0x01.
inline constexpr std::array<uint8_t, 9> quicPreface{0x00, 0xC0, 0x00, 'K', 'N',
                                                    'D',  'Q',  0x00, 0x01};
// Largest record accepted from the service; a larger length ends the
// connection.
inline constexpr uint32_t quicMaxRecord = 10485760;
// How long a frame waits for the session gate.
inline constexpr std::chrono::seconds quicSessionWait{5};

class QuicTransport final : public TransportBase,
                            public Kicker,
                            public Interrupter,
                            public ConnectionCounter {
 public:
  // `clock` drives the transport's waits (backoff, heartbeat, session gate);
  // QUIC timers and write deadlines run on the real clock.
  QuicTransport(Options opts, concurrency::Clock& clock);
  ~QuicTransport() override;

  Status Close() override;
  Status Connect() override;
  Status SendFrame(const frame::Frame& f) override;
  Status SendFrameMedia(const frame::Frame& f) override;

  void Kick() override { kick_.fire(); }
  void Interrupt() override;
  uint64_t ConnID() override { return connID_.load(); }

 private:
  using Conn = std::shared_ptr<quic::Connection>;

  Result<Conn> dial();
  void startLoops(const Conn& conn);
  bool isCurrent(const Conn& conn);
  void readLoop(Conn conn);
  void readDatagramLoop(Conn conn);
  void heartbeatLoop(Conn conn);
  void reconnectLoop();
  void signalDisconnect(const Conn& conn);
  // Writes `record` (4 bytes left for the length prefix, then the encoded
  // frame) on the stream.
  Status writeRecord(const Conn& conn, std::vector<uint8_t> record, uint8_t priority);
  Status failSend(const frame::Frame& f, Status err);

  // Declared first so that it outlives every connection bound to it.
  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> ioWork_;

  std::atomic<uint64_t> connID_{0};
  const Options opts_;
  const std::string addr_;
  const TlsSettings tlsCfg_;
  const std::chrono::nanoseconds dialTimeout_;
  concurrency::Clock& clock_;

  std::shared_mutex mu_;
  Conn conn_;  // guarded by mu_; the connected flag is set with it
  std::mutex writeMu_;

  SessionGate gate_;
  concurrency::BoundedQueue<bool> disconnectCh_{1};
  std::chrono::nanoseconds backoff_;
  ReconnectKick kick_;
  const std::chrono::nanoseconds maxBackoff_;

  std::thread ioThread_;
  concurrency::TaskGroup wg_;
};

// Creates a QUIC transport; does not connect. Fails with "address required
// for quic transport" when Addr is empty and with "token is required for quic
// transport" when Token is empty and Bootstrap is not set.
Result<std::unique_ptr<Transport>> NewQuicTransport(
    const Options& opts, concurrency::Clock& clock = concurrency::Clock::system());

}  // namespace kandro::transport
