#include "sdk/transport/h3/h3_client_conn.h"

#include "internal/concurrency/select.h"
#include "sdk/transport/errors.h"

namespace kandro::transport::h3 {

namespace {

bool isRequestStream(int64_t id) { return (id & 0x3) == 0; }
bool isPeerUniStream(int64_t id) { return (id & 0x3) == 3; }

}  // namespace

quic::ConnConfig h3ConnConfig() {
  quic::ConnConfig c;
  // The QUIC library's usual values: 30 s idle time-out, 5 s to finish the
  // handshake, no keep-alive packets.
  c.idleTimeout = std::chrono::seconds(30);
  c.handshakeTimeout = std::chrono::seconds(5);
  c.keepAlive = std::chrono::nanoseconds(0);
  c.multiStream = true;
  return c;
}

// The streamed body of one response.
class H3Body final : public HttpBody {
 public:
  H3Body(std::shared_ptr<H3ClientConn> conn, int64_t id) : conn_(std::move(conn)), id_(id) {}
  ~H3Body() override { close(); }

  Result<size_t> read(std::span<uint8_t> buf, const concurrency::Context& ctx) override {
    H3ClientConn& c = *conn_;
    for (;;) {
      {
        std::lock_guard lk(c.mu_);
        if (closed_) return errors::make("h3: body closed");
        auto it = c.streams_.find(id_);
        if (it == c.streams_.end()) return errors::make("h3: body closed");
        auto& st = it->second;
        if (!st.body.empty()) {
          const size_t n = std::min(buf.size(), st.body.size());
          std::copy_n(st.body.begin(), n, buf.begin());
          st.body.erase(st.body.begin(), st.body.begin() + static_cast<std::ptrdiff_t>(n));
          return n;
        }
        if (!st.err.ok()) return st.err;
        if (st.fin) return size_t{0};
      }
      if (ctx.done()) return ctx.err();
      (void)concurrency::select(
          {concurrency::Case{[&] { return ready(); }, &c.changed_}, concurrency::onDone(ctx)},
          ctx.clock());
    }
  }

  void close() override {
    {
      std::lock_guard lk(conn_->mu_);
      if (closed_) return;
      closed_ = true;
    }
    conn_->forget(id_);
    conn_->changed_.notifyAll();
  }

 private:
  bool ready() {
    std::lock_guard lk(conn_->mu_);
    auto it = conn_->streams_.find(id_);
    return closed_ || it == conn_->streams_.end() || !it->second.body.empty() || it->second.fin ||
           !it->second.err.ok();
  }

  std::shared_ptr<H3ClientConn> conn_;
  const int64_t id_;
  bool closed_ = false;  // guarded by the connection's mu_
};

Result<std::shared_ptr<H3ClientConn>> H3ClientConn::start(std::shared_ptr<quic::Connection> conn) {
  std::shared_ptr<H3ClientConn> c(new H3ClientConn(conn));
  std::weak_ptr<H3ClientConn> weak = c;
  conn->setStreamHandler([weak](int64_t id, std::span<const uint8_t> data, bool fin) {
    if (auto self = weak.lock()) self->onStreamData(id, data, fin);
  });
  auto control = conn->openExtraStream(false);
  if (!control.ok()) return control.error();
  std::vector<uint8_t> out;
  putVarint(out, kStreamControl);
  auto settings = encodeSettings({{kSettingQpackMaxTableCapacity, 0},
                                  {kSettingQpackBlockedStreams, 0},
                                  {kSettingH3Datagram, 1}});
  out.insert(out.end(), settings.begin(), settings.end());
  if (Status st = conn->writeExtra(*control, std::move(out), false); !st.ok()) return st;
  return c;
}

H3ClientConn::~H3ClientConn() { conn_->setStreamHandler(nullptr); }

bool H3ClientConn::peerDatagrams() const {
  std::lock_guard lk(mu_);
  auto it = settings_.find(kSettingH3Datagram);
  return it != settings_.end() && it->second == 1;
}

void H3ClientConn::onStreamData(int64_t id, std::span<const uint8_t> data, bool fin) {
  {
    std::lock_guard lk(mu_);
    if (id < 0) {
      endAllLocked(errors::make("h3: connection closed"));
    } else if (isRequestStream(id)) {
      auto it = streams_.find(id);
      if (it != streams_.end()) onRequestData(it->second, id, data, fin);
    } else if (isPeerUniStream(id)) {
      onUniData(uni_[id], data);
    }
  }
  changed_.notifyAll();
}

void H3ClientConn::endAllLocked(const Error& err) {
  connEnded_ = true;
  for (auto& [sid, st] : streams_) {
    if (!st.fin && st.err.ok()) st.err = err;
  }
  settingsSignal_.release();
}

void H3ClientConn::onRequestData(StreamState& st, int64_t id, std::span<const uint8_t> data,
                                 bool fin) {
  if (!st.err.ok() || st.fin) return;
  std::vector<FrameReader::Frame> frames;
  if (Status s = st.reader.feed(data, frames); !s.ok()) {
    st.err = s;
    return;
  }
  for (auto& f : frames) {
    if (f.type == kFrameHeaders && !st.headersDone) {
      auto headers = decoder_.decode(id, f.payload);
      if (!headers.ok()) {
        st.err = headers.error();
        return;
      }
      const std::string status = findHeader(*headers, ":status");
      int code = 0;
      for (char ch : status) code = ch >= '0' && ch <= '9' ? code * 10 + (ch - '0') : -1000;
      if (code < 100) {
        st.err = errors::make("h3: response without a valid status");
        return;
      }
      if (code >= 200) {  // informational heads are skipped
        st.status = code;
        st.headers = std::move(*headers);
        st.headersDone = true;
      }
    } else if (f.type == kFrameData && st.headersDone) {
      st.body.insert(st.body.end(), f.payload.begin(), f.payload.end());
    } else if (f.type == kFrameData) {
      st.err = errors::make("h3: DATA before the response head");
      return;
    }
  }
  if (fin) {
    if (!st.headersDone) {
      st.err = errors::make("h3: stream ended without a response");
    } else if (!st.reader.atBoundary()) {
      st.err = errors::make("h3: stream ended inside a frame");
    } else {
      st.fin = true;
    }
  }
}

void H3ClientConn::onUniData(UniState& st, std::span<const uint8_t> data) {
  if (!st.type) {
    st.prefix.insert(st.prefix.end(), data.begin(), data.end());
    auto type = getVarint(st.prefix);
    if (!type) return;
    st.type = type->first;
    data = std::span<const uint8_t>(st.prefix).subspan(type->second);
  }
  if (*st.type == kStreamQpackEncoder) {
    (void)decoder_.readEncoderStream(data);
  } else if (*st.type == kStreamControl) {
    std::vector<FrameReader::Frame> frames;
    if (!st.reader.feed(data, frames).ok()) return;
    for (auto& f : frames) {
      if (f.type != kFrameSettings || settingsSignal_.released()) continue;
      auto s = decodeSettings(f.payload);
      if (s.ok()) settings_ = std::move(*s);
      settingsSignal_.release();
    }
  }
  if (!st.prefix.empty()) st.prefix.clear();  // `data` no longer points into it after this
}

void H3ClientConn::forget(int64_t id) {
  std::lock_guard lk(mu_);
  streams_.erase(id);
}

Result<HttpResponse> H3ClientConn::roundTrip(const HttpRequest& req,
                                             const concurrency::Context& ctx, int64_t* streamId) {
  auto id = conn_->openExtraStream(true);
  if (!id.ok()) return id.error();
  if (streamId != nullptr) *streamId = *id;
  HeaderList headers{{":method", req.method},
                     {":scheme", "https"},
                     {":authority", req.authority},
                     {":path", req.path}};
  for (const auto& h : req.headers) headers.emplace_back(h.name, h.value);
  if (!req.body.empty()) headers.emplace_back("content-length", std::to_string(req.body.size()));
  std::vector<uint8_t> out;
  {
    std::lock_guard lk(mu_);
    if (connEnded_) return errors::make("h3: connection closed");
    streams_[*id];
    auto block = encoder_.encode(*id, headers);
    if (!block.ok()) {
      streams_.erase(*id);
      return block.error();
    }
    out = encodeFrame(kFrameHeaders, *block);
  }
  if (!req.body.empty()) {
    auto data = encodeFrame(kFrameData, req.body);
    out.insert(out.end(), data.begin(), data.end());
  }
  if (Status st = conn_->writeExtra(*id, std::move(out), true); !st.ok()) {
    forget(*id);
    return st;
  }
  auto headReady = [&] {
    std::lock_guard lk(mu_);
    auto it = streams_.find(*id);
    return it == streams_.end() || it->second.headersDone || !it->second.err.ok();
  };
  while (!headReady()) {
    if (ctx.done()) {
      forget(*id);
      return ctx.err();
    }
    (void)concurrency::select({concurrency::Case{headReady, &changed_}, concurrency::onDone(ctx)},
                              ctx.clock());
  }
  HttpResponse resp;
  {
    std::lock_guard lk(mu_);
    auto it = streams_.find(*id);
    if (it == streams_.end()) return errors::make("h3: request abandoned");
    if (!it->second.headersDone) {
      Error err = it->second.err;
      streams_.erase(it);
      return err;
    }
    resp.status = it->second.status;
    for (auto& [n, v] : it->second.headers) {
      if (!n.empty() && n[0] != ':') resp.headers.push_back({n, v});
    }
  }
  resp.body = std::make_unique<H3Body>(shared_from_this(), *id);
  return resp;
}

Status H3ClientConn::sendDatagram(int64_t streamId, std::span<const uint8_t> body) {
  auto d = encodeDatagram(streamId, body);
  Status st = conn_->sendDatagram(d);
  if (const auto* big = errors::as<DatagramTooLargeError>(st)) {
    // The caller's limit is the path's less the stream prefix.
    const auto prefix = static_cast<int64_t>(d.size() - body.size());
    return kandro::Error(
        std::make_shared<DatagramTooLargeError>(std::max<int64_t>(0, big->maxPayload - prefix)));
  }
  return st;
}

Result<std::vector<uint8_t>> H3ClientConn::recvDatagram(int64_t streamId) {
  for (;;) {
    auto d = conn_->recvDatagram();
    if (!d.ok()) return d.error();
    auto decoded = decodeDatagram(*d);
    if (!decoded || decoded->first != streamId) continue;
    return std::vector<uint8_t>(decoded->second.begin(), decoded->second.end());
  }
}

}  // namespace kandro::transport::h3
