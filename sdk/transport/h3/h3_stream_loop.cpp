// The event stream of HTTP3Transport: the reconnect loop, one stream attempt
// with its datagram decision, the body reader and the datagram reader.
#include <optional>

#include "internal/config/config.h"
#include "internal/logger/logger.h"
#include "pkg/frame/codec.h"
#include "sdk/transport/errors.h"
#include "sdk/transport/eventstream/frame_post.h"
#include "sdk/transport/eventstream/sse_parser.h"
#include "sdk/transport/h3/h3_transport.h"

namespace kandro::transport {

namespace log = kandro::logger;
using std::chrono::nanoseconds;

void HTTP3Transport::streamLoop() {
  nanoseconds delay = h3MinBackoff;
  bool refreshed = false;
  for (;;) {
    if (ctx_.done()) return;
    Status err = connectOnce();
    if (ctx_.done()) return;
    // The token is refreshed at most once in the life of the loop, and only
    // a kick shortens the wait: a stream that was open resets neither.
    if (errors::is(err, ErrTokenRejected)) {
      if (!refreshed && tokens_->Refresh().ok()) {
        refreshed = true;
        continue;
      }
      log::S()->warn("h3 stream token rejected, stopping reconnects", {log::str("addr", addr_)});
      authRejected_.fire();
      return;
    }
    log::S()->warn("h3 stream connect failed", {log::err(err), log::str("addr", addr_)});
    auto [kicked, proceed] = kick_.wait(ctx_, delay);
    if (!proceed) return;
    delay = kicked ? nanoseconds(h3MinBackoff) : std::min<nanoseconds>(delay * 2, h3MaxBackoff);
  }
}

Status HTTP3Transport::connectOnce() {
  const auto dialTimeout =
      config::GetDuration("sdk.transport.quic.dial_timeout", std::chrono::seconds(8));
  auto [dialCtx, cancelDial] = concurrency::Context::withTimeout(ctx_, dialTimeout);
  auto conn = dial(dialCtx);
  cancelDial();
  if (!conn.ok()) return errors::wrap(conn.error(), "quic dial failed");

  // The shutdown watcher: the transport closing during the attempt closes
  // the connection, which ends every wait of the attempt.
  concurrency::Signal done;
  Conn c = *conn;
  tasks_.spawn("http3 shutdown watcher", [this, c, done] {
    if (concurrency::select({concurrency::onDone(ctx_), concurrency::onSignal(done)}) == 0) {
      c->close("client shutting down");
    }
  });
  Status st = streamAttempt(c, done);
  // A stream that was up and ended without the transport closing is a lost
  // connection, reported before the loop dials again.
  const bool lost = IsConnected() && !ctx_.done();
  {
    std::lock_guard lk(streamMu_);
    if (streamConn_ == c) {
      streamConn_.reset();
      requestStream_ = -1;
    }
  }
  datagramsOK_.store(false);
  setConnected(false);
  done.release();
  // Never reused: the next attempt dials anew. A transport that closes says
  // so to the service, whichever of this and the shutdown watcher comes
  // first: the service ends the session then instead of keeping it for a
  // resume.
  c->close(ctx_.done() ? "client shutting down" : "stream ended");
  if (lost) reportConnectionLost();
  return st;
}

Status HTTP3Transport::streamAttempt(const Conn& conn, const concurrency::Signal& done) {
  HttpRequest req;
  req.method = "GET";
  req.authority = addr_;
  req.path = "/stream";
  req.headers.push_back({"accept", "text/event-stream"});
  req.headers.push_back({"authorization", "Bearer " + tokens_->Token()});
  if (std::string resume = ResumeToken(); !resume.empty()) {
    req.headers.push_back({"x-resume-token", std::move(resume)});
  }
  setAppStateHeader(req, opts_.AppState);
  if (opts_.Features) {
    if (std::string features = opts_.Features(); !features.empty()) {
      req.headers.push_back({"x-client-features", std::move(features)});
    }
  }
  int64_t streamId = -1;
  auto resp = conn->roundTrip(req, ctx_, &streamId);
  if (!resp.ok()) {
    if (ctx_.done()) return ctx_.err();
    conn->close("read response failed");
    return errors::wrap(resp.error(), "read response failed");
  }
  if (resp->status != 200) {
    conn->close("bad status");
    if (resp->status == 401) return ErrTokenRejected;
    return errors::format("h3 stream bad status: {}", resp->status);
  }
  if (std::string token = resp->header("x-resume-token"); !token.empty()) setResumeToken(token);
  if (std::string id = resp->header("x-session-id"); !id.empty()) setSessionID(id);

  const auto wait = config::GetDuration("sdk.transport.http3.datagram_settings_wait_timeout",
                                        std::chrono::seconds(3));
  const auto deadline = clock_.deadlineAfter(wait);
  const int which =
      concurrency::select({concurrency::onDone(ctx_), concurrency::after(clock_, deadline),
                           concurrency::onSignal(conn->settingsArrived())},
                          clock_);
  if (which == 0) {
    conn->close("closing");
    return ctx_.err();
  }
  const bool datagrams = which == 2 && !conn->isClosed() && conn->peerDatagrams();

  datagramsOK_.store(datagrams);
  {
    std::lock_guard lk(streamMu_);
    streamConn_ = conn;
    requestStream_ = streamId;
  }
  setConnected(true);
  connectedCh_.release();
  if (everConnected_.exchange(true)) reconnected();
  log::S()->info("HTTP/3 stream connected",
                 {log::str("addr", addr_), log::boolean("datagrams_supported", datagrams)});
  if (datagrams) {
    tasks_.spawn("http3 datagram reader",
                 [this, conn, streamId, done] { readH3DatagramLoop(conn, streamId, done); });
  }
  Status st = readSSEBody(*resp->body);
  resp->body->close();
  return st;
}

Status HTTP3Transport::readSSEBody(HttpBody& body) {
  Status st = readEventStream(body, ctx_, [&](std::string_view data) {
    processSSEFrame(ctx_, data, recvCh_);
    return true;
  });
  if (!st.ok()) return st;
  if (ctx_.done()) return ctx_.err();
  return errors::make("h3 stream closed by peer");
}

void HTTP3Transport::readH3DatagramLoop(Conn conn, int64_t streamId, concurrency::Signal done) {
  for (;;) {
    if (done.released() || ctx_.done()) return;
    auto d = conn->recvDatagram(streamId);
    if (!d.ok()) return;
    // The frame takes over the datagram's bytes: its payload aliases them
    // without a copy.
    frame::FramePtr f = frame::GetFrame();
    if (!frame::DecodeInto(*f, *d).ok()) continue;
    if (f->Payload.present()) {
      std::vector<uint8_t> buf = std::move(*d);
      const size_t len = f->Payload.size();
      buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(frame::kHeaderSize));
      buf.resize(len);
      f->Payload = frame::PayloadBytes::own(std::move(buf));
    }
    FrameHandler cb;
    {
      std::shared_lock lk(handlers_.mu);
      cb = handlers_.mediaCb;
    }
    if (cb) {
      cb(std::move(f));
    } else {
      frame::PutFrame(std::move(f));
    }
  }
}

}  // namespace kandro::transport
