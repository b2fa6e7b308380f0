// One QUIC connection over ngtcp2 and GnuTLS, for either side: the client's
// transport and the loopback service's listener both drive it.
//
// A connection carries one bidirectional stream (the client opens it; the
// server adopts the first one the peer opens and ignores any other) and
// unreliable datagrams in both directions.
//
// Packet I/O is left to the owner: incoming packets go in through `feed`, a
// batch at a time, and outgoing ones leave through the `PacketSink` given at
// creation, as many as one flush wrote at once; both run on the io_context
// handed at creation, which also runs the connection's timer.
// The blocking operations (`waitHandshake`, `write`, `readExact`,
// `recvDatagram`) may be called from any other thread; they change the state
// under the connection's mutex and ask the io thread to send.
//
// Thread safety: every public operation may be called from any thread, except
// `feed` (io thread only) and the blocking operations (never on the io thread).
// At most one reader of the stream and one reader of datagrams at a time.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include <ngtcp2/ngtcp2.h>
#include <ngtcp2/ngtcp2_crypto.h>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/udp.hpp>
#include <boost/asio/steady_timer.hpp>

#include "internal/concurrency/context.h"
#include "internal/concurrency/signal.h"
#include "internal/errors/result.h"
#include "sdk/transport/quic/quic_tls.h"
#include "sdk/transport/quic/quic_trace.h"
#include "sdk/transport/quic/send_chunks.h"
#include "sdk/transport/quic/stream_buffer.h"
#include "sdk/transport/quic/udp_batch.h"

namespace kandro::transport::quic {

// ngtcp2's clock: the steady clock in nanoseconds.
inline uint64_t nowTs() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

using Endpoint = boost::asio::ip::udp::endpoint;
// Sends UDP datagrams to the connection's peer, one per packet of the batch;
// called on the io thread with the connection's mutex held.
using PacketSink = std::function<void(const PacketBatch&)>;

// QUIC settings of one connection.
struct ConnConfig {
  std::chrono::nanoseconds handshakeTimeout{std::chrono::seconds(8)};
  std::chrono::nanoseconds idleTimeout{std::chrono::seconds(2)};
  // Zero: no keep-alive.
  std::chrono::nanoseconds keepAlive{std::chrono::seconds(1)};
  uint64_t initialStreamWindow = 4u << 20;
  uint64_t maxStreamWindow = 32u << 20;
  uint64_t initialConnWindow = 8u << 20;
  uint64_t maxConnWindow = 64u << 20;
  // Largest DATAGRAM frame accepted from the peer.
  uint64_t maxDatagramFrameSize = 65535;
  // Many streams per connection (HTTP/3): the server adopts no stream, and
  // the data of every stream other than the primary one goes to the stream
  // handler (see `setStreamHandler`).
  bool multiStream = false;
  // Debug tracing; none when empty.
  TracerFactory tracer;
};

// Data of one of the extra streams, with the connection's
// mutex held: the handler must not call back into the connection. `fin`
// marks the end of the peer's direction (also for a reset stream); id -1
// with fin tells that the connection ended. The bytes are taken off the flow
// control windows at once, so the handler owns buffering them.
using StreamHandler = std::function<void(int64_t id, std::span<const uint8_t> data, bool fin)>;

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  // A client connection from `local` to `remote`; the handshake starts with
  // the first flush, which this call schedules.
  static Result<std::shared_ptr<Connection>> client(boost::asio::io_context& io,
                                                    const ConnConfig& cfg, Credentials creds,
                                                    Session tls, const Endpoint& local,
                                                    const Endpoint& remote, PacketSink sink);
  // A server connection for a client's first Initial packet (`hd` as
  // ngtcp2_accept decoded it). The caller feeds that packet next.
  static Result<std::shared_ptr<Connection>> server(boost::asio::io_context& io,
                                                    const ConnConfig& cfg, Credentials creds,
                                                    Session tls, const ngtcp2_pkt_hd& hd,
                                                    const Endpoint& local, const Endpoint& remote,
                                                    PacketSink sink);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // io thread: received UDP datagrams of this connection, in the order they
  // came. The packets they answer are written once, after the last.
  void feed(std::span<const PacketView> packets);
  void feed(PacketView packet) { feed(std::span<const PacketView>(&packet, 1)); }
  // io thread: a socket error of the client's own socket. Before the
  // handshake completed it ends the connection with `err`.
  void socketError(const kandro::Error& err);
  // Runs on the io thread, outside the lock, after incoming packets or a timer
  // changed something (data, datagrams, the end of the connection).
  void setEventHook(std::function<void()> hook);

  // Released when the handshake completed or the connection ended.
  concurrency::Signal established() const { return established_; }
  // Released when the connection ended.
  concurrency::Signal closedSignal() const { return closedSignal_; }
  // Waits for the handshake; the connection's error, or ctx's error (the
  // connection is then closed).
  Status waitHandshake(const concurrency::Context& ctx);

  // Client: opens the connection's bidirectional stream, waiting for stream
  // credit as long as the connection lives.
  Status openStream();
  // Bytes a writer may leave queued, not yet taken into packets, when its
  // write returns: like a socket's send buffer, it keeps the next write
  // queued before the connection runs dry.
  static constexpr uint64_t kWriteAhead = 256 * 1024;
  // Writes `bytes` on the stream and waits until the connection took all but
  // kWriteAhead of the stream's queued bytes for sending, at most until
  // `deadline` (real time). Fails with a time-out error at the deadline or
  // with the connection's error. The bytes stay with the connection until
  // the peer acknowledged them.
  Status write(std::vector<uint8_t> bytes, std::chrono::steady_clock::time_point deadline);
  // Queues bytes for the stream without waiting (the server side).
  void queueWrite(std::vector<uint8_t> bytes);
  // The same for a few bytes `head` (copied) followed by `bytes` (kept as
  // they are): a length prefix goes before a large record without copying it.
  void queueWrite(std::span<const uint8_t> head, std::vector<uint8_t> bytes);
  // Hands the buffers written to the stream, once the peer acknowledged them
  // whole, to `release` for reuse instead of freeing them. It is called with
  // the connection's lock held, from whichever thread handles the
  // acknowledgement: it must not call into the connection.
  void releaseWrittenTo(SendChunks::Release release);
  // Ends the sending direction of the stream (FIN after queued bytes).
  void closeWrite();
  // Reads exactly dst.size() bytes. ErrStreamEnded after a clean end of the
  // peer's direction, otherwise the connection's error.
  Status readExact(std::span<uint8_t> dst);
  // Copies up to dst.size() buffered stream bytes into `dst` without
  // waiting and answers how many (the server side).
  size_t readSome(std::span<uint8_t> dst);
  // Moves every buffered stream byte into `out` (the server side).
  void takeStreamData(std::vector<uint8_t>& out);
  // True once the peer ended its direction and every byte was taken.
  bool streamEnded() const;

  // Extra streams (multiStream connections). Data that arrives before the
  // handler is set is kept and handed over when it is set.
  void setStreamHandler(StreamHandler handler);
  // Opens a bidirectional or unidirectional stream of this side, waiting for
  // stream credit as long as the connection lives.
  Result<int64_t> openExtraStream(bool bidi);
  // Queues bytes on an extra stream without waiting; `fin` ends this side's
  // direction after them.
  Status writeExtra(int64_t id, std::vector<uint8_t> bytes, bool fin);

  // Queues one datagram. Fails at once with a DatagramTooLargeError when it
  // does not fit the path, or with the connection's error. A full queue
  // drops its oldest datagram.
  Status sendDatagram(std::span<const uint8_t> bytes);
  // The next received datagram; waits for it. Fails when the connection ends.
  Result<std::vector<uint8_t>> recvDatagram();
  // Moves every received datagram into `out` (the server side).
  void takeDatagrams(std::vector<std::vector<uint8_t>>& out);
  // Largest datagram payload the path carries; 0 before the handshake or when
  // the peer takes no datagrams.
  int64_t maxDatagramPayload() const;

  // Sends CONNECTION_CLOSE with application error 0 and `reason`, and ends
  // the connection. Any thread; no effect once closed.
  void close(const std::string& reason);
  bool isClosed() const;
  // Closed, and the close packet (when this side closed) has gone out: the
  // socket may go.
  bool finished() const;
  // Why the connection ended; success while it lives.
  kandro::Error closeError() const;
  // The reason phrase of the peer's CONNECTION_CLOSE with an application
  // error; empty while the connection lives and when it ended otherwise.
  std::string peerCloseReason() const;

 private:
  struct Private {};

 public:
  Connection(Private, bool server, boost::asio::io_context& io, const ConnConfig& cfg,
             Credentials creds, Session tls, const Endpoint& local, const Endpoint& remote,
             PacketSink sink);

 private:
  friend struct Callbacks;

  void initPath();
  Status finishInit(int rv);
  void scheduleFlush();
  void flushLocked();
  bool writeDatagramsLocked(size_t cap, uint64_t ts);
  bool writeStreamLocked(size_t cap, uint64_t ts);
  void commitPacketLocked(size_t n);
  void drainLocked();
  void notifyLocked();
  void armTimerLocked();
  void onTimer();
  void endLocked(kandro::Error err);
  void readFailedLocked(int rv);
  void writeCloseLocked(const ngtcp2_connection_close_error& ccerr);
  void traceClosedLocked(std::optional<uint64_t> transportCode, bool application,
                         std::string_view trigger);
  void startTrace(ngtcp2_settings& s, const ngtcp2_cid& scid);
  void runHook();
  void consumedLocked(size_t n);
  kandro::Error libError(int rv, const char* what);
  bool writeExtraLocked(size_t cap, uint64_t ts);
  void ackedExtraLocked(int64_t id, uint64_t upTo);

  struct OutStream {
    SendChunks bytes;
    bool finQueued = false, finSent = false, blocked = false;
  };

  boost::asio::io_context& io_;
  const ConnConfig cfg_;
  Credentials creds_;
  Session tls_;
  const Endpoint local_, remote_;
  PacketSink sink_;
  sockaddr_storage localAddr_{}, remoteAddr_{};
  ngtcp2_path path_{};
  ngtcp2_crypto_conn_ref connRef_{};
  ngtcp2_conn* conn_ = nullptr;
  const bool isServer_;

  mutable std::mutex mu_;
  std::condition_variable cv_;
  // Writers wait apart from the readers, and are woken only once the
  // connection took the bytes of the earliest waiting writer
  // (`sendWaitTarget_`, UINT64_MAX when none waits) or ended.
  std::condition_variable sendCv_;
  uint64_t sendWaitTarget_ = UINT64_MAX;
  bool handshakeDone_ = false;
  bool closed_ = false;
  kandro::Error closeErr_;
  std::string peerReason_;  // of the peer's application close
  int64_t streamId_ = -1;
  // Stream bytes written by the owner, until the peer acknowledged them.
  SendChunks streamOut_;
  bool finQueued_ = false, finSent_ = false, streamBlocked_ = false;
  StreamBuffer recvBuf_;
  bool recvFin_ = false;
  std::deque<std::vector<uint8_t>> dgramOut_, dgramIn_;
  bool flushPosted_ = false;
  // Waiters have something new (stream bytes taken or received, datagrams):
  // told once per batch of packets instead of once per packet.
  bool wake_ = false;
  PacketBatch out_;            // packets written and not yet handed to the sink
  bool closePending_ = false;  // close() posted its CONNECTION_CLOSE
  std::function<void()> hook_;
  StreamHandler streamHandler_;
  std::map<int64_t, OutStream> extra_;  // this side's extra streams with data to send
  // Extra-stream data that came before the stream handler was set.
  struct EarlyData {
    int64_t id;
    std::vector<uint8_t> data;
    bool fin;
  };
  std::vector<EarlyData> early_;
  std::shared_ptr<TraceSink> trace_;
  std::string inType_;  // the received packet being processed, for the tracer
  size_t inSize_ = 0;
  bool closeTraced_ = false;

  boost::asio::steady_timer timer_;
  // When the pending timer wait ends; UINT64_MAX when none is pending. A
  // later expiry leaves the wait alone (it ends early and is armed again).
  ngtcp2_tstamp armedAt_ = UINT64_MAX;
  concurrency::Signal established_, closedSignal_;
};

// The peer ended its sending direction of the stream.
KANDRO_SENTINEL inline const Error ErrStreamEnded = errors::sentinel("quic: stream closed by peer");

}  // namespace kandro::transport::quic
