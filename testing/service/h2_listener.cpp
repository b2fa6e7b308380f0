#include "testing/service/h2_listener.h"
#include "internal/json/base64.h"
#include "testing/service/random_text.h"

#include <nghttp2/nghttp2.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>

#include <array>
#include <cstring>
#include <deque>

#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/write.hpp>

namespace kandro::testing {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

constexpr uint16_t kHello = 8, kAuth = 9, kHeartbeat = 10, kRoute = 11, kError = 12;
// Service record ids of HTTP/2 sessions start here, apart from the WebSocket
// listener's.
constexpr uint64_t kSessionIdBase = 2'000'000;
// What a client may send before the listener opens its windows again. A
// frame POST carries at most one file chunk (up to 2 MiB) and a client posts
// from three queues at once; with the protocol's 64 KiB no more than that was
// on its way per round trip, so an upload over a link with a round trip went
// at a small part of the link's rate. nghttp2 opens each window again as soon
// as half of it has been taken.
constexpr int32_t kStreamWindow = 8 << 20;
constexpr int32_t kConnectionWindow = 32 << 20;

std::string frameEvent(std::span<const uint8_t> encoded) {
  return "event: frame\ndata: " + kandro::json::base64Encode(encoded) + "\n\n";
}

// Whether a read or write failed because the client closed its end of the
// connection (a socket closed with bytes still unread goes with a reset).
bool peerClosed(const error_code& ec) {
  return ec == asio::error::eof || ec == asio::ssl::error::stream_truncated ||
         ec == asio::error::connection_reset || ec == asio::error::broken_pipe;
}

uint16_t frameType(std::string_view body) {
  if (body.size() < 12) return 0;
  return static_cast<uint16_t>(static_cast<uint8_t>(body[0]) << 8 | static_cast<uint8_t>(body[1]));
}

int alpnSelect(SSL*, const unsigned char** out, unsigned char* outlen, const unsigned char* in,
               unsigned int inlen, void*) {
  for (unsigned int i = 0; i < inlen;) {
    unsigned int len = in[i];
    if (i + 1 + len > inlen) break;
    if (len == 2 && std::memcmp(in + i + 1, "h2", 2) == 0) {
      *out = in + i + 1;
      *outlen = 2;
      return SSL_TLSEXT_ERR_OK;
    }
    i += 1 + len;
  }
  return SSL_TLSEXT_ERR_ALERT_FATAL;
}

}  // namespace

// One request on a server connection, and the response body it streams.
struct H2Request {
  std::string method, path, authorization, resumeToken, appState, features, sessionHeader,
      contentType;
  std::string body;
  std::string out;  // response bytes not yet taken by nghttp2
  bool outEnded = false;
  std::string sseSession;  // set on an open event stream
};

// A session of the service: lives across the event streams that resume it.
class H2SseSession final : public Session, public std::enable_shared_from_this<H2SseSession> {
 public:
  H2SseSession(H2Listener& l, uint64_t id, std::string text)
      : listener_(l), id_(id), text_(std::move(text)), resumeToken_(randomHex(16)) {}
  uint64_t id() const override { return id_; }
  void sendFrame(std::vector<uint8_t> encoded) override;

  // io thread
  void write(std::string text);
  void attach(std::weak_ptr<H2ServerConn> conn, int32_t stream);
  void detach(const H2ServerConn* conn, int32_t stream);
  // Whether its event stream was last on `conn` (also when it has ended
  // there since) and is on no other connection now.
  bool lastOn(const std::shared_ptr<H2ServerConn>& conn) const;
  void end();
  // Ends the session for good: its stream, its resumption, its connection
  // in the service's records.
  void drop() override;
  const std::string& text() const { return text_; }
  const std::string& resumeToken() const { return resumeToken_; }

 private:
  H2Listener& listener_;
  const uint64_t id_;
  const std::string text_;
  const std::string resumeToken_;
  std::weak_ptr<H2ServerConn> conn_;
  std::weak_ptr<H2ServerConn> last_;  // where its event stream was last
  int32_t stream_ = -1;
  std::deque<std::string> pending_;  // events while no stream is open
};

class H2ServerConn : public std::enable_shared_from_this<H2ServerConn> {
 public:
  H2ServerConn(H2Listener& l, tcp::socket s) : listener_(l), sock_(std::move(s), l.tls_) {}
  ~H2ServerConn() {
    if (session_ != nullptr) nghttp2_session_del(session_);
  }

  void start() {
    auto self = shared_from_this();
    sock_.async_handshake(asio::ssl::stream_base::server, [self](error_code ec) {
      if (ec || !self->init()) return self->close();
      self->flush();
      self->readLoop();
    });
  }

  // With `peerLeft`, the client closed the connection: its transport closed
  // (its app quit), and the sessions whose event stream was last here end
  // with it. A client that only lost or left its stream comes back on the
  // same connection, or on another after one that broke.
  void close(bool peerLeft = false) {
    if (closed_) return;
    closed_ = true;
    for (auto& [id, req] : reqs_) {
      if (!req.sseSession.empty()) {
        if (auto it = listener_.sessions_.find(req.sseSession); it != listener_.sessions_.end()) {
          it->second->detach(this, id);
        }
      }
    }
    error_code ignored;
    sock_.lowest_layer().close(ignored);
    if (!peerLeft) return;
    std::vector<std::shared_ptr<H2SseSession>> gone;
    for (auto& [text, s] : listener_.sessions_) {
      if (s->lastOn(shared_from_this())) gone.push_back(s);
    }
    for (auto& s : gone) s->drop();
  }

  // Appends to a streaming response and wakes its data provider.
  void push(int32_t stream, std::string text, bool end) {
    auto it = reqs_.find(stream);
    if (closed_ || it == reqs_.end()) return;
    it->second.out += text;
    if (end) it->second.outEnded = true;
    nghttp2_session_resume_data(session_, stream);
    flush();
  }

 private:
  bool init() {
    nghttp2_session_callbacks* cbs = nullptr;
    nghttp2_session_callbacks_new(&cbs);
    nghttp2_session_callbacks_set_on_begin_headers_callback(cbs, &onBeginHeaders);
    nghttp2_session_callbacks_set_on_header_callback(cbs, &onHeader);
    nghttp2_session_callbacks_set_on_data_chunk_recv_callback(cbs, &onData);
    nghttp2_session_callbacks_set_on_frame_recv_callback(cbs, &onFrame);
    nghttp2_session_callbacks_set_on_stream_close_callback(cbs, &onStreamClose);
    int rv = nghttp2_session_server_new(&session_, cbs, this);
    nghttp2_session_callbacks_del(cbs);
    if (rv != 0) return false;
    nghttp2_settings_entry iv[] = {{NGHTTP2_SETTINGS_MAX_CONCURRENT_STREAMS, 1000},
                                   {NGHTTP2_SETTINGS_INITIAL_WINDOW_SIZE, kStreamWindow}};
    nghttp2_submit_settings(session_, NGHTTP2_FLAG_NONE, iv, std::size(iv));
    return nghttp2_session_set_local_window_size(session_, NGHTTP2_FLAG_NONE, 0,
                                                 kConnectionWindow) == 0;
  }

  void readLoop() {
    auto self = shared_from_this();
    sock_.async_read_some(asio::buffer(buf_), [self](error_code ec, size_t n) {
      if (self->closed_) return;
      if (peerClosed(ec)) return self->close(true);
      if (ec || nghttp2_session_mem_recv(self->session_, self->buf_.data(), n) < 0) {
        return self->close();
      }
      self->flush();
      self->readLoop();
    });
  }

  void flush() {
    if (closed_) return;
    for (;;) {
      const uint8_t* data = nullptr;
      ssize_t n = nghttp2_session_mem_send(session_, &data);
      if (n < 0) return close();
      if (n == 0) break;
      pending_.append(reinterpret_cast<const char*>(data), static_cast<size_t>(n));
    }
    if (writing_ || pending_.empty()) return;
    writing_ = true;
    inFlight_.swap(pending_);
    auto self = shared_from_this();
    asio::async_write(sock_, asio::buffer(inFlight_), [self](error_code ec, size_t) {
      self->writing_ = false;
      self->inFlight_.clear();
      if (ec) return self->close(peerClosed(ec));
      self->flush();
    });
  }

  void respond(int32_t stream, int status, std::vector<std::pair<std::string, std::string>> headers,
               std::string body, bool streaming) {
    H2Request& req = reqs_[stream];
    req.out = std::move(body);
    req.outEnded = !streaming;
    std::string statusText = std::to_string(status);
    headers.insert(headers.begin(), {":status", statusText});
    std::vector<nghttp2_nv> nva;
    for (auto& [k, v] : headers) {
      nva.push_back({reinterpret_cast<uint8_t*>(k.data()), reinterpret_cast<uint8_t*>(v.data()),
                     k.size(), v.size(), NGHTTP2_NV_FLAG_NONE});
    }
    nghttp2_data_provider prd{};
    prd.read_callback = &readOut;
    nghttp2_submit_response(session_, stream, nva.data(), nva.size(), &prd);
  }

  void handle(int32_t stream) {
    H2Request& req = reqs_[stream];
    std::string token;
    if (req.authorization.rfind("Bearer ", 0) == 0) token = req.authorization.substr(7);
    const bool known = listener_.core_.knowsToken(token);
    if (req.method == "GET" && req.path == "/stream/h2")
      return handleStream(stream, req, token, known);
    if (req.method == "POST" && req.path == "/frames") return handlePost(stream, req, token, known);
    respond(stream, 404, {}, "not found", false);
  }

  void handleStream(int32_t stream, H2Request& req, const std::string& token, bool known) {
    H2StreamRequest rec{token, req.resumeToken, req.appState, req.features, 0, ""};
    int forced;
    {
      std::lock_guard lk(listener_.recordsMu_);
      forced = listener_.streamStatus_;
    }
    if (forced != 0 || !known) {
      rec.status = forced != 0 ? forced : 401;
      respond(stream, rec.status, {}, "refused", false);
      return listener_.recordStream(std::move(rec));
    }
    std::shared_ptr<H2SseSession> session;
    for (auto& [text, s] : listener_.sessions_) {
      if (!req.resumeToken.empty() && s->resumeToken() == req.resumeToken) session = s;
    }
    if (!session) {
      uint64_t n = ++listener_.nextSession_;
      session = std::make_shared<H2SseSession>(listener_, kSessionIdBase + n,
                                               "h2-" + std::to_string(n) + "-" + randomHex(8));
      listener_.sessions_[session->text()] = session;
      listener_.core_.onOpen(session, "h2");
    }
    rec.status = 200;
    rec.sessionId = session->text();
    req.sseSession = session->text();
    respond(stream, 200,
            {{"content-type", "text/event-stream"},
             {"x-session-id", session->text()},
             {"x-resume-token", session->resumeToken()}},
            ": stream open\n\n", true);
    session->attach(weak_from_this(), stream);
    listener_.recordStream(std::move(rec));
  }

  void handlePost(int32_t stream, H2Request& req, const std::string& token, bool known) {
    H2PostRecord rec{token, req.sessionHeader, req.contentType, frameType(req.body), req.body, 0};
    int forced;
    std::optional<std::vector<uint8_t>> authAnswer;
    {
      std::lock_guard lk(listener_.recordsMu_);
      forced = listener_.postStatus_;
      authAnswer = listener_.authAnswer_;
    }
    auto it = listener_.sessions_.find(req.sessionHeader);
    if (forced != 0) {
      rec.status = forced;
    } else if (!known) {
      rec.status = 401;
    } else if (it == listener_.sessions_.end()) {
      rec.status = rec.type == kHeartbeat ? 200 : 400;
    }
    if (rec.status != 0) {
      respond(stream, rec.status, {}, rec.status == 200 ? "" : "refused by test service", false);
      return listener_.recordPost(std::move(rec));
    }
    H2SseSession& session = *it->second;
    auto body = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(req.body.data()),
                                         req.body.size());
    auto replies = listener_.core_.onMessage(session, body);
    std::string answer;
    std::vector<std::vector<uint8_t>> afterAnswer;
    auto take = [&](size_t i) {
      answer.assign(replies[i].begin(), replies[i].end());
      replies.erase(replies.begin() + static_cast<std::ptrdiff_t>(i));
    };
    if (rec.type == kAuth) {
      size_t pick = 0;
      for (size_t i = 0; i < replies.size(); ++i) {
        if (frameType(std::string_view(reinterpret_cast<const char*>(replies[i].data()),
                                       replies[i].size())) == kRoute) {
          pick = i;
        }
      }
      if (!replies.empty()) take(pick);
      if (authAnswer) {
        // A scripted answer: unless it refuses the sign-in, the service's own
        // answer follows on the event stream, after the POST's.
        const std::string_view scripted(reinterpret_cast<const char*>(authAnswer->data()),
                                        authAnswer->size());
        if (!answer.empty() && frameType(scripted) != kError) {
          afterAnswer.emplace_back(answer.begin(), answer.end());
        }
        answer.assign(authAnswer->begin(), authAnswer->end());
      }
    } else if (rec.type == kHello && !replies.empty()) {
      take(0);
    }
    for (auto& r : replies) session.write(frameEvent(r));
    rec.status = 200;
    respond(stream, 200, {{"content-type", "application/octet-stream"}}, std::move(answer), false);
    for (auto& r : afterAnswer) session.write(frameEvent(r));
    listener_.recordPost(std::move(rec));
  }

  static H2ServerConn* self(void* p) { return static_cast<H2ServerConn*>(p); }

  static int onBeginHeaders(nghttp2_session*, const nghttp2_frame* f, void* p) {
    if (f->hd.type == NGHTTP2_HEADERS && f->headers.cat == NGHTTP2_HCAT_REQUEST) {
      self(p)->reqs_[f->hd.stream_id] = H2Request{};
    }
    return 0;
  }

  static int onHeader(nghttp2_session*, const nghttp2_frame* f, const uint8_t* name, size_t nlen,
                      const uint8_t* value, size_t vlen, uint8_t, void* p) {
    auto it = self(p)->reqs_.find(f->hd.stream_id);
    if (it == self(p)->reqs_.end()) return 0;
    std::string n(reinterpret_cast<const char*>(name), nlen);
    std::string v(reinterpret_cast<const char*>(value), vlen);
    H2Request& r = it->second;
    if (n == ":method") r.method = v;
    if (n == ":path") r.path = v;
    if (n == "authorization") r.authorization = v;
    if (n == "x-resume-token") r.resumeToken = v;
    if (n == "x-app-state") r.appState = v;
    if (n == "x-client-features") r.features = v;
    if (n == "x-session-id") r.sessionHeader = v;
    if (n == "content-type") r.contentType = v;
    return 0;
  }

  static int onData(nghttp2_session*, uint8_t, int32_t id, const uint8_t* data, size_t len,
                    void* p) {
    auto it = self(p)->reqs_.find(id);
    if (it != self(p)->reqs_.end())
      it->second.body.append(reinterpret_cast<const char*>(data), len);
    return 0;
  }

  static int onFrame(nghttp2_session*, const nghttp2_frame* f, void* p) {
    if ((f->hd.type == NGHTTP2_HEADERS || f->hd.type == NGHTTP2_DATA) &&
        (f->hd.flags & NGHTTP2_FLAG_END_STREAM) != 0 && self(p)->reqs_.count(f->hd.stream_id)) {
      self(p)->handle(f->hd.stream_id);
    }
    return 0;
  }

  static int onStreamClose(nghttp2_session*, int32_t id, uint32_t, void* p) {
    H2ServerConn* c = self(p);
    auto it = c->reqs_.find(id);
    if (it == c->reqs_.end()) return 0;
    if (!it->second.sseSession.empty()) {
      if (auto s = c->listener_.sessions_.find(it->second.sseSession);
          s != c->listener_.sessions_.end()) {
        s->second->detach(c, id);
      }
    }
    c->reqs_.erase(it);
    return 0;
  }

  static ssize_t readOut(nghttp2_session*, int32_t id, uint8_t* buf, size_t length, uint32_t* flags,
                         nghttp2_data_source*, void* p) {
    auto it = self(p)->reqs_.find(id);
    if (it == self(p)->reqs_.end()) return NGHTTP2_ERR_TEMPORAL_CALLBACK_FAILURE;
    H2Request& r = it->second;
    size_t n = std::min(length, r.out.size());
    std::memcpy(buf, r.out.data(), n);
    r.out.erase(0, n);
    if (r.out.empty()) {
      if (r.outEnded) {
        *flags |= NGHTTP2_DATA_FLAG_EOF;
      } else if (n == 0) {
        return NGHTTP2_ERR_DEFERRED;
      }
    }
    return static_cast<ssize_t>(n);
  }

  H2Listener& listener_;
  asio::ssl::stream<tcp::socket> sock_;
  nghttp2_session* session_ = nullptr;
  bool closed_ = false;
  bool writing_ = false;
  std::string pending_, inFlight_;
  std::array<uint8_t, 16384> buf_{};
  std::map<int32_t, H2Request> reqs_;
};

void H2SseSession::sendFrame(std::vector<uint8_t> encoded) {
  std::string text = frameEvent(encoded);
  asio::post(listener_.io_, [self = shared_from_this(), text = std::move(text)]() mutable {
    self->write(std::move(text));
  });
}

void H2SseSession::write(std::string text) {
  if (auto c = conn_.lock(); c && stream_ >= 0) return c->push(stream_, std::move(text), false);
  if (pending_.size() < 4096) pending_.push_back(std::move(text));
}

void H2SseSession::attach(std::weak_ptr<H2ServerConn> conn, int32_t stream) {
  if (auto old = conn_.lock(); old && stream_ >= 0) old->push(stream_, "", true);
  conn_ = std::move(conn);
  last_ = conn_;
  stream_ = stream;
  auto c = conn_.lock();
  while (c && !pending_.empty()) {
    c->push(stream_, std::move(pending_.front()), false);
    pending_.pop_front();
  }
}

void H2SseSession::detach(const H2ServerConn* conn, int32_t stream) {
  if (conn_.lock().get() == conn && stream_ == stream) {
    conn_.reset();
    stream_ = -1;
  }
}

bool H2SseSession::lastOn(const std::shared_ptr<H2ServerConn>& conn) const {
  const bool last = !last_.owner_before(conn) && !conn.owner_before(last_);
  return last && (conn_.expired() || conn_.lock() == conn);
}

void H2SseSession::drop() {
  asio::post(listener_.io_, [self = shared_from_this()] {
    self->end();
    self->listener_.sessions_.erase(self->text_);
    self->listener_.core_.onClose(*self, std::nullopt);
  });
}

void H2SseSession::end() {
  if (auto c = conn_.lock(); c && stream_ >= 0) c->push(stream_, "", true);
  conn_.reset();
  stream_ = -1;
}

H2Listener::H2Listener(const PemIdentity& identity, ServiceCore& core)
    : core_(core),
      work_(asio::make_work_guard(io_)),
      tls_(asio::ssl::context::tls_server),
      acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
  tls_.use_certificate_chain(asio::buffer(identity.certificatePem));
  tls_.use_private_key(asio::buffer(identity.privateKeyPem), asio::ssl::context::pem);
  SSL_CTX_set_alpn_select_cb(tls_.native_handle(), &alpnSelect, nullptr);
  port_ = acceptor_.local_endpoint().port();
  accept();
  thread_ = std::thread([this] { io_.run(); });
}

H2Listener::~H2Listener() { shutdown(); }

std::string H2Listener::addr() const { return "127.0.0.1:" + std::to_string(port_); }

void H2Listener::accept() {
  acceptor_.async_accept([this](error_code ec, tcp::socket s) {
    if (ec) return;
    s.set_option(tcp::no_delay(true), ec);
    auto conn = std::make_shared<H2ServerConn>(*this, std::move(s));
    conns_.push_back(conn);
    conn->start();
    accept();
  });
}

void H2Listener::shutdown() {
  {
    std::lock_guard lk(recordsMu_);
    if (stopped_) return;
    stopped_ = true;
  }
  asio::post(io_, [this] {
    error_code ignored;
    acceptor_.close(ignored);
    for (auto& w : conns_) {
      if (auto c = w.lock()) c->close();
    }
    for (auto& [text, s] : sessions_) core_.onClose(*s, std::nullopt);
  });
  work_.reset();
  thread_.join();
  sessions_.clear();
}

void H2Listener::recordStream(H2StreamRequest r) {
  std::lock_guard lk(recordsMu_);
  streamRequests_.push_back(std::move(r));
  recordsChanged_.notify_all();
}

void H2Listener::recordPost(H2PostRecord r) {
  std::lock_guard lk(recordsMu_);
  posts_.push_back(std::move(r));
  recordsChanged_.notify_all();
}

std::vector<H2StreamRequest> H2Listener::streamRequests() const {
  std::lock_guard lk(recordsMu_);
  return streamRequests_;
}

std::vector<H2PostRecord> H2Listener::posts() const {
  std::lock_guard lk(recordsMu_);
  return posts_;
}

bool H2Listener::waitUntil(const std::function<bool(const std::vector<H2StreamRequest>&,
                                                    const std::vector<H2PostRecord>&)>& pred,
                           std::chrono::milliseconds timeout) const {
  std::unique_lock lk(recordsMu_);
  return recordsChanged_.wait_for(lk, timeout, [&] { return pred(streamRequests_, posts_); });
}

void H2Listener::setStreamStatus(int status) {
  std::lock_guard lk(recordsMu_);
  streamStatus_ = status;
}

void H2Listener::setPostStatus(int status) {
  std::lock_guard lk(recordsMu_);
  postStatus_ = status;
}

void H2Listener::setAuthAnswer(std::optional<std::vector<uint8_t>> body) {
  std::lock_guard lk(recordsMu_);
  authAnswer_ = std::move(body);
}

void H2Listener::sendRawEvent(const std::string& sessionId, std::string text) {
  asio::post(io_, [this, sessionId, text = std::move(text)]() mutable {
    if (auto it = sessions_.find(sessionId); it != sessions_.end())
      it->second->write(std::move(text));
  });
}

void H2Listener::endStreams() {
  asio::post(io_, [this] {
    for (auto& [text, s] : sessions_) s->end();
  });
}

std::unique_ptr<Listener> makeH2Listener(const PemIdentity& identity, ServiceCore& core) {
  return std::make_unique<H2Listener>(identity, core);
}

}  // namespace kandro::testing
