// The system dispatch of incoming frames: its entry with the fault guard, the
// message checks (own echo and repeats), and the frames that open and keep a
// session: ROUTE, the server's HELLO (read by session/server_hello.h), error
// frames and delivery receipts. The
// chat frames are in chat_dispatch.cpp.
#include <boost/stacktrace.hpp>
#include <nlohmann/json.hpp>

#include "internal/logger/logger.h"
#include "pkg/frame/base64.h"
#include "pkg/frame/frame_types.h"
#include "sdk/client/client.h"

namespace kandro::client {

namespace log = kandro::logger;
using json = nlohmann::json;

namespace {

// The refusal a delivery receipt's error text names: the service's known
// refusals become their sentinel errors (callers compare those with
// errors::is); any other text is carried as it came.
Error refusalOf(const std::string& wireText) {
  static const Error* const known[] = {&ErrAccountSuspended, &ErrBlocked};
  for (const Error* e : known) {
    if (wireText == e->message()) return *e;
  }
  return errors::make(wireText.empty() ? "message refused by the server" : wireText);
}

}  // namespace

void Client::handleIncoming(frame::FramePtr f) {
  if (!f) return;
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
    if (f.Type == frame::FrameHello) server_.take(f.Payload.text());
    if (msg && checkIncomingMessage(*msg)) return true;
    switch (f.Type) {
      case frame::FrameData:
      case frame::FrameHeartbeat:
        if (auto h = hooks_.onFrame.get()) h(f);
        break;
      case frame::FrameRoute:
        handleRoute(f);
        break;
      case frame::FrameError:
        handleError(f);
        break;
      case frame::FrameDeliveryReceipt:
        handleDeliveryReceipt(f);
        break;
      case frame::AccountDeleteResult:
      case frame::ChangePasswordResult:
      case frame::ChangeEmailResult:
      case frame::SessionsResult:
      case frame::LogoutResult:
      case frame::TermsResult:
        accountAnswers_.handleFrame(f);
        break;
      default:
        dispatchChatFrame(f);
        break;
    }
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
  json route = json::parse(f.Payload.text(), nullptr, false);
  if (route.is_object()) {
    auto text = [&](const char* key) {
      auto it = route.find(key);
      return it != route.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    takeECHConfig(text("ech"));
    std::string peer = text("peerId"), resume = text("resumeToken");
    session_.takeRoute(peer, resume);
  }
  // An unreadable ROUTE still opens the session.
  deliverHandshake(Error());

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
  json err = json::parse(f.Payload.text(), nullptr, false);
  int64_t original = 0;
  std::string message;
  if (err.is_object()) {
    if (auto it = err.find("original_type"); it != err.end() && it->is_number_integer()) {
      original = it->get<int64_t>();
    }
    if (auto it = err.find("message"); it != err.end() && it->is_string()) {
      message = it->get<std::string>();
    }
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
  if (auto waiting = session_.waiter()) {
    (void)waiting->tryPush(
        errors::withCauses(fmt::format("{}: {}", ErrHandshakeRejected.message(), f.Payload.text()),
                           {ErrHandshakeRejected}));
    return;
  }
  if (auto h = hooks_.onDisconnect.get()) {
    h(errors::make(fmt::format("server error: {}", f.Payload.text())));
  }
}

void Client::handleDeliveryReceipt(const frame::Frame& f) {
  auto receipt = frame::decodeJson<frame::DeliveryReceipt>(f.Payload.text());
  if (!receipt.ok() || receipt->MessageID.empty()) return;
  outbox_.ack(receipt->MessageID);
  // Status 128 is a refusal: never reported as sent, whatever its text.
  if (receipt->Status == 128) {
    Error failure = refusalOf(receipt->Error);
    if (auto h = hooks_.onE2EESendFailed.get()) {
      safeGo("onE2EESendFailed", [h, id = receipt->MessageID, failure] { h(id, failure); });
    }
    return;
  }
  if (auto h = hooks_.onMessageSent.get()) {
    safeGo("onMessageSent", [h, id = receipt->MessageID] { h(id); });
  }
  if (receipt->Seq > 0) {
    if (auto h = hooks_.onGroupMessageSent.get()) {
      groupCalls_->enqueue([h, id = receipt->MessageID, seq = receipt->Seq] { h(id, seq); },
                           [this](std::string_view what) { logFault("onGroupMessageSent", what); });
    }
  }
}

}  // namespace kandro::client
