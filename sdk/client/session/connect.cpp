// Connecting: the transport connects and becomes ready, HELLO and AUTH go
// straight to the transport, and the service answers with ROUTE (or refuses).
#include "internal/concurrency/bounded_queue.h"
#include "internal/concurrency/select.h"
#include "internal/config/config.h"
#include "internal/logger/logger.h"
#include "pkg/frame/frame_types.h"
#include "pkg/frame/json_writer.h"
#include "sdk/client/session/session.h"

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

// The features that end-to-end encryption adds, last in both lists.
std::vector<std::string> encryptionFeatures(bool encrypted, bool groups) {
  if (!encrypted) return {};
  if (groups) return {"e2ee", "e2ee_call", "e2ee_group"};
  return {"e2ee", "e2ee_call"};
}

}  // namespace

std::vector<std::string> Session::features() const {
  std::vector<std::string> out = {"messaging", "rooms", "presence", "keyframe_request",
                                  "media_feedback"};
  if (options_.Groups) out.push_back("groups");
  for (auto& f : encryptionFeatures(env_.encrypted && env_.encrypted(), options_.Groups)) {
    out.push_back(std::move(f));
  }
  return out;
}

std::string Session::featuresText() const {
  std::string out = "keyframe_request,media_feedback";
  if (options_.Groups) out = "groups," + out;
  for (const auto& f : encryptionFeatures(env_.encrypted && env_.encrypted(), options_.Groups)) {
    out += "," + f;
  }
  return out;
}

Status Session::connect() {
  gate_.connecting();
  if (!preConnected_) {
    if (Status s = transport_->Connect(); !s.ok()) {
      return errors::wrap(s, "transport connect failed");
    }
    auto wait = options_.Timeout.count() > 0
                    ? options_.Timeout
                    : config::GetDuration("sdk.transport.generic_connect_wait_timeout",
                                          std::chrono::seconds(5));
    if (auto* w = transport::capability<transport::ConnectWaiter>(transport_.get())) {
      auto [readyCtx, cancel] = concurrency::Context::withTimeout(env_.ctx, wait, clock_);
      Status s = w->WaitConnected(readyCtx);
      cancel();
      if (!s.ok()) return errors::wrap(s, "transport did not become ready");
    }
  }
  if (Status s = performHandshake(); !s.ok()) {
    state_.setHandshakeError(s);
    Error failed = errors::wrap(s, "handshake failed");
    // A refused or unanswered handshake leaves no half-open client behind:
    // the transport goes, and nothing the server sends later reaches the app.
    gate_.refuse(failed);
    if (Status closed = transport_->Close(); !closed.ok()) {
      logger_->debug("transport close after a failed handshake", {logger::err(closed)});
    }
    return failed;
  }
  return okStatus();
}

Status Session::performHandshake() {
  auto waiter = std::make_shared<concurrency::BoundedQueue<Error>>(1);
  state_.setWaiter(waiter);
  struct Cleanup {
    SessionState& s;
    SessionState::Waiter w;
    ~Cleanup() { s.clearWaiter(w); }
  } cleanup{state_, waiter};

  if (Status s = sendHello(); !s.ok()) return errors::wrap(s, "hello failed");
  if (Status s = sendAuth(); !s.ok()) return errors::wrap(s, "auth failed");

  auto timeout = config::GetDuration("sdk.client.handshake_timeout", std::chrono::seconds(10));
  // Wait for the handshake's outcome (the ROUTE or a refusal), the time
  // limit, or the end of the client, whichever comes first.
  std::optional<Error> outcome;
  (void)select({waiter->recv(outcome), concurrency::after(clock_, clock_.deadlineAfter(timeout)),
                onDone(env_.ctx)},
               clock_);
  if (outcome) return *outcome;
  Error failure = env_.ctx.done()    ? env_.ctx.err()
                  : waiter->closed() ? errors::ErrClosed
                                     : errors::make(
                                           "timeout waiting for server ROUTE response "
                                           "(auth rejected or connection dead)");
  // Ending the wait here keeps a ROUTE that comes later from opening the
  // session behind the caller's back; one that came just now wins.
  if (!state_.settle(failure)) {
    if (auto late = waiter->tryPop()) return *late;
  }
  return failure;
}

Status Session::sendHello() {
  const std::string resume = state_.resumeToken();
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

Status Session::sendAuth() {
  const std::string resume = state_.resumeToken();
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

}  // namespace kandro::client
