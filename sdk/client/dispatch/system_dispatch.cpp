// The system dispatch of incoming frames: its entry with the session's gate
// and the fault guard, the server's HELLO (read by session/server_hello.h
// before any owner sees it), the message checks (own echo and repeats), and
// the hand-over to each frame type's owner (frame_owners.cpp).
#include "internal/logger/logger.h"
#include "pkg/frame/frame_types.h"
#include "sdk/client/client.h"

namespace kandro::client {

namespace log = kandro::logger;

void Client::handleIncoming(frame::FramePtr f) {
  if (!f) return;
  ConnectionGate& gate = session_.gate();
  if (!gate.admits(f->Type)) {
    logger_->debug(
        gate.refused() ? "frame after a failed handshake dropped"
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
      ServerHello& server = session_.server();
      const bool first = !server.seen();
      if (!server.take(f.Payload.text())) {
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
  if (!self.empty() && h.SenderID == self && messages_.sentIDs().takeOwn(h.MessageID)) {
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

}  // namespace kandro::client
