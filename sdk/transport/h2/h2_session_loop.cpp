// The session loop of HTTP2Transport: the event stream, its reconnects and
// the token refresh.
#include "internal/config/config.h"
#include "internal/logger/logger.h"
#include "pkg/frame/frame_types.h"
#include "sdk/transport/eventstream/frame_post.h"
#include "sdk/transport/eventstream/sse_parser.h"
#include "sdk/transport/h2/h2_transport.h"

namespace kandro::transport {

namespace log = kandro::logger;
using std::chrono::nanoseconds;

void HTTP2Transport::sseLoop(concurrency::Context ctx, std::string resumeToken) {
  nanoseconds backoff = h2MinBackoff;
  bool wasConnected = false;  // a stream had been open and was lost
  bool refreshed = false;     // the token was refreshed after a 401
  for (;;) {
    if (ctx.done()) return;
    HttpRequest req;
    req.method = "GET";
    req.authority = addr_;
    req.path = "/stream/h2";
    req.headers.push_back({"accept", "text/event-stream"});
    req.headers.push_back({"authorization", "Bearer " + tokens_->Token()});
    if (!resumeToken.empty()) req.headers.push_back({"x-resume-token", resumeToken});
    setAppStateHeader(req, opts_.AppState);
    if (opts_.Features) {
      if (std::string features = opts_.Features(); !features.empty()) {
        req.headers.push_back({"x-client-features", std::move(features)});
      }
    }

    auto resp = client_->roundTrip(req, ctx);
    if (!resp.ok()) {
      if (ctx.done()) return;
      log::S()->warn("SSE connect failed", {log::err(resp.error())});
    } else if (resp->status == 401) {
      resp->body->close();
      if (refreshed || !tokens_->Refresh().ok()) {
        log::S()->warn("SSE token rejected, stopping reconnects", {log::str("addr", addr_)});
        authRejected_.fire();
        return;
      }
      refreshed = true;
      continue;
    } else if (resp->status != 200) {
      log::S()->warn("SSE bad status", {log::integer("status", resp->status)});
      resp->body->close();
    } else {
      if (std::string token = resp->header("x-resume-token"); !token.empty()) {
        setResumeToken(token);
        resumeToken = token;
      }
      if (std::string id = resp->header("x-session-id"); !id.empty()) setSessionID(id);
      readStream(ctx, *resp, wasConnected);

      auto [kicked, proceed] = kick_.wait(ctx, h2MinBackoff);
      if (!proceed) return;
      backoff = kicked ? nanoseconds(h2MinBackoff)
                       : std::min<nanoseconds>(std::chrono::seconds(2), h2MaxBackoff);
      wasConnected = true;
      refreshed = false;
      continue;
    }

    auto [kicked, proceed] = kick_.wait(ctx, backoff);
    if (!proceed) return;
    backoff = kicked ? nanoseconds(h2MinBackoff) : std::min<nanoseconds>(backoff * 2, h2MaxBackoff);
  }
}

void HTTP2Transport::readStream(const concurrency::Context& ctx, HttpResponse& resp,
                                bool wasConnected) {
  log::S()->info("SSE stream connected", {log::str("addr", addr_)});
  // The body is registered before anyone can learn that the stream is up, so
  // an Interrupt right after WaitConnected finds it.
  setStreamBody(resp.body.get());
  setConnected(true);
  connectedCh_.release();
  if (wasConnected) reconnected();

  Status rs = readEventStream(*resp.body, ctx, [&](std::string_view data) {
    processSSEFrame(ctx, data, recvCh_);
    return true;
  });

  setConnected(false);
  setStreamBody(nullptr);
  resp.body->close();
  if (!rs.ok()) log::S()->warn("SSE scanner error", {log::err(rs)});
  log::S()->info("SSE connection lost, retrying", {log::str("addr", addr_)});
  // A stream ended by the transport's own close is no loss to report.
  if (!ctx.done()) reportConnectionLost();
}

}  // namespace kandro::transport
