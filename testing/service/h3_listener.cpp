#include "testing/service/h3_listener.h"

#include <array>
#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

#include <openssl/rand.h>

#include "internal/json/base64.h"
#include "sdk/transport/h3/h3_frames.h"
#include "sdk/transport/h3/h3_qpack.h"
#include "sdk/transport/quic/quic_conn.h"
#include "testing/service/quic_endpoint.h"
#include "testing/service/random_text.h"

namespace kandro::testing {

namespace quic = kandro::transport::quic;
namespace h3 = kandro::transport::h3;

namespace {

// Ids far from the other listeners' so that ServiceCore's records never mix.
constexpr uint64_t kIdBase = uint64_t{0x6833} << 32;
constexpr uint16_t kHello = 8, kAuth = 9, kRoute = 11, kHeartbeat = 10;
// The reasons of a client's close when its transport closes: during a
// stream, and while it decides on datagrams.
constexpr std::string_view kClientClosed = "client shutting down",
                           kClientClosedDeciding = "closing";

uint16_t frameType(std::span<const uint8_t> body) {
  if (body.size() < 12) return 0;
  return static_cast<uint16_t>(body[0] << 8 | body[1]);
}

std::vector<uint8_t> dataFrame(std::string_view text) {
  return h3::encodeFrame(h3::kFrameData,
                         {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

// A session of the service: lives across the event streams that resume it.
class H3Sse final : public Session {
 public:
  H3Sse(uint64_t id, std::string text) : id_(id), text_(std::move(text)), resume_(randomHex(16)) {}
  uint64_t id() const override { return id_; }
  void sendFrame(std::vector<uint8_t> encoded) override {
    write("event: frame\ndata: " + kandro::json::base64Encode(encoded) + "\n\n");
  }
  void write(const std::string& text) {
    std::lock_guard lk(mu_);
    auto conn = conn_.lock();
    if (!conn || conn->isClosed() || stream_ < 0) {
      pending_.push_back(text);
      return;
    }
    (void)conn->writeExtra(stream_, dataFrame(text), false);
  }
  void attach(const std::shared_ptr<quic::Connection>& conn, int64_t stream) {
    std::lock_guard lk(mu_);
    conn_ = conn;
    last_ = conn;
    stream_ = stream;
    for (auto& t : pending_) (void)conn->writeExtra(stream_, dataFrame(t), false);
    pending_.clear();
  }
  void detach(const quic::Connection* conn) {
    std::lock_guard lk(mu_);
    if (conn_.lock().get() == conn) {
      conn_.reset();
      stream_ = -1;
    }
  }
  // Whether its event stream was last on `conn` (also when it has ended
  // there since) and is on no other connection now.
  bool lastOn(const std::shared_ptr<quic::Connection>& conn) {
    std::lock_guard lk(mu_);
    const bool last = !last_.owner_before(conn) && !conn.owner_before(last_);
    return last && (conn_.expired() || conn_.lock() == conn);
  }
  bool boundTo(const quic::Connection* conn, int64_t stream) {
    std::lock_guard lk(mu_);
    return conn_.lock().get() == conn && stream_ == stream;
  }
  void end() {
    std::lock_guard lk(mu_);
    if (auto conn = conn_.lock(); conn && stream_ >= 0) (void)conn->writeExtra(stream_, {}, true);
    conn_.reset();
    stream_ = -1;
  }
  void sendDatagram(std::span<const uint8_t> frame) {
    std::lock_guard lk(mu_);
    if (auto conn = conn_.lock(); conn && stream_ >= 0) {
      (void)conn->sendDatagram(h3::encodeDatagram(stream_, frame));
    }
  }
  const std::string& text() const { return text_; }
  const std::string& resumeToken() const { return resume_; }
  // Ends the session for good: its stream, its resumption, its connection
  // in the service's records (set at creation).
  std::function<void(H3Sse&)> onDrop;
  void drop() override {
    end();
    if (onDrop) onDrop(*this);
  }

 private:
  const uint64_t id_;
  const std::string text_, resume_;
  std::mutex mu_;
  std::weak_ptr<quic::Connection> conn_;  // guarded by mu_
  std::weak_ptr<quic::Connection> last_;  // guarded by mu_: where its stream was last
  int64_t stream_ = -1;                   // guarded by mu_
  std::deque<std::string> pending_;       // guarded by mu_: events while no stream is open
};

// What the connections share with the listener.
struct Shared {
  explicit Shared(ServiceCore& c) : core(c) {}
  ServiceCore& core;
  std::atomic<bool> datagrams{true}, sendSettings{true}, echo{true};
  std::atomic<int> streamStatus{0};
  std::atomic<uint64_t> dgramCount{0};
  mutable std::mutex mu;
  std::map<std::string, std::shared_ptr<H3Sse>> sessions;  // guarded by mu
  uint64_t nextSession = 0;                                // guarded by mu
  std::vector<H3RequestRecord> records;                    // guarded by mu
  std::vector<std::string> closeReasons;                   // guarded by mu

  void record(H3RequestRecord r) {
    std::lock_guard lk(mu);
    records.push_back(std::move(r));
  }
};

struct Request {
  h3::FrameReader reader;
  bool headersDone = false, handled = false;
  h3::HeaderList headers;
  std::string body;
};

// One QUIC connection of the service. The stream handler only buffers (it
// runs under the connection's lock); the event hook does the work.
class H3ServerConn {
 public:
  H3ServerConn(std::shared_ptr<quic::Connection> c, Shared& sh) : conn(std::move(c)), sh_(sh) {}

  void onData(int64_t id, std::span<const uint8_t> data, bool fin) {
    std::lock_guard lk(bufMu_);
    if (id < 0) return;
    auto& in = incoming_[id];
    in.first.insert(in.first.end(), data.begin(), data.end());
    in.second = in.second || fin;
  }

  // io thread. Answers false once the connection has ended.
  bool onEvent() {
    if (!settingsSent_ && conn->established().released() && !conn->isClosed()) {
      settingsSent_ = true;
      sendSettings();
    }
    std::map<int64_t, std::pair<std::vector<uint8_t>, bool>> in;
    {
      std::lock_guard lk(bufMu_);
      in.swap(incoming_);
    }
    for (auto& [id, chunk] : in) {
      if ((id & 0x3) == 0) onRequest(id, chunk.first, chunk.second);
      // Client unidirectional streams (control, QPACK) need nothing: this side
      // uses no dynamic table and reads no client settings.
    }
    std::vector<std::vector<uint8_t>> dgrams;
    conn->takeDatagrams(dgrams);
    for (auto& d : dgrams) onDatagram(d);
    if (!conn->isClosed()) return true;
    if (!ended_) {
      ended_ = true;
      // A client whose transport closed says so in its close: its sessions
      // whose event stream was here end with it. One that only lost or left
      // its stream (a reconnect, a changed network) comes back and resumes.
      const std::string reason = conn->peerCloseReason();
      const bool left = reason == kClientClosed || reason == kClientClosedDeciding;
      std::vector<std::shared_ptr<H3Sse>> gone;
      {
        std::lock_guard lk(sh_.mu);
        sh_.closeReasons.push_back(conn->closeError().message());
        for (auto& [t, s] : sh_.sessions) {
          if (left && s->lastOn(conn)) gone.push_back(s);
          s->detach(conn.get());
        }
      }
      for (auto& s : gone) s->drop();
    }
    return false;
  }

  std::shared_ptr<quic::Connection> conn;

 private:
  void sendSettings() {
    if (!sh_.sendSettings.load()) return;
    auto id = conn->openExtraStream(false);
    if (!id.ok()) return;
    std::map<uint64_t, uint64_t> settings{{h3::kSettingQpackMaxTableCapacity, 0},
                                          {h3::kSettingQpackBlockedStreams, 0}};
    if (sh_.datagrams.load()) settings[h3::kSettingH3Datagram] = 1;
    std::vector<uint8_t> out;
    h3::putVarint(out, h3::kStreamControl);
    auto frame = h3::encodeSettings(settings);
    out.insert(out.end(), frame.begin(), frame.end());
    (void)conn->writeExtra(*id, std::move(out), false);
  }

  void onRequest(int64_t id, std::span<const uint8_t> data, bool fin) {
    Request& req = reqs_[id];
    std::vector<h3::FrameReader::Frame> frames;
    if (!req.reader.feed(data, frames).ok()) return conn->close("bad frame");
    for (auto& f : frames) {
      if (f.type == h3::kFrameHeaders && !req.headersDone) {
        auto headers = dec_.decode(id, f.payload);
        if (!headers.ok()) return conn->close("bad header block");
        req.headers = std::move(*headers);
        req.headersDone = true;
      } else if (f.type == h3::kFrameData) {
        req.body.append(f.payload.begin(), f.payload.end());
      }
    }
    const std::string method = h3::findHeader(req.headers, ":method");
    // The event stream is answered at once; a POST once its body is in.
    if (req.headersDone && !req.handled && (fin || method == "GET")) {
      req.handled = true;
      handle(id, req);
    }
    if (fin) reqs_.erase(id);
  }

  void respond(int64_t id, int status, const h3::HeaderList& extra, std::string_view body,
               bool end) {
    h3::HeaderList headers{{":status", std::to_string(status)}};
    headers.insert(headers.end(), extra.begin(), extra.end());
    auto block = enc_.encode(id, headers);
    if (!block.ok()) return;
    auto out = h3::encodeFrame(h3::kFrameHeaders, *block);
    if (!body.empty()) {
      auto d = dataFrame(body);
      out.insert(out.end(), d.begin(), d.end());
    }
    (void)conn->writeExtra(id, std::move(out), end);
  }

  void handle(int64_t id, Request& req) {
    const std::string method = h3::findHeader(req.headers, ":method");
    const std::string path = h3::findHeader(req.headers, ":path");
    std::string token = h3::findHeader(req.headers, "authorization");
    token = token.rfind("Bearer ", 0) == 0 ? token.substr(7) : std::string();
    H3RequestRecord rec{method, path, token, h3::findHeader(req.headers, "x-session-id"), 0, 0};
    const bool known = sh_.core.knowsToken(token);
    if (method == "GET" && path == "/stream") {
      const int forced = sh_.streamStatus.load();
      if (forced != 0 || !known) {
        rec.status = forced != 0 ? forced : 401;
        respond(id, rec.status, {}, "refused", true);
        return sh_.record(std::move(rec));
      }
      const std::string resume = h3::findHeader(req.headers, "x-resume-token");
      std::shared_ptr<H3Sse> session;
      bool fresh = false;
      {
        std::lock_guard lk(sh_.mu);
        for (auto& [text, s] : sh_.sessions) {
          if (!resume.empty() && s->resumeToken() == resume) session = s;
        }
        if (!session) {
          const uint64_t n = ++sh_.nextSession;
          session =
              std::make_shared<H3Sse>(kIdBase + n, "h3-" + std::to_string(n) + "-" + randomHex(8));
          session->onDrop = [&sh = sh_](H3Sse& dropped) {
            {
              std::lock_guard lk(sh.mu);
              sh.sessions.erase(dropped.text());
            }
            sh.core.onClose(dropped, std::nullopt);
          };
          sh_.sessions[session->text()] = session;
          fresh = true;
        }
      }
      if (fresh) sh_.core.onOpen(session, "h3");
      respond(id, 200,
              {{"content-type", "text/event-stream"},
               {"x-session-id", session->text()},
               {"x-resume-token", session->resumeToken()}},
              ": stream open\n\n", false);
      session->attach(conn, id);
      rec.status = 200;
      rec.sessionId = session->text();
      return sh_.record(std::move(rec));
    }
    if (method == "POST" && path == "/frames") return handlePost(id, req, std::move(rec), known);
    rec.status = 404;
    respond(id, 404, {}, "not found", true);
    sh_.record(std::move(rec));
  }

  void handlePost(int64_t id, Request& req, H3RequestRecord rec, bool known) {
    auto body = std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(req.body.data()),
                                         req.body.size());
    rec.type = frameType(body);
    std::shared_ptr<H3Sse> session;
    {
      std::lock_guard lk(sh_.mu);
      auto it = sh_.sessions.find(rec.sessionId);
      if (it != sh_.sessions.end()) session = it->second;
    }
    if (!known) {
      rec.status = 401;
    } else if (!session) {
      rec.status = rec.type == kHeartbeat ? 200 : 400;
    }
    if (rec.status != 0) {
      respond(id, rec.status, {}, rec.status == 200 ? "" : "refused by test service", true);
      return sh_.record(std::move(rec));
    }
    auto replies = sh_.core.onMessage(*session, body);
    std::string answer;
    auto take = [&](size_t i) {
      answer.assign(replies[i].begin(), replies[i].end());
      replies.erase(replies.begin() + static_cast<std::ptrdiff_t>(i));
    };
    if (rec.type == kAuth) {
      size_t pick = 0;
      for (size_t i = 0; i < replies.size(); ++i) {
        if (frameType(replies[i]) == kRoute) pick = i;
      }
      if (!replies.empty()) take(pick);
    } else if (rec.type == kHello && !replies.empty()) {
      take(0);
    }
    for (auto& r : replies) session->sendFrame(std::move(r));
    rec.status = 200;
    respond(id, 200, {{"content-type", "application/octet-stream"}}, answer, true);
    sh_.record(std::move(rec));
  }

  void onDatagram(std::span<const uint8_t> d) {
    auto decoded = h3::decodeDatagram(d);
    if (!decoded) return;
    std::shared_ptr<H3Sse> session;
    {
      std::lock_guard lk(sh_.mu);
      for (auto& [t, s] : sh_.sessions) {
        if (s->boundTo(conn.get(), decoded->first)) session = s;
      }
    }
    if (!session) return;
    ++sh_.dgramCount;
    (void)sh_.core.onMessage(*session, decoded->second);
    if (sh_.echo.load()) session->sendDatagram(decoded->second);
  }

  Shared& sh_;
  std::mutex bufMu_;
  std::map<int64_t, std::pair<std::vector<uint8_t>, bool>> incoming_;  // guarded by bufMu_
  // io thread
  std::map<int64_t, Request> reqs_;
  h3::QpackEncoder enc_;
  h3::QpackDecoder dec_;
  bool settingsSent_ = false, ended_ = false;
};

class H3ListenerImpl final : public H3Listener {
 public:
  H3ListenerImpl(const PemIdentity& identity, ServiceCore& core, uint16_t port)
      : sh_(core), endpoint_(identity, hooks(), port) {}

  ~H3ListenerImpl() override {
    shutdown();
    endpoint_.stop();
  }

  std::string addr() const override { return endpoint_.addr(); }

  void shutdown() override {
    for (auto& c : endpoint_.all()) c->conn->close("shutdown");
  }

  void setDatagrams(bool on) override { sh_.datagrams.store(on); }
  void setSendSettings(bool on) override { sh_.sendSettings.store(on); }
  void setEchoDatagrams(bool on) override { sh_.echo.store(on); }
  void setStreamStatus(int status) override { sh_.streamStatus.store(status); }
  void endStreams() override {
    std::lock_guard lk(sh_.mu);
    for (auto& [t, s] : sh_.sessions) s->end();
  }
  uint64_t datagramsReceived() const override { return sh_.dgramCount.load(); }
  std::vector<H3RequestRecord> requests() const override {
    std::lock_guard lk(sh_.mu);
    return sh_.records;
  }
  std::vector<std::string> peerCloseReasons() const override {
    std::lock_guard lk(sh_.mu);
    return sh_.closeReasons;
  }

 private:
  QuicEndpoint<H3ServerConn>::Hooks hooks() {
    QuicEndpoint<H3ServerConn>::Hooks h;
    h.config.idleTimeout = std::chrono::seconds(30);
    h.config.keepAlive = std::chrono::nanoseconds(0);
    h.config.multiStream = true;
    h.make = [this](std::shared_ptr<quic::Connection> conn) {
      auto c = std::make_shared<H3ServerConn>(std::move(conn), sh_);
      std::weak_ptr<H3ServerConn> weak = c;
      c->conn->setStreamHandler([weak](int64_t id, std::span<const uint8_t> data, bool fin) {
        if (auto s = weak.lock()) s->onData(id, data, fin);
      });
      return c;
    };
    // Kept until the close packet is out; then the entry goes.
    h.keepUntilFinished = true;
    return h;
  }

  Shared sh_;
  // Last: its io thread starts in the constructor and uses the members above.
  QuicEndpoint<H3ServerConn> endpoint_;
};

}  // namespace

std::unique_ptr<Listener> makeH3Listener(const PemIdentity& identity, ServiceCore& core,
                                         uint16_t port) {
  return std::make_unique<H3ListenerImpl>(identity, core, port);
}

}  // namespace kandro::testing
