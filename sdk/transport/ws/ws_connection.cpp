#include "sdk/transport/ws/ws_connection.h"

#include <future>

#include <fmt/format.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core/buffers_to_string.hpp>
#include <boost/beast/websocket/error.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "sdk/transport/net_errors.h"
#include "sdk/transport/tls_context.h"

namespace kandro::transport::ws {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using boost::system::error_code;

std::string WsCloseError::message() const {
  if (reason.empty()) return fmt::format("websocket: close {}", code);
  return fmt::format("websocket: close {} {}", code, reason);
}

namespace {

// Runs `start(done)` on the io thread and waits for `done` to be called there.
template <typename Start>
Status runOnIo(asio::io_context& io, Start start) {
  auto promise = std::make_shared<std::promise<Status>>();
  auto future = promise->get_future();
  asio::post(io, [promise, start = std::move(start)]() mutable {
    start([promise](Status s) { promise->set_value(std::move(s)); });
  });
  return future.get();
}

std::string joinHostPort(const std::string& host, const std::string& port) {
  if (host.find(':') != std::string::npos) return "[" + host + "]:" + port;
  return host + ":" + port;
}

struct DialState {
  bool finished = false;
  bool timedOut = false;
};

}  // namespace

WsConnection::WsConnection(asio::io_context& io, std::shared_ptr<asio::ssl::context> tls)
    : io_(io), tls_(std::move(tls)), ws_(io, *tls_), readTimer_(io), writeTimer_(io) {}

WsConnection::~WsConnection() = default;

struct DialOp {
  static asio::awaitable<kandro::Error> run(std::shared_ptr<WsConnection> self,
                                            WsConnection::DialParams p,
                                            std::shared_ptr<DialState> state) {
    error_code ec;
    auto& io = self->io_;
    auto resolver = std::make_shared<tcp::resolver>(io);
    auto timer = std::make_shared<asio::steady_timer>(io);
    const std::string addr = joinHostPort(p.host, p.port);
    self->addr_ = addr;

    if (p.timeout.count() > 0) {
      timer->expires_after(p.timeout);
      timer->async_wait([self, resolver, state](error_code tec) {
        if (tec || state->finished) return;
        state->timedOut = true;
        resolver->cancel();
        error_code ignored;
        beast::get_lowest_layer(self->ws_).close(ignored);
      });
    }
    auto finish = [&](kandro::Error e) {
      state->finished = true;
      timer->cancel();
      return e;
    };

    auto results = co_await resolver->async_resolve(p.host, p.port,
                                                    asio::redirect_error(asio::use_awaitable, ec));
    if (ec) {
      co_return finish(kandro::Error(std::make_shared<DnsError>(
          p.host, state->timedOut ? "i/o timeout" : ec.message(), state->timedOut)));
    }

    auto& socket = beast::get_lowest_layer(self->ws_);
    co_await asio::async_connect(socket, results, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) {
      co_return finish(
          netError("dial", "tcp", addr, state->timedOut ? asio::error::timed_out : ec));
    }
    self->fd_ = socket.native_handle();
    socket.set_option(tcp::no_delay(true), ec);

    SSL* ssl = self->ws_.next_layer().native_handle();
    if (Status s = prepareClientSsl(ssl, p.tls, p.host); !s.ok()) co_return finish(s);
    co_await self->ws_.next_layer().async_handshake(asio::ssl::stream_base::client,
                                                    asio::redirect_error(asio::use_awaitable, ec));
    if (ec) {
      if (state->timedOut) co_return finish(netError("read", "tcp", addr, asio::error::timed_out));
      co_return finish(handshakeError(ssl, ec, addr));
    }

    self->ws_.read_message_max(p.readLimit);
    self->ws_.auto_fragment(false);
    self->ws_.set_option(websocket::stream_base::timeout{websocket::stream_base::none(),
                                                         websocket::stream_base::none(), false});
    co_await self->ws_.async_handshake(addr, p.target,
                                       asio::redirect_error(asio::use_awaitable, ec));
    if (ec) {
      if (state->timedOut) co_return finish(netError("read", "tcp", addr, asio::error::timed_out));
      if (ec.category() ==
          websocket::make_error_code(websocket::error::upgrade_declined).category()) {
        co_return finish(errors::format("websocket: bad handshake ({})", ec.message()));
      }
      co_return finish(netError("read", "tcp", addr, ec));
    }

    std::weak_ptr<WsConnection> weak = self;
    self->ws_.control_callback([weak](websocket::frame_type kind, beast::string_view) {
      if (kind != websocket::frame_type::pong) return;
      if (auto c = weak.lock(); c && c->onPong_) c->onPong_();
    });
    co_return finish(kandro::Error());
  }
};

Result<std::shared_ptr<WsConnection>> WsConnection::dial(asio::io_context& io,
                                                         std::shared_ptr<asio::ssl::context> tls,
                                                         const DialParams& p) {
  std::shared_ptr<WsConnection> conn(new WsConnection(io, std::move(tls)));
  auto promise = std::make_shared<std::promise<kandro::Error>>();
  auto future = promise->get_future();
  auto state = std::make_shared<DialState>();
  asio::co_spawn(io, DialOp::run(conn, p, state),
                 [promise](std::exception_ptr ep, kandro::Error err) {
                   if (ep) err = errors::make("websocket: dial failed unexpectedly");
                   promise->set_value(std::move(err));
                 });
  if (kandro::Error err = future.get()) {
    conn->closeSocket();
    return err;
  }
  return conn;
}

kandro::Error WsConnection::mapError(const char* op, const error_code& ec, bool timedOut) {
  if (timedOut) return netError(op, "tcp", addr_, asio::error::timed_out);
  if (ec == websocket::error::closed) {
    auto reason = ws_.reason();
    return kandro::Error(std::make_shared<WsCloseError>(static_cast<uint16_t>(reason.code),
                                                        std::string(reason.reason.c_str())));
  }
  if (aborted_.load() &&
      (ec == asio::error::operation_aborted || ec == asio::error::bad_descriptor)) {
    return netError(op, "tcp", addr_, asio::error::operation_aborted);
  }
  return netError(op, "tcp", addr_, ec);
}

Status WsConnection::read(beast::flat_buffer& buf) {
  buf.clear();
  auto self = shared_from_this();
  return runOnIo(io_, [self, &buf](auto done) {
    self->ws_.async_read(buf, [self, done](error_code ec, size_t) {
      if (!ec) return done(okStatus());
      done(self->mapError("read", ec, self->readTimedOut_));
    });
  });
}

Status WsConnection::write(std::span<const uint8_t> bytes, std::chrono::nanoseconds deadline) {
  auto self = shared_from_this();
  return runOnIo(io_, [self, bytes, deadline](auto done) {
    self->writeTimedOut_ = false;
    self->writeTimer_.expires_after(deadline);
    self->writeTimer_.async_wait([self](error_code ec) {
      if (ec) return;
      self->writeTimedOut_ = true;
      self->abortOnIo();
    });
    self->ws_.binary(true);
    self->ws_.async_write(asio::buffer(bytes.data(), bytes.size()),
                          [self, done](error_code ec, size_t) {
                            self->writeTimer_.cancel();
                            if (!ec) return done(okStatus());
                            done(self->mapError("write", ec, self->writeTimedOut_));
                          });
  });
}

Status WsConnection::ping(std::string_view payload, std::chrono::nanoseconds deadline) {
  auto self = shared_from_this();
  std::string data(payload);
  return runOnIo(io_, [self, data, deadline](auto done) {
    self->writeTimedOut_ = false;
    self->writeTimer_.expires_after(deadline);
    self->writeTimer_.async_wait([self](error_code ec) {
      if (ec) return;
      self->writeTimedOut_ = true;
      self->abortOnIo();
    });
    self->ws_.async_ping(websocket::ping_data(data.c_str()), [self, done](error_code ec) {
      self->writeTimer_.cancel();
      if (!ec) return done(okStatus());
      done(self->mapError("write", ec, self->writeTimedOut_));
    });
  });
}

Status WsConnection::close(uint16_t code, std::chrono::nanoseconds deadline) {
  auto self = shared_from_this();
  return runOnIo(io_, [self, code, deadline](auto done) {
    self->writeTimedOut_ = false;
    self->writeTimer_.expires_after(deadline);
    self->writeTimer_.async_wait([self](error_code ec) {
      if (ec) return;
      self->writeTimedOut_ = true;
      self->abortOnIo();
    });
    self->ws_.async_close(websocket::close_reason(code), [self, done](error_code ec) {
      self->writeTimer_.cancel();
      if (!ec) return done(okStatus());
      done(self->mapError("write", ec, self->writeTimedOut_));
    });
  });
}

void WsConnection::setReadDeadline(std::chrono::nanoseconds d) {
  auto self = shared_from_this();
  asio::post(io_, [self, d] {
    self->readDeadline_ = std::chrono::steady_clock::now() + d;
    self->armReadTimer();
  });
}

void WsConnection::armReadTimer() {
  uint64_t gen = ++readTimerGen_;
  readTimer_.expires_at(readDeadline_);
  std::weak_ptr<WsConnection> weak = shared_from_this();
  readTimer_.async_wait([weak, gen](error_code ec) {
    auto self = weak.lock();
    if (!self || ec || gen != self->readTimerGen_) return;
    self->readTimedOut_ = true;
    self->abortOnIo();
  });
}

void WsConnection::setPongHandler(std::function<void()> onPong) {
  auto self = shared_from_this();
  asio::post(io_,
             [self, onPong = std::move(onPong)]() mutable { self->onPong_ = std::move(onPong); });
}

void WsConnection::abortOnIo() {
  aborted_.store(true);
  error_code ignored;
  auto& socket = beast::get_lowest_layer(ws_);
  socket.cancel(ignored);
  socket.shutdown(tcp::socket::shutdown_both, ignored);
  readTimer_.cancel();
}

void WsConnection::closeSocket() {
  aborted_.store(true);
  auto self = shared_from_this();
  asio::post(io_, [self] { self->abortOnIo(); });
}

}  // namespace kandro::transport::ws
