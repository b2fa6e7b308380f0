// The app's event setters, the message listener list and the delivery of one
// incoming frame to it.
#include "internal/logger/logger.h"
#include "pkg/frame/frame_types.h"
#include "sdk/client/client.h"

namespace kandro::client {

namespace log = kandro::logger;

void Client::OnConnect(std::function<void()> h) { hooks_.onConnect.set(std::move(h)); }
void Client::OnDisconnect(std::function<void(const Error&)> h) {
  hooks_.onDisconnect.set(std::move(h));
}
void Client::OnMessageSent(std::function<void(const std::string&)> h) {
  hooks_.onMessageSent.set(std::move(h));
}
void Client::OnOperationError(std::function<void(frame::FrameType, const std::string&)> h) {
  hooks_.onOperationError.set(std::move(h));
}
void Client::OnFrame(std::function<void(const frame::Frame&)> h) {
  hooks_.onFrame.set(std::move(h));
}
void Client::OnRoomUpdate(std::function<void(const frame::Frame&)> h) {
  hooks_.onRoomUpdate.set(std::move(h));
}
void Client::OnRoomList(std::function<void(const frame::Frame&)> h) {
  hooks_.onRoomList.set(std::move(h));
}
void Client::OnTyping(std::function<void(const frame::Frame&)> h) {
  hooks_.onTyping.set(std::move(h));
}
void Client::OnRoomDeleted(std::function<void(const frame::Frame&)> h) {
  hooks_.onRoomDeleted.set(std::move(h));
}
void Client::OnUserSearchResult(std::function<void(const frame::Frame&)> h) {
  hooks_.onUserSearchResult.set(std::move(h));
}
void Client::OnPresence(std::function<void(const frame::PresenceStatus&)> h) {
  hooks_.onPresence.set(std::move(h));
}
void Client::OnMessageDeleted(std::function<void(const frame::MessageDeletedCommand&)> h) {
  hooks_.onMessageDeleted.set(std::move(h));
}
void Client::OnChatCleared(std::function<void(const frame::ChatClearedCommand&)> h) {
  hooks_.onChatCleared.set(std::move(h));
}
void Client::OnPushRegistered(std::function<void(const std::string&, const std::string&)> h) {
  hooks_.onPushRegistered.set(std::move(h));
}
void Client::OnE2EESendFailed(std::function<void(const std::string&, const Error&)> h) {
  hooks_.onE2EESendFailed.set(std::move(h));
}
void Client::OnE2EESent(std::function<void(const std::string&, bool)> h) {
  hooks_.onE2EESent.set(std::move(h));
}
void Client::OnGroupMessageSent(std::function<void(const std::string&, uint64_t)> h) {
  hooks_.onGroupMessageSent.set(std::move(h));
}

void Client::setKeyManager(std::shared_ptr<KeyManager> keys) { keys_.set(std::move(keys)); }

std::shared_ptr<KeyManager> Client::keyManager() const { return keys_.get(); }

void Client::AddOnMessage(std::function<void(const ParsedMessage&)> handler,
                          std::vector<ParseOption> opts) {
  // The first listener switches incoming frames from the system dispatch
  // alone to deliverFrame (see handleIncoming).
  messageListeners_.add(std::move(handler), std::move(opts));
}

void Client::deliverFrame(frame::Frame& f) {
  // The message is parsed once here; the system dispatch and every listener
  // read the same record.
  std::optional<ParsedMessage> msg = parseIncoming(f);
  if (dispatchSystem(f, msg ? &*msg : nullptr)) return;
  if (f.Type == frame::FrameData) {
    if (auto keys = keyManager()) {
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
  messageListeners_.deliver(*msg, [this](std::string_view what) { logFault("onMessage", what); });
}

}  // namespace kandro::client
