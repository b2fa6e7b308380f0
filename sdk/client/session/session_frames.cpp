// The frames that open and keep a session: the service's ROUTE, which ends a
// handshake, and error frames, which refuse one (or, on an open session,
// answer an operation or only reach the log).
#include <fmt/format.h>

#include "internal/json/base64.h"
#include "internal/logger/logger.h"
#include "internal/logger/outside_text.h"
#include "pkg/frame/frame_types.h"
#include "pkg/frame/json_document.h"
#include "sdk/client/session/session.h"

namespace kandro::client {

namespace log = kandro::logger;

void Session::ownFrames(FrameRoutes& routes) {
  routes.own("session", {frame::FrameRoute}, [this](const frame::Frame& f) { handleRoute(f); });
  routes.own("session", {frame::FrameError}, [this](const frame::Frame& f) { handleError(f); });
}

void Session::takeECHConfig(const std::string& text) {
  if (text.empty()) {
    ech_->Replace({});
    return;
  }
  auto bytes = kandro::json::base64Decode(text);
  if (!bytes) {
    logger_->warn("ECH config list in ROUTE does not decode",
                  {log::str("err", "illegal base64 data")});
    ech_->Replace({});
    return;
  }
  ech_->Replace(*bytes);
}

void Session::handleRoute(const frame::Frame& f) {
  // Only a ROUTE that ends a handshake of this client opens the session; any
  // other changes nothing and tells the app nothing.
  const bool awaited = state_.awaitingOutcome();
  if (!awaited) {
    // The HTTP transports open a session on a stand-in ROUTE that names
    // nobody when the AUTH answer holds none; the service's own ROUTE then
    // comes on the event stream. The first ROUTE after such a stand-in
    // gives its fields and opens nothing again.
    if (gate_.isOpen() && state_.takeStandIn()) {
      if (const auto route = frame::parseJsonDocument(f.Payload.text());
          route && route->is_object()) {
        takeECHConfig(frame::jsonTextMember(*route, "ech"));
        state_.takeRoute(frame::jsonTextMember(*route, "peerId"),
                         frame::jsonTextMember(*route, "resumeToken"));
        return;
      }
    }
    logger_->warn("ROUTE outside a handshake ignored", {log::uinteger("length", f.Payload.size())});
    return;
  }
  bool named = false;
  if (const auto route = frame::parseJsonDocument(f.Payload.text()); route && route->is_object()) {
    takeECHConfig(frame::jsonTextMember(*route, "ech"));
    const std::string peer = frame::jsonTextMember(*route, "peerId");
    named = !peer.empty();
    state_.takeRoute(peer, frame::jsonTextMember(*route, "resumeToken"));
  } else {
    // An unreadable ROUTE still opens the session.
    logger_->warn("ROUTE does not decode", {log::uinteger("length", f.Payload.size())});
  }
  // The handshake may have ended otherwise in the meantime (a refusal, or the
  // wait gave up): then this ROUTE opens nothing.
  if (awaited && !state_.settle(Error())) return;
  state_.setStandIn(!named);
  {
    std::lock_guard lk(openedMu_);
    openedSession_ = serviceSession();
  }
  gate_.open();

  if (auto h = env_.hooks.onConnect.get()) env_.go("onConnect", h);
  env_.opened();
  const int told = sentAppState_.exchange(0);
  env_.go("afterConnect", [this, told] { afterConnect(told); });
}

void Session::afterConnect(int toldDuringHandshake) {
  const bool background = appBackground_.load();
  if (toldDuringHandshake != (background ? 2 : 1)) {
    if (Status s = sendAppState(background); !s.ok()) {
      logger_->warn("app state send failed", {log::err(s)});
    }
  }
  if (options_.AutoResync) {
    if (Status s = env_.requestHistory(); !s.ok()) {
      logger_->warn("auto resync request failed", {log::err(s)});
    }
  }
}

void Session::handleError(const frame::Frame& f) {
  const auto err = frame::parseJsonDocument(f.Payload.text());
  if (!err) {
    logger_->warn("error frame does not decode", {log::uinteger("length", f.Payload.size())});
  }
  int64_t original = 0;
  std::string message;
  if (err && err->is_object()) {
    if (auto it = err->find("original_type"); it != err->end() && it->is_number_integer()) {
      original = it->get<int64_t>();
    }
    message = logger::boundedOutsideText(frame::jsonTextMember(*err, "message"));
  }
  if (original > 0 && original <= 0xFFFF &&
      frame::isOpErrorType(static_cast<frame::FrameType>(original))) {
    env_.operationFailed(static_cast<frame::FrameType>(original), message);
    return;
  }
  // The server's text goes on cut to a few KiB and with its control
  // characters escaped.
  const std::string text = logger::boundedOutsideText(f.Payload.text());
  if (state_.awaitingOutcome()) {
    (void)state_.settle(errors::withCauses(
        fmt::format("{}: {}", ErrHandshakeRejected.message(), text), {ErrHandshakeRejected}));
    return;
  }
  // On an open session a server error is no disconnect: the connection
  // stays, and only the log hears of it.
  logger_->warn("server error", {log::str("err", text)});
}

}  // namespace kandro::client
