#include "testing/service/ws_listener.h"

#include <deque>
#include <future>

#include <boost/asio/post.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "pkg/frame/frame_types.h"
#include "testing/service/reply_buffers.h"

namespace kandro::testing {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using boost::system::error_code;

class WsServerSession final : public Session, public std::enable_shared_from_this<WsServerSession> {
 public:
  WsServerSession(uint64_t id, tcp::socket socket, asio::ssl::context& tls, ServiceCore& core,
                  const std::atomic<bool>& directEcho)
      : id_(id), ws_(std::move(socket), tls), core_(core), directEcho_(directEcho) {}

  uint64_t id() const override { return id_; }

  void start() {
    auto self = shared_from_this();
    ws_.next_layer().async_handshake(asio::ssl::stream_base::server, [self](error_code ec) {
      if (ec) return;
      self->ws_.read_message_max(64 * 1024 * 1024);
      // Each message goes out as one frame: split into frames of the write
      // buffer's 4 KiB, a file chunk took hundreds of TLS writes.
      self->ws_.auto_fragment(false);
      self->ws_.control_callback(
          [weak = std::weak_ptr(self)](websocket::frame_type kind, beast::string_view payload) {
            if (kind != websocket::frame_type::ping) return;
            if (auto s = weak.lock())
              s->core_.onPing(*s, std::string_view(payload.data(), payload.size()));
          });
      self->ws_.async_accept([self](error_code aec) {
        if (aec) return;
        self->open_ = true;
        self->core_.onOpen(self, "ws");
        self->doRead();
      });
    });
  }

  void sendFrame(std::vector<uint8_t> encoded) override { sendRaw(std::move(encoded), false); }

  void sendRaw(std::vector<uint8_t> bytes, bool text) {
    auto self = shared_from_this();
    asio::post(ws_.get_executor(), [self, bytes = std::move(bytes), text]() mutable {
      if (self->closing_) return;
      self->queue_.emplace_back(std::move(bytes), text);
      if (!self->writing_) self->doWrite();
    });
  }

  // A close with `code` once the queue has gone out, as a service closes
  // after what it sent; what is sent later is not.
  void closeWith(uint16_t code) {
    auto self = shared_from_this();
    asio::post(ws_.get_executor(), [self, code] {
      if (self->closing_) return;
      self->closing_ = true;
      self->closeCode_ = code;
      if (!self->writing_) self->closeNow();
    });
  }

  void drop() override {
    auto self = shared_from_this();
    asio::post(ws_.get_executor(), [self] {
      error_code ignored;
      beast::get_lowest_layer(self->ws_).shutdown(tcp::socket::shutdown_both, ignored);
      beast::get_lowest_layer(self->ws_).close(ignored);
    });
  }

  // A normal close once the queue has gone out; what is sent later is not.
  void closeAfterSending() override {
    auto self = shared_from_this();
    asio::post(ws_.get_executor(), [self] {
      if (self->closing_) return;
      self->closing_ = true;
      if (!self->writing_) self->closeNow();
    });
  }

  void pauseReading(bool paused) {
    auto self = shared_from_this();
    asio::post(ws_.get_executor(), [self, paused] {
      self->paused_ = paused;
      if (!paused && self->open_ && !self->reading_) self->doRead();
    });
  }

 private:
  void doRead() {
    // While an echo goes out from the read buffer, the read after it starts
    // when it is done.
    if (paused_ || reading_ || echoing_) return;
    reading_ = true;
    auto self = shared_from_this();
    ws_.async_read(buffer_, [self](error_code ec, size_t) {
      self->reading_ = false;
      if (ec) {
        std::optional<uint16_t> code;
        if (ec == websocket::error::closed) code = static_cast<uint16_t>(self->ws_.reason().code);
        self->core_.onClose(*self, code);
        return;
      }
      auto data = self->buffer_.cdata();
      std::span<const uint8_t> message(static_cast<const uint8_t*>(data.data()), data.size());
      if (self->directEcho_.load() && self->echo(message)) return;
      auto replies = self->core_.onMessage(*self, message);
      for (auto& reply : replies) self->sendFrame(std::move(reply));
      self->buffer_.consume(self->buffer_.size());
      self->doRead();
    });
  }

  // Sends `message` back when it is neither HELLO nor AUTH; answers whether
  // it did. With nothing else waiting to be written, the message goes out
  // from the read buffer and the next read starts after it, as a bare echo
  // server would do.
  bool echo(std::span<const uint8_t> message) {
    const uint16_t type = message.size() >= 2 ? static_cast<uint16_t>(message[0] << 8 | message[1])
                                              : frame::FrameType{0};
    if (type == frame::FrameHello || type == frame::FrameAuth) return false;
    if (writing_ || !queue_.empty()) {
      queue_.emplace_back(std::vector<uint8_t>(message.begin(), message.end()), false);
      if (!writing_) doWrite();
      buffer_.consume(buffer_.size());
      doRead();
      return true;
    }
    writing_ = true;
    echoing_ = true;
    ws_.text(false);
    auto self = shared_from_this();
    ws_.async_write(buffer_.data(), [self](error_code ec, size_t) {
      self->writing_ = false;
      self->echoing_ = false;
      self->buffer_.consume(self->buffer_.size());
      if (ec) return;
      self->doWrite();
      self->doRead();
    });
    return true;
  }

  void doWrite() {
    if (queue_.empty()) {
      writing_ = false;
      if (closing_) closeNow();
      return;
    }
    writing_ = true;
    auto self = shared_from_this();
    ws_.text(queue_.front().second);
    ws_.async_write(asio::buffer(queue_.front().first), [self](error_code ec, size_t) {
      // Written: a download chunk's buffer goes back for the next chunk.
      reply_buffers::give(std::move(self->queue_.front().first));
      self->queue_.pop_front();
      if (ec) {
        self->queue_.clear();
        self->writing_ = false;
        return;
      }
      self->doWrite();
    });
  }

  void closeNow() {
    ws_.async_close(websocket::close_reason(closeCode_),
                    [self = shared_from_this()](error_code) {});
  }

  const uint64_t id_;
  websocket::stream<asio::ssl::stream<tcp::socket>> ws_;
  ServiceCore& core_;
  const std::atomic<bool>& directEcho_;
  beast::flat_buffer buffer_;
  std::deque<std::pair<std::vector<uint8_t>, bool>> queue_;
  bool writing_ = false;
  bool reading_ = false;
  bool echoing_ = false;
  bool paused_ = false;
  bool open_ = false;
  bool closing_ = false;  // closeAfterSending: no more frames, the close follows
  uint16_t closeCode_ = websocket::close_code::normal;
};

WsListener::WsListener(asio::io_context& io, asio::ssl::context& tls, ServiceCore& core)
    : io_(io), tls_(tls), core_(core) {
  openAcceptor();
}

WsListener::~WsListener() { shutdown(); }

void WsListener::openAcceptor() {
  auto acceptor = std::make_unique<tcp::acceptor>(io_);
  tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), port_);
  acceptor->open(ep.protocol());
  acceptor->set_option(asio::socket_base::reuse_address(true));
  acceptor->bind(ep);
  acceptor->listen();
  port_ = acceptor->local_endpoint().port();
  acceptor_ = std::move(acceptor);
  accept();
}

void WsListener::accept() {
  tcp::acceptor* acceptor = acceptor_.get();
  acceptor->async_accept([this, acceptor](error_code ec, tcp::socket socket) {
    if (ec) return;
    error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    uint64_t id = ++nextId_;
    auto session =
        std::make_shared<WsServerSession>(id, std::move(socket), tls_, core_, directEcho_);
    {
      std::lock_guard lk(mu_);
      sessions_[id] = session;
    }
    session->start();
    if (acceptor == acceptor_.get()) accept();
  });
}

std::shared_ptr<WsServerSession> WsListener::find(uint64_t id) {
  std::lock_guard lk(mu_);
  auto it = sessions_.find(id);
  return it == sessions_.end() ? nullptr : it->second.lock();
}

void WsListener::closeConnection(uint64_t id, uint16_t code) {
  if (auto s = find(id)) s->closeWith(code);
}
void WsListener::dropConnection(uint64_t id) {
  if (auto s = find(id)) s->drop();
}
void WsListener::pauseReading(uint64_t id, bool paused) {
  if (auto s = find(id)) s->pauseReading(paused);
}
void WsListener::sendRaw(uint64_t id, std::vector<uint8_t> bytes, bool text) {
  if (auto s = find(id)) s->sendRaw(std::move(bytes), text);
}

namespace {
// Runs `f` on the io thread and waits for it; never call from the io thread.
template <typename F>
void runAndWait(asio::io_context& io, F f) {
  auto done = std::make_shared<std::promise<void>>();
  auto future = done->get_future();
  asio::post(io, [done, f = std::move(f)]() mutable {
    f();
    done->set_value();
  });
  future.wait();
}
}  // namespace

void WsListener::stopAccepting() {
  runAndWait(io_, [this] {
    error_code ignored;
    if (acceptor_) acceptor_->close(ignored);
  });
}

void WsListener::resumeAccepting() {
  runAndWait(io_, [this] { openAcceptor(); });
}

void WsListener::shutdown() {
  std::vector<std::shared_ptr<WsServerSession>> live;
  {
    std::lock_guard lk(mu_);
    for (auto& [id, weak] : sessions_) {
      if (auto s = weak.lock()) live.push_back(s);
    }
  }
  for (auto& s : live) s->drop();
}

}  // namespace kandro::testing
