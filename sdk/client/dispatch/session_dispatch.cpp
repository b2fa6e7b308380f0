// The system dispatch of incoming frames: its entry with the fault guard, the
// server's HELLO (read by session/server_hello.h before any owner sees it), the
// message checks (own echo and repeats), the hand-over to each frame type's
// owner (frame_owners.cpp), and the frames that open and keep a session:
// ROUTE and error frames.
#include <boost/stacktrace.hpp>
#include <nlohmann/json.hpp>

#include "internal/logger/logger.h"
#include "internal/logger/outside_text.h"
#include "pkg/frame/base64.h"
#include "pkg/frame/frame_types.h"
#include "pkg/frame/json_document.h"
#include "sdk/client/client.h"

namespace kandro::client {

namespace log = kandro::logger;
using json = nlohmann::json;

void Client::handleIncoming(frame::FramePtr f) {
  if (!f) return;
  if (!gate_.admits(f->Type)) {
    logger_->debug(
        gate_.refused() ? "frame after a failed handshake dropped"
                        : "frame before the session opened dropped",
        {log::uinteger("frame_type", f->Type), log::uinteger("length", f->Payload.size())});
    return;
  }
  const bool listening = !messageListeners_.empty();
  // Until the first message listener exists, frames take the system dispatch
  // only: direct messages are neither decrypted nor delivered.
  if (listening) {
    deliverFrame(*f);
  } else {
    (void)handleSystemFrames(*f);
  }
  // `f` goes back to the frame pool here, whatever the dispatch did.
}

std::optional<ParsedMessage> Client::parseIncoming(const frame::Frame& f) {
  if (f.Type != frame::FrameData && f.Type != frame::FrameRoomMessage) return std::nullopt;
  auto parsed = ParseMessage(f);
  if (!parsed.ok()) {
    logger_->debug("failed to parse message",
                   {log::err(parsed.error()), log::uinteger("frame_type", f.Type)});
    return std::nullopt;
  }
  return std::move(*parsed);
}

bool Client::handleSystemFrames(const frame::Frame& f) {
  const auto msg = parseIncoming(f);
  return dispatchSystem(f, msg ? &*msg : nullptr);
}

bool Client::dispatchSystem(const frame::Frame& f, const ParsedMessage* msg) {
  auto fault = [&](std::string_view what) {
    if (!logger_) return;
    logger_->error("panic in frame handler",
                   {log::uinteger("frame_type", f.Type), log::str("recovered", what),
                    log::str("stack", what)});
  };
  try {
    resync_.captureResyncCursors(f);
    if (f.Type == frame::FrameHello) {
      const bool first = !server_.seen();
      if (!server_.take(f.Payload.text())) {
        logger_->warn("server HELLO does not decode", {log::uinteger("length", f.Payload.size())});
      }
      // Direct messages held for the server's capabilities can be decided now.
      if (first && keyManager()) safeGo("e2eeFlush", [this] { e2eeFlush(); });
    }
    if (msg && checkIncomingMessage(*msg)) return true;
    // A type without an owner goes on to the message listeners only.
    (void)routes_.route(f);
  } catch (const std::exception& e) {
    fault(e.what());
  } catch (...) {
    fault("unknown fault");
  }
  return false;
}

bool Client::checkIncomingMessage(const ParsedMessage& msg) {
  const frame::MessageHeader& h = msg.Header;
  if (h.SenderID.empty() || h.Sequence == 0) return false;
  const std::string self = SelfID();
  if (!self.empty() && h.SenderID == self && isOwnSentMessage(h.MessageID)) {
    logger_->debug("skipping self-echo of own sent message",
                   {log::str("message_id", h.MessageID), log::uinteger("seq", h.Sequence)});
    dedup_.markReceived(h.SenderID, h.Sequence);
    return true;
  }
  if (dedup_.checkAndMarkReceived(h.SenderID, h.MessageID, h.Sequence)) {
    logger_->debug("skipping duplicate message",
                   {log::str("sender", h.SenderID), log::str("message_id", h.MessageID),
                    log::uinteger("seq", h.Sequence)});
    return true;
  }
  return false;
}

void Client::takeECHConfig(const std::string& text) {
  if (text.empty()) {
    ech_->Replace({});
    return;
  }
  auto bytes = frame::base64Decode(text);
  if (!bytes) {
    logger_->warn("ECH config list in ROUTE does not decode",
                  {log::str("err", "illegal base64 data")});
    ech_->Replace({});
    return;
  }
  ech_->Replace(*bytes);
}

void Client::handleRoute(const frame::Frame& f) {
  // Only a ROUTE that ends a handshake of this client opens the session (or,
  // on the transports that repeat the handshake by themselves, the first one
  // after their reconnect); any other changes nothing and tells the app
  // nothing.
  const bool awaited = session_.awaitingOutcome();
  if (!awaited && !gate_.takeReopen()) {
    // The HTTP transports open a session on a stand-in ROUTE that names
    // nobody when the AUTH answer holds none; the service's own ROUTE then
    // comes on the event stream. The first ROUTE after such a stand-in
    // gives its fields and opens nothing again.
    if (gate_.isOpen() && session_.takeStandIn()) {
      if (const auto route = frame::parseJsonDocument(f.Payload.text());
          route && route->is_object()) {
        takeECHConfig(frame::jsonTextMember(*route, "ech"));
        session_.takeRoute(frame::jsonTextMember(*route, "peerId"),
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
    session_.takeRoute(peer, frame::jsonTextMember(*route, "resumeToken"));
  } else {
    // An unreadable ROUTE still opens the session.
    logger_->warn("ROUTE does not decode", {log::uinteger("length", f.Payload.size())});
  }
  // The handshake may have ended otherwise in the meantime (a refusal, or the
  // wait gave up): then this ROUTE opens nothing.
  if (awaited && !session_.settle(Error())) return;
  session_.setStandIn(!named);
  gate_.open();

  if (auto h = hooks_.onConnect.get()) safeGo("onConnect", h);
  if (auto keys = keyManager()) safeGo("e2eeKeys", [keys] { keys->start(); });
  const int told = sentAppState_.exchange(0);
  safeGo("afterConnect", [this, told] { afterConnect(told); });
}

void Client::afterConnect(int toldDuringHandshake) {
  const bool background = appBackground_.load();
  if (toldDuringHandshake != (background ? 2 : 1)) {
    if (Status s = sendAppState(background); !s.ok()) {
      logger_->warn("app state send failed", {log::err(s)});
    }
  }
  if (options_.AutoResync) {
    if (Status s = RequestHistory(); !s.ok()) {
      logger_->warn("auto resync request failed", {log::err(s)});
    }
  }
}

void Client::handleError(const frame::Frame& f) {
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
    if (auto h = hooks_.onOperationError.get()) {
      safeGo("onOperationError",
             [h, original, message] { h(static_cast<frame::FrameType>(original), message); });
    }
    accountAnswers_.failWaiter(static_cast<frame::FrameType>(original), message);
    return;
  }
  // The server's text goes on cut to a few KiB and with its control
  // characters escaped.
  const std::string text = logger::boundedOutsideText(f.Payload.text());
  if (session_.awaitingOutcome()) {
    (void)session_.settle(errors::withCauses(
        fmt::format("{}: {}", ErrHandshakeRejected.message(), text), {ErrHandshakeRejected}));
    return;
  }
  // On an open session a server error is no disconnect: the connection
  // stays, and only the log hears of it.
  logger_->warn("server error", {log::str("err", text)});
}

}  // namespace kandro::client
