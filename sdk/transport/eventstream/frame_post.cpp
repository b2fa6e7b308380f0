#include "sdk/transport/eventstream/frame_post.h"

#include <string_view>

#include "internal/config/config.h"
#include "internal/logger/logger.h"
#include "pkg/frame/codec.h"
#include "pkg/frame/frame_types.h"

namespace kandro::transport {

namespace log = kandro::logger;

namespace {

void processHELLOResponse(const concurrency::Context& ctx, HttpBody& body, ReceiveQueue& q) {
  // Only the frame at the front is used, so nothing past the largest frame
  // is worth reading.
  const size_t limit = frame::kHeaderSize + static_cast<size_t>(frame::MaxPayloadSize());
  auto bytes = readBody(body, limit, ctx);
  if (!bytes.ok()) {
    log::S()->error("failed to read HELLO response", {log::err(bytes.error())});
    return;
  }
  if (bytes->empty()) return;
  auto f = frame::Decode(*bytes);
  if (!f.ok()) {
    log::S()->error("decode HELLO response failed", {log::err(f.error())});
    return;
  }
  (void)deliverReceived(ctx, q, std::move(*f));
}

// A ROUTE without any of the answer's fields: the session goes on, and the
// service's real ROUTE may follow on the event stream.
void injectSyntheticRouteFrame(const concurrency::Context& ctx, ReceiveQueue& q) {
  frame::FramePtr f = frame::GetFrame();
  f->Type = frame::FrameRoute;
  f->Payload = frame::PayloadBytes::copyOf(std::string_view("{}"));
  (void)deliverReceived(ctx, q, std::move(f));
}

void deliverRouteAnswer(const concurrency::Context& ctx, HttpBody& body, ReceiveQueue& q) {
  auto bytes = readBody(body, kRouteAnswerLimit, ctx);
  if (bytes.ok() && !bytes->empty()) {
    auto f = frame::Decode(*bytes);
    // The service's refusal stays a refusal: the handshake fails with its
    // reason rather than open on a stand-in ROUTE.
    if (f.ok() && ((*f)->Type == frame::FrameRoute || (*f)->Type == frame::FrameError)) {
      (void)deliverReceived(ctx, q, std::move(*f));
      return;
    }
  }
  injectSyntheticRouteFrame(ctx, q);
}

}  // namespace

void setAppStateHeader(HttpRequest& req, const std::function<std::string()>& appState) {
  if (!appState) return;
  std::string state = appState();
  if (!state.empty()) req.headers.push_back({"x-app-state", std::move(state)});
}

void DoHTTPPost(const concurrency::Context& ctx, const FramePost& post, frame::EncodedFrame data,
                ReceiveQueue& q) {
  const auto timeout =
      config::GetDuration("sdk.transport.sse.request_timeout", std::chrono::seconds(45));
  auto [reqCtx, cancel] = concurrency::Context::withTimeout(ctx, timeout, *post.clock);

  HttpRequest req;
  req.method = "POST";
  req.authority = post.addr;
  req.path = "/frames";
  req.headers.push_back({"authorization", "Bearer " + post.token});
  req.headers.push_back({"content-type", "application/octet-stream"});
  if (!post.sessionID.empty()) req.headers.push_back({"x-session-id", post.sessionID});
  req.body = data.bytes();

  auto fail = [&] {
    if (post.onSendFailed) post.onSendFailed(data.bytes());
  };
  auto resp = post.client->roundTrip(req, reqCtx);
  if (!resp.ok()) {
    log::S()->error("SSE send failed", {log::err(resp.error())});
    fail();
  } else if (resp->status != 200) {
    auto body = readBody(*resp->body, kErrorBodyLogLimit, reqCtx);
    std::string text = body.ok() ? std::string(body->begin(), body->end()) : std::string();
    log::S()->error("SSE send failed",
                    {log::integer("status", resp->status), log::str("body", text)});
    fail();
  } else if (post.frameType == frame::FrameHello) {
    processHELLOResponse(reqCtx, *resp->body, q);
  } else if (post.frameType == frame::FrameAuth) {
    deliverRouteAnswer(reqCtx, *resp->body, q);
  }
  if (resp.ok()) resp->body->close();
  cancel();
  frame::PutBuffer(std::move(data));
}

}  // namespace kandro::transport
