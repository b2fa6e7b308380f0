// Connecting: the transport connects and becomes ready, HELLO and AUTH go
// straight to the transport, the service answers with ROUTE, and the loops
// start.
#include "internal/config/config.h"
#include "internal/logger/logger.h"
#include "pkg/frame/frame_types.h"
#include "pkg/frame/json_writer.h"
#include "sdk/client/client.h"

namespace kandro::client {

using concurrency::onDone;
using concurrency::select;

namespace {

frame::FramePtr makeDirectFrame(frame::FrameType type, std::string payload) {
  frame::FramePtr f = frame::GetFrame();
  f->Type = type;
  f->SetPriority(1);
  f->Payload = frame::PayloadBytes::own(std::vector<uint8_t>(payload.begin(), payload.end()));
  return f;
}

}  // namespace

std::vector<std::string> Client::features() const {
  std::vector<std::string> out = {"messaging", "rooms", "presence", "keyframe_request",
                                  "media_feedback"};
  if (options_.Groups) out.push_back("groups");
  return out;
}

std::string Client::featuresText() const {
  std::string out = "keyframe_request,media_feedback";
  if (options_.Groups) out = "groups," + out;
  return out;
}

std::string Client::appStateText() const {
  return appBackground_.load() ? "background" : "foreground";
}

std::string Client::appStateForTransport() {
  bool background = appBackground_.load();
  sentAppState_.exchange(background ? 2 : 1);
  return background ? "background" : "foreground";
}

Status Client::Connect() {
  gate_.connecting();
  if (!transportPreConnected_) {
    if (Status s = transport_->Connect(); !s.ok()) {
      return errors::wrap(s, "transport connect failed");
    }
    auto wait = options_.Timeout.count() > 0
                    ? options_.Timeout
                    : config::GetDuration("sdk.transport.generic_connect_wait_timeout",
                                          std::chrono::seconds(5));
    if (auto* w = transport::capability<transport::waiter>(transport_.get())) {
      auto [readyCtx, cancel] = concurrency::Context::withTimeout(ctx_, wait, clock_);
      Status s = w->WaitConnected(readyCtx);
      cancel();
      if (!s.ok()) return errors::wrap(s, "transport did not become ready");
    }
  }
  if (Status s = performHandshake(); !s.ok()) {
    session_.setHandshakeError(s);
    Error failed = errors::wrap(s, "handshake failed");
    // A refused or unanswered handshake leaves no half-open client behind:
    // the transport goes, and nothing the server sends later reaches the app.
    gate_.refuse(failed);
    if (Status closed = transport_->Close(); !closed.ok()) {
      logger_->debug("transport close after a failed handshake", {logger::err(closed)});
    }
    return failed;
  }
  Start();
  return okStatus();
}

Status Client::performHandshake() {
  auto waiter = std::make_shared<concurrency::BoundedQueue<Error>>(1);
  session_.setWaiter(waiter);
  struct Cleanup {
    SessionState& s;
    SessionState::Waiter w;
    ~Cleanup() { s.clearWaiter(w); }
  } cleanup{session_, waiter};

  if (Status s = sendHello(); !s.ok()) return errors::wrap(s, "hello failed");
  if (Status s = sendAuth(); !s.ok()) return errors::wrap(s, "auth failed");

  auto timeout = config::GetDuration("sdk.client.handshake_timeout", std::chrono::seconds(10));
  // Wait for the handshake's outcome (the ROUTE or a refusal), the time
  // limit, or the end of the client, whichever comes first.
  std::optional<Error> outcome;
  (void)select({waiter->recv(outcome), concurrency::after(clock_, clock_.deadlineAfter(timeout)),
                onDone(ctx_)},
               clock_);
  if (outcome) return *outcome;
  Error failure = ctx_.done()        ? ctx_.err()
                  : waiter->closed() ? errors::ErrClosed
                                     : errors::make(
                                           "timeout waiting for server ROUTE response "
                                           "(auth rejected or connection dead)");
  // Ending the wait here keeps a ROUTE that comes later from opening the
  // session behind the caller's back; one that came just now wins.
  if (!session_.settle(failure)) {
    if (auto late = waiter->tryPop()) return *late;
  }
  return failure;
}

Status Client::sendHello() {
  const std::string resume = session_.resumeToken();
  const bool background = appBackground_.load();
  if (ActiveTransportMode() == "grpc") sentAppState_.store(background ? 2 : 1);

  // Keys in sorted order.
  frame::JsonWriter w;
  w.beginObject();
  w.key("app_state");
  w.string(background ? "background" : "foreground");
  w.key("features");
  w.beginArray();
  for (const auto& f : features()) w.string(f);
  w.endArray();
  if (!resume.empty()) {
    w.key("resume_token");
    w.string(resume);
  }
  w.key("version");
  w.signedInt(1);
  w.endObject();
  frame::FramePtr f = makeDirectFrame(frame::FrameHello, w.take());
  return transport_->SendFrame(*f);
}

Status Client::sendAuth() {
  const std::string resume = session_.resumeToken();
  const std::string token = tokens_->Fresh();
  const bool background = appBackground_.load();
  const std::string mode = ActiveTransportMode();
  if (mode == "ws" || mode == "quic") sentAppState_.store(background ? 2 : 1);

  frame::JsonWriter w;
  w.beginObject();
  w.key("app_state");
  w.string(background ? "background" : "foreground");
  if (!resume.empty()) {
    w.key("resume_token");
    w.string(resume);
  }
  w.key("token");
  w.string(token);
  w.key("user_id");
  w.string(token);
  w.endObject();
  frame::FramePtr f = makeDirectFrame(frame::FrameAuth, w.take());
  return transport_->SendFrame(*f);
}

void Client::Start() {
  if (started_.exchange(true)) return;
  loops_.spawn("received media", [this] { receivedMediaLoop(); });
  loops_.spawn("send loop", [this] { sendPath_.runSendLoop(); });
  loops_.spawn("heartbeat", [this] { sendPath_.runHeartbeat(); });
}

std::string Client::ResumeToken() {
  if (auto* holder = transport::capability<transport::ResumeTokenHolder>(transport_.get())) {
    return holder->ResumeToken();
  }
  return session_.resumeToken();
}

}  // namespace kandro::client
