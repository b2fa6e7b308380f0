// The dispatch of incoming frames: its entry with the session's gate, the
// system dispatch with its fault guard, the server's HELLO (read by
// session/server_hello.h before any owner sees it), the message checks (own
// echo and repeats), the hand-over to each frame type's owner
// (frame_owners.cpp), and the delivery to the message listeners.
#include "sdk/client/dispatch/dispatch.h"
#include "internal/logger/logger.h"
#include "pkg/frame/frame_types.h"

namespace kandro::client {

namespace log = kandro::logger;

Dispatch::Dispatch(DispatchEnv env) : env_(std::move(env)), logger_(env_.logger) {}

void Dispatch::handleIncoming(frame::FramePtr f) {
  if (!f) return;
  const ConnectionGate& gate = env_.gate;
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

std::optional<ParsedMessage> Dispatch::parseIncoming(const frame::Frame& f) {
  if (f.Type != frame::FrameData && f.Type != frame::FrameRoomMessage) return std::nullopt;
  auto parsed = ParseMessage(f);
  if (!parsed.ok()) {
    logger_->debug("failed to parse message",
                   {log::err(parsed.error()), log::uinteger("frame_type", f.Type)});
    return std::nullopt;
  }
  return std::move(*parsed);
}

bool Dispatch::handleSystemFrames(const frame::Frame& f) {
  const auto msg = parseIncoming(f);
  return dispatchSystem(f, msg ? &*msg : nullptr);
}

bool Dispatch::dispatchSystem(const frame::Frame& f, const ParsedMessage* msg) {
  auto fault = [&](std::string_view what) {
    if (!logger_) return;
    logger_->error("panic in frame handler",
                   {log::uinteger("frame_type", f.Type), log::str("recovered", what),
                    log::str("stack", what)});
  };
  try {
    env_.resync.captureResyncCursors(f);
    if (f.Type == frame::FrameHello) {
      ServerHello& server = env_.server;
      const bool first = !server.seen();
      if (!server.take(f.Payload.text())) {
        logger_->warn("server HELLO does not decode", {log::uinteger("length", f.Payload.size())});
      }
      if (first) env_.firstHello();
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

bool Dispatch::checkIncomingMessage(const ParsedMessage& msg) {
  const frame::MessageHeader& h = msg.Header;
  if (h.SenderID.empty() || h.Sequence == 0) return false;
  const std::string self = env_.selfID();
  if (!self.empty() && h.SenderID == self && env_.ownEcho(h.MessageID)) {
    logger_->debug("skipping self-echo of own sent message",
                   {log::str("message_id", h.MessageID), log::uinteger("seq", h.Sequence)});
    env_.dedup.markReceived(h.SenderID, h.Sequence);
    return true;
  }
  if (env_.dedup.checkAndMarkReceived(h.SenderID, h.MessageID, h.Sequence)) {
    logger_->debug("skipping duplicate message",
                   {log::str("sender", h.SenderID), log::str("message_id", h.MessageID),
                    log::uinteger("seq", h.Sequence)});
    return true;
  }
  return false;
}

void Dispatch::AddOnMessage(std::function<void(const ParsedMessage&)> handler,
                            std::vector<ParseOption> opts) {
  // The first listener switches incoming frames from the system dispatch
  // alone to deliverFrame (see handleIncoming).
  messageListeners_.add(std::move(handler), std::move(opts));
}

void Dispatch::deliverFrame(frame::Frame& f) {
  // The message is parsed once here; the system dispatch and every listener
  // read the same record.
  std::optional<ParsedMessage> msg = parseIncoming(f);
  if (dispatchSystem(f, msg ? &*msg : nullptr)) return;
  if (f.Type == frame::FrameData) {
    if (auto keys = env_.keys()) {
      const auto before = f.Payload.bytes();
      if (keys->e2eeIncoming(f)) return;
      // An opened message replaced the payload: its text is a new message.
      const auto after = f.Payload.bytes();
      if (after.data() != before.data() || after.size() != before.size()) msg = parseIncoming(f);
    }
  }
  if (!msg) return;
  // Listeners run on the reading task, one after another; a fault in one is
  // logged and neither stops the others nor the read loop.
  messageListeners_.deliver(*msg, [this](std::string_view what) { env_.fault("onMessage", what); });
}

void Dispatch::deliverOpened(std::vector<uint8_t> payload) {
  frame::Frame f;
  f.Type = frame::FrameData;
  f.Flags = 0x80;
  f.Payload = frame::PayloadBytes::own(std::move(payload));
  auto msg = parseIncoming(f);
  if (!msg) return;
  messageListeners_.deliver(*msg, [this](std::string_view what) { env_.fault("onMessage", what); });
}

}  // namespace kandro::client
