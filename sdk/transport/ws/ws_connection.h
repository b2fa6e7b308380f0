// One WebSocket connection over TLS, with blocking operations for the
// transport's tasks.
//
// All socket work runs on the io_context handed to `dial` (one thread runs it
// for the owning transport); the blocking operations post their work there
// and wait for it, so no user code ever runs on the io thread. Deadlines are
// io timers that abort the socket when they pass: the pending operation then
// fails with a time-out error.
//
// Thread safety: any thread may call any operation, but at most one read and
// one write-type operation (write, ping, close) may be in progress at a time;
// the transport's locks ensure that. `closeSocket`, `setReadDeadline` and the
// pong handler may be used at any time.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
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

  // Reads the next message into `buf` (cleared first). Text and binary
  // messages are treated alike.
  Status read(boost::beast::flat_buffer& buf);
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

  // Aborts the network connection: pending and later operations fail.
  void closeSocket();

  // The TCP socket's descriptor, for socket options.
  int nativeHandle() const { return fd_; }
  const std::string& remoteAddr() const { return addr_; }

 private:
  using Stream =
      boost::beast::websocket::stream<boost::asio::ssl::stream<boost::asio::ip::tcp::socket>>;

  WsConnection(boost::asio::io_context& io, std::shared_ptr<boost::asio::ssl::context> tls);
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
  std::function<void()> onPong_;

  std::atomic<bool> aborted_{false};

  friend struct DialOp;
};

}  // namespace kandro::transport::ws
