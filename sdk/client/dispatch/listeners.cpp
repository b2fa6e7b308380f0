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

}  // namespace kandro::client
