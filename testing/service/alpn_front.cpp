#include "testing/service/alpn_front.h"

#include <array>

#include <boost/asio/buffer.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

namespace kandro::testing {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

// The largest first record a client may send (a record's plaintext limit plus
// the room TLS allows for expansion) and its 5-byte header.
constexpr size_t kRecordHeader = 5;
constexpr size_t kMaxRecord = 16384 + 2048;

// Reads big-endian fields from a byte span; every read past the end fails.
struct Reader {
  std::span<const uint8_t> b;
  bool ok = true;

  uint32_t number(size_t n) {
    if (!ok || b.size() < n) {
      ok = false;
      return 0;
    }
    uint32_t v = 0;
    for (size_t i = 0; i < n; ++i) v = v << 8 | b[i];
    b = b.subspan(n);
    return v;
  }
  std::span<const uint8_t> bytes(size_t n) {
    if (!ok || b.size() < n) {
      ok = false;
      return {};
    }
    auto out = b.first(n);
    b = b.subspan(n);
    return out;
  }
  // A block with a length prefix of `n` bytes.
  Reader block(size_t n) {
    size_t len = number(n);
    Reader r{bytes(len)};
    r.ok = ok;
    return r;
  }
};

}  // namespace

std::optional<bool> clientHelloOffers(std::span<const uint8_t> bytes, std::string_view protocol) {
  if (bytes.size() < kRecordHeader) return std::nullopt;
  if (bytes[0] != 0x16) return false;  // not a handshake record
  const size_t recordLen = static_cast<size_t>(bytes[3]) << 8 | bytes[4];
  if (recordLen > kMaxRecord) return false;
  if (bytes.size() < kRecordHeader + recordLen) return std::nullopt;
  Reader rec{bytes.subspan(kRecordHeader, recordLen)};
  if (rec.number(1) != 1) return false;  // not a ClientHello
  // A ClientHello longer than its first record is cut at the record's end;
  // what follows reads as malformed.
  Reader hello = rec.block(3);
  hello.bytes(2 + 32);  // version, random
  hello.block(1);       // session id
  hello.block(2);       // cipher suites
  hello.block(1);       // compression methods
  Reader exts = hello.block(2);
  while (exts.ok && !exts.b.empty()) {
    const uint32_t type = exts.number(2);
    Reader ext = exts.block(2);
    if (type != 16) continue;  // application_layer_protocol_negotiation
    Reader list = ext.block(2);
    while (list.ok && !list.b.empty()) {
      auto name = list.block(1).b;
      if (list.ok &&
          std::string_view(reinterpret_cast<const char*>(name.data()), name.size()) == protocol) {
        return true;
      }
    }
    return false;
  }
  return false;
}

// One client connection: reads the first record, connects to the chosen
// listener, then copies both ways until each side has finished sending.
class AlpnFront::Conn : public std::enable_shared_from_this<Conn> {
 public:
  Conn(AlpnFront& front, tcp::socket client)
      : front_(front), client_(std::move(client)), upstream_(client_.get_executor()) {}

  void start() { readHello(); }

  void close() {
    error_code ignored;
    client_.close(ignored);
    upstream_.close(ignored);
  }

 private:
  void readHello() {
    auto self = shared_from_this();
    const size_t have = hello_.size();
    hello_.resize(have + 4096);
    client_.async_read_some(
        asio::buffer(hello_.data() + have, 4096), [self, have](error_code ec, size_t n) {
          if (ec) return self->close();
          self->hello_.resize(have + n);
          auto offers = clientHelloOffers(self->hello_, "h2");
          if (!offers && self->hello_.size() < kRecordHeader + kMaxRecord) {
            return self->readHello();
          }
          self->connect(offers.value_or(false) ? self->front_.h2Port_ : self->front_.otherPort_);
        });
  }

  void connect(uint16_t port) {
    auto self = shared_from_this();
    upstream_.async_connect(
        tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), [self](error_code ec) {
          if (ec) return self->close();
          asio::async_write(self->upstream_, asio::buffer(self->hello_),
                            [self](error_code ec, size_t) {
                              if (ec) return self->close();
                              self->hello_.clear();
                              self->pump(self->client_, self->upstream_, self->toUpstream_);
                              self->pump(self->upstream_, self->client_, self->toClient_);
                            });
        });
  }

  // Copies `from` to `to` until `from` ends, then ends sending on `to`.
  void pump(tcp::socket& from, tcp::socket& to, std::array<uint8_t, 16384>& buf) {
    auto self = shared_from_this();
    from.async_read_some(asio::buffer(buf), [self, &from, &to, &buf](error_code ec, size_t n) {
      if (ec) {
        error_code ignored;
        to.shutdown(tcp::socket::shutdown_send, ignored);
        if (++self->finished_ == 2) self->close();
        return;
      }
      asio::async_write(to, asio::buffer(buf.data(), n),
                        [self, &from, &to, &buf](error_code ec, size_t) {
                          if (ec) return self->close();
                          self->pump(from, to, buf);
                        });
    });
  }

  AlpnFront& front_;
  tcp::socket client_, upstream_;
  std::vector<uint8_t> hello_;
  std::array<uint8_t, 16384> toUpstream_{}, toClient_{};
  int finished_ = 0;  // directions that have ended
};

AlpnFront::AlpnFront(uint16_t port, uint16_t h2Port, uint16_t otherPort)
    : work_(asio::make_work_guard(io_)), acceptor_(io_), h2Port_(h2Port), otherPort_(otherPort) {
  tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), port);
  acceptor_.open(ep.protocol());
  acceptor_.set_option(asio::socket_base::reuse_address(true));
  acceptor_.bind(ep);
  acceptor_.listen();
  port_ = acceptor_.local_endpoint().port();
  accept();
  thread_ = std::thread([this] { io_.run(); });
}

AlpnFront::~AlpnFront() {
  asio::post(io_, [this] {
    error_code ignored;
    acceptor_.close(ignored);
    for (auto& w : conns_) {
      if (auto c = w.lock()) c->close();
    }
  });
  work_.reset();
  thread_.join();
}

void AlpnFront::accept() {
  acceptor_.async_accept([this](error_code ec, tcp::socket s) {
    if (ec) return;
    s.set_option(tcp::no_delay(true), ec);
    std::erase_if(conns_, [](const std::weak_ptr<Conn>& w) { return w.expired(); });
    auto conn = std::make_shared<Conn>(*this, std::move(s));
    conns_.push_back(conn);
    conn->start();
    accept();
  });
}

}  // namespace kandro::testing
