// The HTTP/2 listener's flow control of what clients send, seen by a raw
// nghttp2 client over TLS: frame POSTs as large as a file chunk go out whole
// on three streams at once, and keep doing so once the listener has taken
// many times its windows.
#include <nghttp2/nghttp2.h>
#include <openssl/ssl.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>

#include "testing/service/test_service.h"

namespace kandro::testing {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// The largest file chunk a sender may choose, and room for its frame.
constexpr size_t kPostBody = (size_t{2} << 20) + 4096;
constexpr int kStreams = 3;  // a client posts from three send queues

// One HTTP/2 client connection; every call blocks on the socket.
class RawH2Client {
 public:
  explicit RawH2Client(const std::string& addr) {
    tls_.set_verify_mode(asio::ssl::verify_none);
    const auto colon = addr.rfind(':');
    tcp::resolver resolver(io_);
    asio::connect(sock_.next_layer(),
                  resolver.resolve(addr.substr(0, colon), addr.substr(colon + 1)));
    static const unsigned char kAlpn[] = {2, 'h', '2'};
    SSL_set_alpn_protos(sock_.native_handle(), kAlpn, sizeof(kAlpn));
    sock_.handshake(asio::ssl::stream_base::client);

    nghttp2_session_callbacks* cbs = nullptr;
    nghttp2_session_callbacks_new(&cbs);
    nghttp2_session_callbacks_set_on_frame_recv_callback(cbs, &onFrame);
    nghttp2_session_callbacks_set_on_header_callback(cbs, &onHeader);
    nghttp2_session_callbacks_set_on_stream_close_callback(cbs, &onClose);
    nghttp2_session_client_new(&session_, cbs, this);
    nghttp2_session_callbacks_del(cbs);
    nghttp2_submit_settings(session_, NGHTTP2_FLAG_NONE, nullptr, 0);
    // The listener answers the PING after what it sends on its own at the
    // start (its settings and any window increase).
    nghttp2_submit_ping(session_, NGHTTP2_FLAG_NONE, nullptr);
    write(take());
    readUntil([&] { return pingAcked_; });
  }
  ~RawH2Client() { nghttp2_session_del(session_); }

  // Opens `n` POSTs of `bytes` each.
  std::vector<int32_t> post(int n, size_t bytes) {
    std::vector<int32_t> ids;
    for (int i = 0; i < n; ++i) {
      auto body = std::make_unique<Body>(Body{std::string(bytes, static_cast<char>('a' + i)), 0});
      nghttp2_data_provider prd{};
      prd.source.ptr = body.get();
      prd.read_callback = &readBody;
      std::vector<std::pair<std::string, std::string>> h = {
          {":method", "POST"},
          {":scheme", "https"},
          {":authority", "127.0.0.1"},
          {":path", "/frames"},
          {"authorization", "Bearer tok-a"},
          {"content-type", "application/octet-stream"}};
      std::vector<nghttp2_nv> nva;
      for (auto& [k, v] : h) {
        nva.push_back({reinterpret_cast<uint8_t*>(k.data()), reinterpret_cast<uint8_t*>(v.data()),
                       k.size(), v.size(), NGHTTP2_NV_FLAG_NONE});
      }
      const int32_t id =
          nghttp2_submit_request(session_, nullptr, nva.data(), nva.size(), &prd, nullptr);
      bodies_[id] = std::move(body);
      ids.push_back(id);
    }
    return ids;
  }

  // Everything nghttp2 lets go now, as far as the peer's windows allow;
  // nothing is read from the socket in between.
  std::string take() {
    std::string out;
    for (;;) {
      const uint8_t* data = nullptr;
      const ssize_t n = nghttp2_session_mem_send(session_, &data);
      if (n <= 0) break;
      out.append(reinterpret_cast<const char*>(data), static_cast<size_t>(n));
    }
    return out;
  }
  void write(const std::string& bytes) { asio::write(sock_, asio::buffer(bytes)); }

  // Body bytes of stream `id` handed to the socket so far.
  size_t sent(int32_t id) const { return bodies_.at(id)->offset; }
  int status(int32_t id) const { return status_.count(id) ? status_.at(id) : 0; }
  bool closed(int32_t id) const { return closed_.count(id) > 0; }

  template <class Pred>
  void readUntil(Pred done) {
    std::array<uint8_t, 16384> buf{};
    while (!done()) {
      const size_t n = sock_.read_some(asio::buffer(buf));
      ASSERT_GE(nghttp2_session_mem_recv(session_, buf.data(), n), 0);
      write(take());
    }
  }

 private:
  struct Body {
    std::string bytes;
    size_t offset;
  };

  static RawH2Client* self(void* p) { return static_cast<RawH2Client*>(p); }
  static int onFrame(nghttp2_session*, const nghttp2_frame* f, void* p) {
    if (f->hd.type == NGHTTP2_PING && (f->hd.flags & NGHTTP2_FLAG_ACK) != 0) {
      self(p)->pingAcked_ = true;
    }
    return 0;
  }
  static int onHeader(nghttp2_session*, const nghttp2_frame* f, const uint8_t* name, size_t nlen,
                      const uint8_t* value, size_t vlen, uint8_t, void* p) {
    if (std::string_view(reinterpret_cast<const char*>(name), nlen) == ":status") {
      self(p)->status_[f->hd.stream_id] =
          std::stoi(std::string(reinterpret_cast<const char*>(value), vlen));
    }
    return 0;
  }
  static int onClose(nghttp2_session*, int32_t id, uint32_t, void* p) {
    self(p)->closed_.insert(id);
    return 0;
  }
  static ssize_t readBody(nghttp2_session*, int32_t, uint8_t* buf, size_t length, uint32_t* flags,
                          nghttp2_data_source* source, void*) {
    auto* b = static_cast<Body*>(source->ptr);
    const size_t n = std::min(length, b->bytes.size() - b->offset);
    std::memcpy(buf, b->bytes.data() + b->offset, n);
    b->offset += n;
    if (b->offset == b->bytes.size()) *flags |= NGHTTP2_DATA_FLAG_EOF;
    return static_cast<ssize_t>(n);
  }

  asio::io_context io_;
  asio::ssl::context tls_{asio::ssl::context::tls_client};
  asio::ssl::stream<tcp::socket> sock_{io_, tls_};
  nghttp2_session* session_ = nullptr;
  bool pingAcked_ = false;
  std::map<int32_t, std::unique_ptr<Body>> bodies_;
  std::map<int32_t, int> status_;
  std::set<int32_t> closed_;
};

TEST(H2ListenerTest, ChunkSizedPostsGoOutWholeWithoutWaitingForTheListener) {
  ServiceOptions o;
  o.tokens = {{"tok-a", "alice"}};
  TestService service(o);
  RawH2Client client(service.addrFor("h2"));
  // Rounds enough to take the listener's connection window several times
  // over: what it took must be given back, not only the first window.
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    const auto ids = client.post(kStreams, kPostBody);
    const std::string out = client.take();
    for (int32_t id : ids) EXPECT_EQ(client.sent(id), kPostBody) << "stream " << id;
    // A listener that keeps its windows shut would never answer.
    if (::testing::Test::HasFailure()) break;
    client.write(out);
    client.readUntil([&] {
      bool all = true;
      for (int32_t id : ids) all = all && client.closed(id);
      return all;
    });
    // Known token, no session: refused, but only once the whole body was read.
    for (int32_t id : ids) EXPECT_EQ(client.status(id), 400) << "stream " << id;
    if (::testing::Test::HasFailure()) break;
  }
}

}  // namespace
}  // namespace kandro::testing
