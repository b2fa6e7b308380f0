#include "sdk/transport/h2/h2_connection.h"

#include <nghttp2/nghttp2.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>

#include <fmt/format.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

#include "internal/concurrency/select.h"
#include "sdk/transport/net_errors.h"
#include "sdk/transport/tls_context.h"

namespace kandro::transport::h2 {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

// Local flow-control windows: how far the service may send ahead of a reader.
// The event stream carries whole file transfers, so its window must cover
// what a slow link holds in flight (its rate times its round trip, which
// grows with the link's queue): with 1 MiB a download over a link of
// 80 Mbit/s stalled at a fifth of the link's rate. The sizes are the largest
// windows the QUIC transports grow to.
constexpr int32_t kStreamWindow = 32 << 20;
constexpr int32_t kConnectionWindow = 64 << 20;

std::string joinHostPort(const std::string& host, const std::string& port) {
  if (host.find(':') != std::string::npos) return "[" + host + "]:" + port;
  return host + ":" + port;
}

nghttp2_nv makeNv(const std::string& name, const std::string& value) {
  return nghttp2_nv{reinterpret_cast<uint8_t*>(const_cast<char*>(name.data())),
                    reinterpret_cast<uint8_t*>(const_cast<char*>(value.data())), name.size(),
                    value.size(), NGHTTP2_NV_FLAG_NONE};
}

struct DialState {
  bool finished = false;
  bool timedOut = false;
};

}  // namespace

// One request and its response, shared by the io thread and the reader.
struct StreamState {
  // Request, fixed before submission.
  std::vector<HttpHeader> requestHeaders;  // pseudo-headers first
  std::vector<uint8_t> requestBody;
  bool hasBody = false;
  size_t bodyOffset = 0;  // io thread
  int32_t id = -1;        // io thread

  std::mutex mu;
  concurrency::WaitSource changed;
  bool headDone = false;            // guarded by mu
  int status = 0;                   // guarded by mu
  std::vector<HttpHeader> headers;  // guarded by mu
  std::string data;                 // guarded by mu; unread body bytes from readPos on
  size_t readPos = 0;               // guarded by mu
  bool ended = false;               // guarded by mu; the body ended cleanly
  kandro::Error err;                // guarded by mu; the stream failed
  bool abandoned = false;           // guarded by mu; the reader gave up on it

  bool readyForHead() {
    std::lock_guard lk(mu);
    return headDone || static_cast<bool>(err) || abandoned;
  }
  bool readyForRead() {
    std::lock_guard lk(mu);
    return readPos < data.size() || ended || static_cast<bool>(err) || abandoned;
  }
  void setError(const kandro::Error& e) {
    {
      std::lock_guard lk(mu);
      if (ended || err) return;
      err = e;
    }
    changed.notifyAll();
  }
};

class H2Body final : public HttpBody {
 public:
  H2Body(std::shared_ptr<H2Connection> conn, std::shared_ptr<StreamState> st)
      : conn_(std::move(conn)), st_(std::move(st)) {}
  ~H2Body() override { close(); }

  Result<size_t> read(std::span<uint8_t> buf, const concurrency::Context& ctx) override {
    for (;;) {
      {
        std::lock_guard lk(st_->mu);
        if (st_->abandoned) return ErrBodyClosed;
        size_t avail = st_->data.size() - st_->readPos;
        if (avail > 0) {
          size_t n = std::min(avail, buf.size());
          std::memcpy(buf.data(), st_->data.data() + st_->readPos, n);
          st_->readPos += n;
          if (st_->readPos == st_->data.size()) {
            st_->data.clear();
            st_->readPos = 0;
          }
          giveBack(n);
          return n;
        }
        if (st_->err) return st_->err;
        if (st_->ended) return size_t{0};
      }
      auto st = st_;
      concurrency::Case ready{[st] { return st->readyForRead(); }, &st->changed,
                              concurrency::kNoDeadline};
      if (concurrency::select({ready, concurrency::onDone(ctx)}, ctx.clock()) == 1) {
        close();
        return ctx.err();
      }
    }
  }

  void close() override {
    size_t unread;
    bool reset;
    {
      std::lock_guard lk(st_->mu);
      if (st_->abandoned) return;
      st_->abandoned = true;
      unread = st_->data.size() - st_->readPos;
      st_->data.clear();
      st_->readPos = 0;
      reset = !st_->ended && !st_->err;
    }
    st_->changed.notifyAll();
    auto conn = conn_;
    auto st = st_;
    asio::post(conn->io_, [conn, st, unread, reset] {
      if (reset) conn->cancelStream(st);
      if (unread > 0) conn->consume(st->id, unread);
    });
  }

 private:
  // Reopens the flow-control window for bytes the reader has taken.
  void giveBack(size_t n) {
    auto conn = conn_;
    int32_t id = st_->id;
    asio::post(conn->io_, [conn, id, n] { conn->consume(id, n); });
  }

  std::shared_ptr<H2Connection> conn_;
  std::shared_ptr<StreamState> st_;
};

// The nghttp2 callbacks; `user_data` is the connection (io thread only).
struct H2Callbacks {
  static H2Connection* self(void* user) { return static_cast<H2Connection*>(user); }

  static StreamState* stream(nghttp2_session* s, int32_t id) {
    return static_cast<StreamState*>(nghttp2_session_get_stream_user_data(s, id));
  }

  static int onHeader(nghttp2_session* s, const nghttp2_frame* frame, const uint8_t* name,
                      size_t namelen, const uint8_t* value, size_t valuelen, uint8_t, void*) {
    if (frame->hd.type != NGHTTP2_HEADERS || frame->headers.cat != NGHTTP2_HCAT_RESPONSE) return 0;
    StreamState* st = stream(s, frame->hd.stream_id);
    if (st == nullptr) return 0;
    std::string n(reinterpret_cast<const char*>(name), namelen);
    std::string v(reinterpret_cast<const char*>(value), valuelen);
    std::lock_guard lk(st->mu);
    if (n == ":status") {
      st->status = std::atoi(v.c_str());
      st->headers.clear();  // a final head replaces any informational one
    } else if (!n.empty() && n[0] != ':') {
      st->headers.push_back({std::move(n), std::move(v)});
    }
    return 0;
  }

  static int onFrameRecv(nghttp2_session* s, const nghttp2_frame* frame, void* user) {
    if (frame->hd.type == NGHTTP2_GOAWAY) {
      self(user)->usable_.store(false);
      return 0;
    }
    if (frame->hd.type != NGHTTP2_HEADERS && frame->hd.type != NGHTTP2_DATA) return 0;
    StreamState* st = stream(s, frame->hd.stream_id);
    if (st == nullptr) return 0;
    {
      std::lock_guard lk(st->mu);
      if (frame->hd.type == NGHTTP2_HEADERS && frame->headers.cat == NGHTTP2_HCAT_RESPONSE &&
          st->status >= 200) {
        st->headDone = true;
      }
      if ((frame->hd.flags & NGHTTP2_FLAG_END_STREAM) != 0 && st->headDone && !st->err) {
        st->ended = true;
      }
    }
    st->changed.notifyAll();
    return 0;
  }

  static int onDataChunk(nghttp2_session* s, uint8_t, int32_t id, const uint8_t* data, size_t len,
                         void* user) {
    StreamState* st = stream(s, id);
    bool keep = false;
    if (st != nullptr) {
      std::lock_guard lk(st->mu);
      if (!st->abandoned) {
        st->data.append(reinterpret_cast<const char*>(data), len);
        keep = true;
      }
    }
    if (!keep) {
      self(user)->consume(id, len);  // nobody will read it: reopen the window now
      return 0;
    }
    st->changed.notifyAll();
    return 0;
  }

  static int onStreamClose(nghttp2_session* s, int32_t id, uint32_t code, void* user) {
    StreamState* st = stream(s, id);
    if (st != nullptr) {
      bool clean;
      {
        std::lock_guard lk(st->mu);
        clean = st->ended;
      }
      if (!clean) {
        st->setError(code == NGHTTP2_NO_ERROR
                         ? errors::make("http2: stream ended without a complete response")
                         : errors::format("http2: stream reset by the server: {}",
                                          nghttp2_http2_strerror(code)));
      }
    }
    self(user)->streams_.erase(id);
    return 0;
  }

  static ssize_t readBody(nghttp2_session*, int32_t, uint8_t* buf, size_t length, uint32_t* flags,
                          nghttp2_data_source* source, void*) {
    auto* st = static_cast<StreamState*>(source->ptr);
    size_t n = std::min(length, st->requestBody.size() - st->bodyOffset);
    std::memcpy(buf, st->requestBody.data() + st->bodyOffset, n);
    st->bodyOffset += n;
    if (st->bodyOffset == st->requestBody.size()) *flags |= NGHTTP2_DATA_FLAG_EOF;
    return static_cast<ssize_t>(n);
  }
};

H2Connection::H2Connection(asio::io_context& io, std::shared_ptr<asio::ssl::context> tls)
    : io_(io), tls_(std::move(tls)), socket_(io, *tls_) {}

H2Connection::~H2Connection() {
  if (session_ != nullptr) nghttp2_session_del(session_);
}

struct H2DialOp {
  static asio::awaitable<kandro::Error> run(std::shared_ptr<H2Connection> self,
                                            H2Connection::DialParams p,
                                            std::shared_ptr<DialState> state) {
    error_code ec;
    auto resolver = std::make_shared<tcp::resolver>(self->io_);
    auto timer = std::make_shared<asio::steady_timer>(self->io_);
    const std::string addr = joinHostPort(p.host, p.port);
    self->addr_ = addr;
    if (p.timeout.count() > 0) {
      timer->expires_after(p.timeout);
      timer->async_wait([self, resolver, state](error_code tec) {
        if (tec || state->finished) return;
        state->timedOut = true;
        resolver->cancel();
        error_code ignored;
        self->socket_.lowest_layer().close(ignored);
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
    auto& tcpSocket = self->socket_.next_layer();
    co_await asio::async_connect(tcpSocket, results, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) {
      co_return finish(
          netError("dial", "tcp", addr, state->timedOut ? asio::error::timed_out : ec));
    }
    tcpSocket.set_option(tcp::no_delay(true), ec);

    SSL* ssl = self->socket_.native_handle();
    p.tls.NextProtos = {"h2"};
    if (Status s = prepareClientSsl(ssl, p.tls, p.host); !s.ok()) co_return finish(s);
    co_await self->socket_.async_handshake(asio::ssl::stream_base::client,
                                           asio::redirect_error(asio::use_awaitable, ec));
    if (ec) {
      if (state->timedOut) co_return finish(netError("read", "tcp", addr, asio::error::timed_out));
      co_return finish(handshakeError(ssl, ec, addr));
    }
    const unsigned char* proto = nullptr;
    unsigned int protoLen = 0;
    SSL_get0_alpn_selected(ssl, &proto, &protoLen);
    std::string_view alpn(reinterpret_cast<const char*>(proto), protoLen);
    if (alpn != "h2") {
      co_return finish(errors::format("http2: unexpected ALPN protocol \"{}\"; want \"h2\"", alpn));
    }
    co_return finish(self->startSession());
  }
};

Result<std::shared_ptr<H2Connection>> H2Connection::dial(asio::io_context& io,
                                                         std::shared_ptr<asio::ssl::context> tls,
                                                         const DialParams& p) {
  std::shared_ptr<H2Connection> conn(new H2Connection(io, std::move(tls)));
  auto promise = std::make_shared<std::promise<kandro::Error>>();
  auto future = promise->get_future();
  auto state = std::make_shared<DialState>();
  asio::co_spawn(io, H2DialOp::run(conn, p, state),
                 [promise](std::exception_ptr ep, kandro::Error err) {
                   if (ep) err = errors::make("http2: dial failed unexpectedly");
                   promise->set_value(std::move(err));
                 });
  if (kandro::Error err = future.get()) {
    conn->close();
    return err;
  }
  return conn;
}

Status H2Connection::startSession() {
  nghttp2_session_callbacks* cbs = nullptr;
  nghttp2_session_callbacks_new(&cbs);
  nghttp2_session_callbacks_set_on_header_callback(cbs, &H2Callbacks::onHeader);
  nghttp2_session_callbacks_set_on_frame_recv_callback(cbs, &H2Callbacks::onFrameRecv);
  nghttp2_session_callbacks_set_on_data_chunk_recv_callback(cbs, &H2Callbacks::onDataChunk);
  nghttp2_session_callbacks_set_on_stream_close_callback(cbs, &H2Callbacks::onStreamClose);
  nghttp2_option* opt = nullptr;
  nghttp2_option_new(&opt);
  nghttp2_option_set_no_auto_window_update(opt, 1);
  int rv = nghttp2_session_client_new2(&session_, cbs, this, opt);
  nghttp2_option_del(opt);
  nghttp2_session_callbacks_del(cbs);
  if (rv != 0) return errors::format("http2: session setup failed: {}", nghttp2_strerror(rv));

  nghttp2_settings_entry settings[] = {{NGHTTP2_SETTINGS_ENABLE_PUSH, 0},
                                       {NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, kStreamWindow}};
  nghttp2_submit_settings(session_, NGHTTP2_FLAG_NONE, settings, std::size(settings));
  nghttp2_session_set_local_window_size(session_, NGHTTP2_FLAG_NONE, 0, kConnectionWindow);
  usable_.store(true);
  flush();
  readLoop();
  return okStatus();
}

void H2Connection::readLoop() {
  auto self = shared_from_this();
  socket_.async_read_some(asio::buffer(readBuf_), [self](error_code ec, size_t n) {
    if (self->failed_) return;
    if (ec) {
      self->fail(netError("read", "tcp", self->addr_, ec));
      return;
    }
    ssize_t rv = nghttp2_session_mem_recv(self->session_, self->readBuf_.data(), n);
    if (rv < 0) {
      self->fail(
          errors::format("http2: protocol error: {}", nghttp2_strerror(static_cast<int>(rv))));
      return;
    }
    self->flush();
    if (!self->failed_) self->readLoop();
  });
}

void H2Connection::flush() {
  if (failed_ || session_ == nullptr) return;
  for (;;) {
    const uint8_t* data = nullptr;
    ssize_t n = nghttp2_session_mem_send(session_, &data);
    if (n < 0) {
      fail(errors::format("http2: protocol error: {}", nghttp2_strerror(static_cast<int>(n))));
      return;
    }
    if (n == 0) break;
    pendingOut_.append(reinterpret_cast<const char*>(data), static_cast<size_t>(n));
  }
  if (writing_ || pendingOut_.empty()) {
    if (!writing_ && nghttp2_session_want_read(session_) == 0 &&
        nghttp2_session_want_write(session_) == 0) {
      fail(errors::make("http2: session ended"));  // GOAWAY both ways
    }
    return;
  }
  writing_ = true;
  writingOut_.swap(pendingOut_);
  auto self = shared_from_this();
  asio::async_write(socket_, asio::buffer(writingOut_), [self](error_code ec, size_t) {
    self->writing_ = false;
    self->writingOut_.clear();
    if (self->failed_) return;
    if (ec) {
      self->fail(netError("write", "tcp", self->addr_, ec));
      return;
    }
    self->flush();
  });
}

void H2Connection::fail(const kandro::Error& err) {
  if (failed_) return;
  failed_ = true;
  usable_.store(false);
  auto streams = std::move(streams_);
  streams_.clear();
  for (auto& [id, st] : streams) st->setError(err);
  error_code ignored;
  socket_.lowest_layer().cancel(ignored);
  socket_.lowest_layer().close(ignored);
}

void H2Connection::submit(const std::shared_ptr<StreamState>& st) {
  if (failed_ || !usable_.load()) {
    st->setError(ErrConnUnusable);
    return;
  }
  {
    std::lock_guard lk(st->mu);
    if (st->abandoned) return;
  }
  std::vector<nghttp2_nv> nva;
  nva.reserve(st->requestHeaders.size());
  for (const auto& h : st->requestHeaders) nva.push_back(makeNv(h.name, h.value));
  nghttp2_data_provider prd{};
  prd.source.ptr = st.get();
  prd.read_callback = &H2Callbacks::readBody;
  int32_t id = nghttp2_submit_request(session_, nullptr, nva.data(), nva.size(),
                                      st->hasBody ? &prd : nullptr, st.get());
  if (id < 0) {
    st->setError(errors::format("http2: request refused: {}", nghttp2_strerror(id)));
    return;
  }
  st->id = id;
  streams_[id] = st;
  flush();
}

void H2Connection::cancelStream(const std::shared_ptr<StreamState>& st) {
  if (failed_ || st->id < 0 || streams_.count(st->id) == 0) return;
  nghttp2_submit_rst_stream(session_, NGHTTP2_FLAG_NONE, st->id, NGHTTP2_CANCEL);
  flush();
}

void H2Connection::consume(int32_t streamId, size_t n) {
  if (failed_ || session_ == nullptr || streamId < 0) return;
  nghttp2_session_consume(session_, streamId, n);
  flush();
}

void H2Connection::close() {
  usable_.store(false);
  auto self = shared_from_this();
  asio::post(io_, [self] { self->fail(ErrNetClosing); });
}

Result<HttpResponse> H2Connection::roundTrip(const HttpRequest& req,
                                             const concurrency::Context& ctx) {
  auto st = std::make_shared<StreamState>();
  st->requestHeaders = {{":method", req.method},
                        {":scheme", "https"},
                        {":authority", req.authority},
                        {":path", req.path}};
  for (const auto& h : req.headers) st->requestHeaders.push_back(h);
  st->requestBody.assign(req.body.begin(), req.body.end());
  st->hasBody = !req.body.empty();

  auto self = shared_from_this();
  asio::post(io_, [self, st] { self->submit(st); });

  concurrency::Case head{[st] { return st->readyForHead(); }, &st->changed,
                         concurrency::kNoDeadline};
  if (concurrency::select({head, concurrency::onDone(ctx)}, ctx.clock()) == 1 &&
      !st->readyForHead()) {
    H2Body abandon(self, st);  // resets the stream once submitted
    return ctx.err();
  }
  {
    std::lock_guard lk(st->mu);
    if (!st->headDone) return st->err ? st->err : ErrBodyClosed;
  }
  HttpResponse resp;
  {
    std::lock_guard lk(st->mu);
    resp.status = st->status;
    resp.headers = st->headers;
  }
  resp.body = std::make_unique<H2Body>(self, st);
  return resp;
}

}  // namespace kandro::transport::h2
