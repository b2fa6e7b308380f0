// One WebSocket connection over TLS, owned by the io thread.
//
// All socket work runs on the io_context handed to `dial` (one thread runs it
// for the owning transport); no user code ever runs on the io thread. Once
// `startReading` is called, the io thread reads messages continuously into a
// small ring of buffers, ahead of the caller, and `read` hands them over one
// at a time; when the ring is full the io thread stops reading until the
// caller has taken half of it. A reader that finds the ring empty sleeps
// until the io thread puts a message in it or the loop ends; it never looks
// again on its own. The io thread wakes it once the work it has in hand is
// done, so that messages that arrive together cost one wake. Writes hand a batch of messages to the
// io thread, which writes them back to back under one deadline and answers once for the go; while a
// batch of several messages is written the TCP socket is corked, so that they leave in as few
// segments as they fill, and it is uncorked as soon as the batch's last message is written, so that
// nothing of the batch waits for later writes. A go may ask its refill for more batches, and wait
// on the io thread (with no deadline running) until it is resumed. Deadlines are io timers that
// abort the socket when they pass: the pending operation then fails with a time-out error.
//
// Thread safety: any thread may call any operation, but at most one thread
// reads and at most one write-type operation (write, ping, close) may be in
// progress at a time; the transport's locks ensure that. `closeSocket`,
// `setReadDeadline` and the pong handler may be used at any time.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/stream.hpp>

#include "internal/errors/result.h"
#include "sdk/transport/tls_settings.h"

namespace kandro::transport::ws {

// The peer closed the WebSocket with a close message.
class WsCloseError final : public ErrorValue {
 public:
  WsCloseError(uint16_t code, std::string reason) : code(code), reason(std::move(reason)) {}
  std::string message() const override;
  const uint16_t code;
  const std::string reason;
};

struct BatchWrite;

class WsConnection : public std::enable_shared_from_this<WsConnection> {
 public:
  struct DialParams {
    std::string host;
    std::string port;
    std::string target = "/ws";
    TlsSettings tls;
    // Limit on the whole dial (TCP, TLS and upgrade); zero or less: none.
    std::chrono::nanoseconds timeout{0};
    // Largest message accepted, in bytes.
    uint64_t readLimit = 0;
  };

  // Connects, runs the TLS handshake and the WebSocket upgrade.
  static Result<std::shared_ptr<WsConnection>> dial(boost::asio::io_context& io,
                                                    std::shared_ptr<boost::asio::ssl::context> tls,
                                                    const DialParams& p);
  ~WsConnection();

  // Starts the io thread's read loop; called once, before the first `read`.
  void startReading();
  // Waits for the next message and points `message` at its bytes, which stay
  // valid until the next call. Text and binary messages are treated alike.
  // Messages that arrived before a failure are handed over first, unless the
  // socket was aborted here (closeSocket or a deadline).
  Status read(std::span<const uint8_t>& message);

  // What a batch write did: the messages at the front of the last batch that
  // were written whole, and the error of the one after them (none when all
  // were).
  struct WriteOutcome {
    size_t written = 0;
    Status status;
  };
  using MessageList = std::span<const std::span<const uint8_t>>;
  // What a refill gives: the next batch of the same go; or no messages, and
  // then `wait` tells whether the go waits for `resumeWrites` (true) or ends.
  struct Refilled {
    MessageList messages;
    bool wait = false;
  };
  // Asked on the io thread once a batch is written, and again on each
  // `resumeWrites` while the go waits. It must not block, and its bytes must
  // stay valid until the next call or the end of the go.
  using Refill = std::function<Refilled()>;
  using WriteDone = std::function<void(WriteOutcome)>;
  // Writes each entry of `messages` as one binary message, in order and back
  // to back, within one `deadline`; then the batches that `refill` gives,
  // each within a deadline of the same length. Stops at the first failure.
  // The bytes must stay valid until the call returns.
  WriteOutcome writeBatch(MessageList messages, std::chrono::nanoseconds deadline,
                          const Refill& refill);
  // The same go without waiting for it: `done` runs on the io thread once the
  // go has ended. While the go waits for more (a refill answered `wait`), no
  // write deadline runs; an abort of the socket then ends the go with every
  // message written.
  void startWriteBatch(MessageList messages, std::chrono::nanoseconds deadline, Refill refill,
                       WriteDone done);
  // On the io thread: asks the refill of a waiting go again; does nothing
  // when no go waits.
  void resumeWrites();
  // Writes one binary message within `deadline`.
  Status write(std::span<const uint8_t> bytes, std::chrono::nanoseconds deadline);
  // Writes a ping control message within `deadline`.
  Status ping(std::string_view payload, std::chrono::nanoseconds deadline);
  // Sends a close message with `code` and waits (at most `deadline`) for the
  // closing handshake.
  Status close(uint16_t code, std::chrono::nanoseconds deadline);

  // Sets the read deadline to now + `d`; when it passes, the socket is aborted
  // and the pending read fails with a time-out.
  void setReadDeadline(std::chrono::nanoseconds d);
  // Runs on the io thread for every pong received (while a read is pending).
  void setPongHandler(std::function<void()> onPong);

  // What becomes of the messages received but not read yet when the socket
  // is aborted.
  enum class Received {
    kDropped,     // read() ends at once: the connection is given up
    kHandedOver,  // read() still hands them over, then ends: the connection was lost
  };
  // Aborts the network connection: pending and later operations fail.
  void closeSocket(Received received = Received::kDropped);

  // The TCP socket's descriptor, for socket options.
  int nativeHandle() const { return fd_; }
  const std::string& remoteAddr() const { return addr_; }

 private:
  using Stream =
      boost::beast::websocket::stream<boost::asio::ssl::stream<boost::asio::ip::tcp::socket>>;

  // Messages read ahead of the caller at most.
  static constexpr size_t kInboxSlots = 16;
  // A slot's buffer that grew past this for a big message is let go once the
  // message has been handed over.
  static constexpr size_t kKeptSlotCapacity = 64 * 1024;

  WsConnection(boost::asio::io_context& io, std::shared_ptr<boost::asio::ssl::context> tls);
  void readNextOnIo();
  // Wakes the reader once the io thread's handlers in hand have run.
  void wakeReaderSoon();
  // Stops the read loop with `err` and wakes the reader; unlocks `lk`.
  void endInbox(std::unique_lock<std::mutex>& lk, kandro::Error err);
  void beginGoOnIo(std::shared_ptr<BatchWrite> batch);
  // Corks the socket for a batch of several messages.
  void corkFor(MessageList messages);
  void setCork(bool on);
  void writeNextOnIo(std::shared_ptr<BatchWrite> batch);
  // The write deadline of the operation in progress: now + `deadline`; one
  // timer serves the deadlines of back-to-back operations.
  void armWriteTimer(std::chrono::nanoseconds deadline);
  void startWriteTimer();
  // No write in progress: a running timer ends quietly when it fires.
  void disarmWriteTimer();
  void armReadTimer();
  void abortOnIo();
  kandro::Error mapError(const char* op, const boost::system::error_code& ec, bool timedOut);

  boost::asio::io_context& io_;
  std::shared_ptr<boost::asio::ssl::context> tls_;
  Stream ws_;
  boost::asio::steady_timer readTimer_;
  boost::asio::steady_timer writeTimer_;
  std::string addr_;
  int fd_ = -1;

  // io-thread state
  std::chrono::steady_clock::time_point readDeadline_{};
  uint64_t readTimerGen_ = 0;
  bool readTimedOut_ = false;
  bool writeTimedOut_ = false;
  static constexpr std::chrono::steady_clock::time_point kNoWriteDeadline =
      std::chrono::steady_clock::time_point::max();
  std::chrono::steady_clock::time_point writeDeadline_ = kNoWriteDeadline;
  bool writeTimerRunning_ = false;
  bool corked_ = false;  // TCP_CORK is set: a batch of several messages is being written
  std::function<void()> onPong_;
  bool readPaused_ = false;                // the ring was full when the last read completed
  bool readerWakeQueued_ = false;          // a wake of the reader waits on the io thread
  std::shared_ptr<BatchWrite> waitingGo_;  // a go whose refill answered `wait`

  // The read ring, shared by the io thread and the reader under `inboxMu_`:
  // slot `inboxHead_` is the message handed to the reader (when
  // `inboxHeld_`), the `inboxReady_` slots after it wait for the reader, and
  // the slot after those is the one the io thread reads into.
  std::mutex inboxMu_;
  std::condition_variable inboxCv_;
  std::array<boost::beast::flat_buffer, kInboxSlots> inbox_;
  size_t inboxHead_ = 0;
  size_t inboxReady_ = 0;
  bool inboxHeld_ = false;
  bool inboxEnded_ = false;  // the read loop has stopped with `inboxEnd_`
  Status inboxEnd_;

  std::atomic<bool> aborted_{false};
  std::atomic<bool> dropReceived_{false};  // closeSocket(kDropped)

  friend struct DialOp;
  friend struct BatchWrite;
};

}  // namespace kandro::transport::ws
