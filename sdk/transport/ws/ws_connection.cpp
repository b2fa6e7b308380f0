#include "sdk/transport/ws/ws_connection.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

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
template <typename R = Status, typename Start>
R runOnIo(asio::io_context& io, Start start) {
  auto promise = std::make_shared<std::promise<R>>();
  auto future = promise->get_future();
  asio::post(io, [promise, start = std::move(start)]() mutable {
    start([promise](R r) { promise->set_value(std::move(r)); });
  });
  return future.get();
}

std::string joinHostPort(const std::string& host, const std::string& port) {
  if (host.find(':') != std::string::npos) return "[" + host + "]:" + port;
  return host + ":" + port;
}

constexpr size_t kMaskBufferBytes = 64 * 1024;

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
    // Client messages are masked through this buffer, one TLS write each time
    // it fills: the default of 4 KiB would split a file chunk into hundreds.
    self->ws_.write_buffer_bytes(kMaskBufferBytes);
    self->ws_.binary(true);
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

void WsConnection::startReading() {
  auto self = shared_from_this();
  asio::post(io_, [self] { self->readNextOnIo(); });
}

void WsConnection::readNextOnIo() {
  size_t slot;
  {
    std::unique_lock lk(inboxMu_);
    if (inboxEnded_) return;
    if (aborted_.load()) {
      endInbox(lk, mapError("read", asio::error::operation_aborted, readTimedOut_));
      return;
    }
    const size_t busy = inboxReady_ + (inboxHeld_ ? 1 : 0);
    if (busy == kInboxSlots) {
      readPaused_ = true;  // the reader resumes the loop when it frees a slot
      return;
    }
    readPaused_ = false;
    slot = (inboxHead_ + busy) % kInboxSlots;
  }
  beast::flat_buffer& buf = inbox_[slot];
  buf.clear();
  if (buf.capacity() > kKeptSlotCapacity) buf.shrink_to_fit();
  auto self = shared_from_this();
  ws_.async_read(buf, [self](error_code ec, size_t) {
    std::unique_lock lk(self->inboxMu_);
    if (ec) return self->endInbox(lk, self->mapError("read", ec, self->readTimedOut_));
    ++self->inboxReady_;
    lk.unlock();
    self->readNextOnIo();
    self->wakeReaderSoon();
  });
}

void WsConnection::wakeReaderSoon() {
  // The wake waits behind what the io thread has in hand now (the other
  // messages of the same arrival, the writes that came with them), so that
  // the reader is woken once for all of them, and, when it shares this
  // thread's processor, takes it over only once that work is done.
  if (readerWakeQueued_) return;
  readerWakeQueued_ = true;
  auto self = shared_from_this();
  asio::post(io_, [self] {
    self->readerWakeQueued_ = false;
    self->inboxCv_.notify_one();
  });
}

void WsConnection::endInbox(std::unique_lock<std::mutex>& lk, kandro::Error err) {
  inboxEnded_ = true;
  readPaused_ = false;
  inboxEnd_ = std::move(err);
  lk.unlock();
  inboxCv_.notify_one();
}

Status WsConnection::read(std::span<const uint8_t>& message) {
  std::unique_lock lk(inboxMu_);
  if (inboxHeld_) {
    // The message handed over last time is done with: its slot is free.
    inboxHeld_ = false;
    inboxHead_ = (inboxHead_ + 1) % kInboxSlots;
    // A paused loop resumes once half the ring is free, so that it reads
    // several messages for each time it is started again.
    if (readPaused_ && inboxReady_ <= kInboxSlots / 2) {
      readPaused_ = false;
      auto self = shared_from_this();
      asio::post(io_, [self] { self->readNextOnIo(); });
    }
  }
  // Once the connection is given up, the messages still waiting are not
  // handed over: the loop's end follows promptly. A lost one hands over what
  // it received before it ends.
  inboxCv_.wait(lk, [this] { return inboxEnded_ || (inboxReady_ > 0 && !dropReceived_.load()); });
  if (inboxEnded_ && (inboxReady_ == 0 || dropReceived_.load())) return inboxEnd_;
  --inboxReady_;
  inboxHeld_ = true;
  auto data = inbox_[inboxHead_].cdata();
  message = std::span<const uint8_t>(static_cast<const uint8_t*>(data.data()), data.size());
  return okStatus();
}

void WsConnection::armWriteTimer(std::chrono::nanoseconds deadline) {
  writeTimedOut_ = false;
  writeDeadline_ = std::chrono::steady_clock::now() + deadline;
  // A timer still running for an earlier deadline moves on to this one when
  // it fires, so that back-to-back batches re-arm no timer of their own.
  if (!writeTimerRunning_) startWriteTimer();
}

void WsConnection::startWriteTimer() {
  writeTimerRunning_ = true;
  writeTimer_.expires_at(writeDeadline_);
  std::weak_ptr<WsConnection> weak = shared_from_this();
  writeTimer_.async_wait([weak](error_code ec) {
    auto self = weak.lock();
    if (!self) return;
    self->writeTimerRunning_ = false;
    if (ec || self->writeDeadline_ == kNoWriteDeadline) return;
    if (std::chrono::steady_clock::now() < self->writeDeadline_) return self->startWriteTimer();
    self->writeTimedOut_ = true;
    self->abortOnIo();
  });
}

void WsConnection::disarmWriteTimer() { writeDeadline_ = kNoWriteDeadline; }

// One go on its way through the io thread: the batch being written, how far
// the writes have got, and the caller's refill and completion.
struct BatchWrite {
  std::span<const std::span<const uint8_t>> messages;
  size_t next = 0;
  std::chrono::nanoseconds deadline{0};
  WsConnection::Refill refill;
  WsConnection::WriteDone done;
};

void WsConnection::corkFor(MessageList messages) {
  // One message has nothing to share its segments with.
  if (messages.size() < 2) return;
  setCork(true);
}

void WsConnection::setCork(bool on) {
  if (corked_ == on) return;
  corked_ = on;
  // Clearing the option sends what it held at once. A failure only costs the
  // coalescing: the writes themselves go on either way.
  const int value = on ? 1 : 0;
  (void)::setsockopt(fd_, IPPROTO_TCP, TCP_CORK, &value, sizeof value);
}

void WsConnection::writeNextOnIo(std::shared_ptr<BatchWrite> batch) {
  if (batch->next == batch->messages.size()) {
    disarmWriteTimer();
    // The batch is written: its last segment leaves now, not with the next
    // batch or after the kernel's own wait.
    setCork(false);
    Refilled more = batch->refill ? batch->refill() : Refilled{};
    if (more.messages.empty()) {
      if (more.wait && !aborted_.load()) {
        waitingGo_ = std::move(batch);
        return;
      }
      return batch->done(WriteOutcome{batch->next, okStatus()});
    }
    // The next batch of the same go, under a deadline of its own.
    batch->messages = more.messages;
    batch->next = 0;
    armWriteTimer(batch->deadline);
    corkFor(batch->messages);
  }
  std::span<const uint8_t> bytes = batch->messages[batch->next];
  auto self = shared_from_this();
  ws_.async_write(asio::buffer(bytes.data(), bytes.size()),
                  [self, batch = std::move(batch)](error_code ec, size_t) mutable {
                    if (ec) {
                      self->disarmWriteTimer();
                      self->setCork(false);
                      return batch->done(WriteOutcome{
                          batch->next, self->mapError("write", ec, self->writeTimedOut_)});
                    }
                    ++batch->next;
                    self->writeNextOnIo(std::move(batch));
                  });
}

void WsConnection::resumeWrites() {
  if (auto go = std::move(waitingGo_)) writeNextOnIo(std::move(go));
}

void WsConnection::beginGoOnIo(std::shared_ptr<BatchWrite> batch) {
  if (!batch->messages.empty()) {
    armWriteTimer(batch->deadline);
    corkFor(batch->messages);
  }
  writeNextOnIo(std::move(batch));
}

void WsConnection::startWriteBatch(MessageList messages, std::chrono::nanoseconds deadline,
                                   Refill refill, WriteDone done) {
  auto batch = std::make_shared<BatchWrite>();
  batch->messages = messages;
  batch->deadline = deadline;
  batch->refill = std::move(refill);
  batch->done = std::move(done);
  auto self = shared_from_this();
  asio::post(io_,
             [self, batch = std::move(batch)]() mutable { self->beginGoOnIo(std::move(batch)); });
}

WsConnection::WriteOutcome WsConnection::writeBatch(MessageList messages,
                                                    std::chrono::nanoseconds deadline,
                                                    const Refill& refill) {
  if (messages.empty()) return WriteOutcome{};
  auto self = shared_from_this();
  return runOnIo<WriteOutcome>(io_, [self, messages, deadline, &refill](auto done) {
    auto batch = std::make_shared<BatchWrite>();
    batch->messages = messages;
    batch->deadline = deadline;
    batch->refill = refill;
    batch->done = std::move(done);
    self->beginGoOnIo(std::move(batch));
  });
}

Status WsConnection::write(std::span<const uint8_t> bytes, std::chrono::nanoseconds deadline) {
  const std::span<const uint8_t> one[] = {bytes};
  return writeBatch(one, deadline, Refill{}).status;
}

Status WsConnection::ping(std::string_view payload, std::chrono::nanoseconds deadline) {
  auto self = shared_from_this();
  std::string data(payload);
  return runOnIo(io_, [self, data, deadline](auto done) {
    self->armWriteTimer(deadline);
    self->ws_.async_ping(websocket::ping_data(data.c_str()), [self, done](error_code ec) {
      self->disarmWriteTimer();
      if (!ec) return done(okStatus());
      done(self->mapError("write", ec, self->writeTimedOut_));
    });
  });
}

Status WsConnection::close(uint16_t code, std::chrono::nanoseconds deadline) {
  auto self = shared_from_this();
  return runOnIo(io_, [self, code, deadline](auto done) {
    self->armWriteTimer(deadline);
    self->ws_.async_close(websocket::close_reason(code), [self, done](error_code ec) {
      self->disarmWriteTimer();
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
  // A go waiting for more has written all it was given: it ends here.
  if (auto go = std::move(waitingGo_)) go->done(WriteOutcome{go->next, okStatus()});
  // A read loop paused on a full ring has no read to fail: end it here.
  std::unique_lock lk(inboxMu_);
  if (readPaused_ && !inboxEnded_) {
    endInbox(lk, mapError("read", asio::error::operation_aborted, readTimedOut_));
  }
}

void WsConnection::closeSocket(Received received) {
  if (received == Received::kDropped) dropReceived_.store(true);
  aborted_.store(true);
  auto self = shared_from_this();
  asio::post(io_, [self] { self->abortOnIo(); });
}

}  // namespace kandro::transport::ws
