// One HTTP/2 client connection over TLS (ALPN "h2"), driven by nghttp2: any
// number of requests share it, each with its response streamed as it arrives.
//
// All socket and nghttp2 work runs on the io_context handed to `dial` (one
// thread runs it for the owning transport). `roundTrip` and the bodies it
// hands out post their work there and wait with the concurrency kit, so no
// user code runs on the io thread. Response bodies are flow-controlled: the
// service can only send as far ahead of the reader as the stream window
// (1 MiB) allows.
//
// Thread safety: every operation may be called from any thread.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/stream.hpp>

#include "internal/errors/result.h"
#include "sdk/transport/eventstream/http_client.h"
#include "sdk/transport/tls_settings.h"

struct nghttp2_session;

namespace kandro::transport::h2 {

// The connection broke or closed before the request could be sent on it; a
// new connection may carry it.
KANDRO_SENTINEL inline const Error ErrConnUnusable =
    errors::sentinel("http2: connection is no longer usable");
KANDRO_SENTINEL inline const Error ErrBodyClosed = errors::sentinel("http2: response body closed");

struct StreamState;

class H2Connection : public std::enable_shared_from_this<H2Connection> {
 public:
  struct DialParams {
    std::string host;
    std::string port;
    TlsSettings tls;  // NextProtos is set to ["h2"]
    // Limit on TCP connect and TLS handshake together; zero or less: none.
    std::chrono::nanoseconds timeout{0};
  };

  // Connects, runs the TLS handshake and starts the HTTP/2 session.
  static Result<std::shared_ptr<H2Connection>> dial(boost::asio::io_context& io,
                                                    std::shared_ptr<boost::asio::ssl::context> tls,
                                                    const DialParams& p);
  ~H2Connection();

  // False once the connection failed, was closed or the server sent GOAWAY.
  bool usable() const { return usable_.load(); }

  // Sends one request and waits for its response head or the end of `ctx`.
  Result<HttpResponse> roundTrip(const HttpRequest& req, const concurrency::Context& ctx);

  // Ends the connection; open streams fail.
  void close();

 private:
  using Socket = boost::asio::ssl::stream<boost::asio::ip::tcp::socket>;
  friend struct H2DialOp;
  friend class H2Body;
  friend struct H2Callbacks;

  H2Connection(boost::asio::io_context& io, std::shared_ptr<boost::asio::ssl::context> tls);
  Status startSession();
  void submit(const std::shared_ptr<StreamState>& st);
  void readLoop();
  void flush();
  void fail(const kandro::Error& err);
  void cancelStream(const std::shared_ptr<StreamState>& st);
  void consume(int32_t streamId, size_t n);

  boost::asio::io_context& io_;
  std::shared_ptr<boost::asio::ssl::context> tls_;
  Socket socket_;
  std::string addr_;
  std::atomic<bool> usable_{false};

  // io-thread state
  nghttp2_session* session_ = nullptr;
  bool failed_ = false;
  bool writing_ = false;
  std::string pendingOut_;
  std::string writingOut_;
  std::array<uint8_t, 16384> readBuf_{};
  std::map<int32_t, std::shared_ptr<StreamState>> streams_;
};

}  // namespace kandro::transport::h2
