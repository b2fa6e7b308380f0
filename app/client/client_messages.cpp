// The direct-chat requests, passed to the C interface with the caller's bytes
// unchanged.
#include "app/client/client_messages.h"

#include "app/client/sdk_strings.h"
#include "sdk/mobile/kandro.h"

namespace kandro::app {

std::optional<std::string> SdkMessages::sendTextMessage(const std::string& to,
                                                        const std::string& text,
                                                        const std::string& wireId) {
  auto a = cstr(to), b = cstr(text), c = cstr(wireId);
  return takeString(Kandro_SendTextMessage(handle_.load(), a.data(), b.data(), c.data()));
}

std::optional<std::string> SdkMessages::sendMessageEdit(const std::string& to,
                                                        const std::string& wireId,
                                                        const std::string& text) {
  auto a = cstr(to), b = cstr(wireId), c = cstr(text);
  return takeString(Kandro_SendMessageEdit(handle_.load(), a.data(), b.data(), c.data()));
}

std::optional<std::string> SdkMessages::sendFormattedMessage(const std::string& to,
                                                             const std::string& wireId,
                                                             const std::string& text,
                                                             const std::string& entitiesJSON) {
  auto a = cstr(to), b = cstr(wireId), c = cstr(text), d = cstr(entitiesJSON);
  return takeString(
      Kandro_SendFormattedMessage(handle_.load(), a.data(), b.data(), c.data(), d.data()));
}

std::optional<std::string> SdkMessages::sendFormattedEdit(const std::string& to,
                                                          const std::string& wireId,
                                                          const std::string& text,
                                                          const std::string& entitiesJSON) {
  auto a = cstr(to), b = cstr(wireId), c = cstr(text), d = cstr(entitiesJSON);
  return takeString(
      Kandro_SendFormattedEdit(handle_.load(), a.data(), b.data(), c.data(), d.data()));
}

std::optional<std::string> SdkMessages::sendReaction(const std::string& to,
                                                     const std::string& wireId,
                                                     const std::string& emoji, bool remove,
                                                     bool received) {
  auto a = cstr(to), b = cstr(wireId), c = cstr(emoji);
  return takeString(Kandro_SendReaction(handle_.load(), a.data(), b.data(), c.data(),
                                        remove ? 1 : 0, received ? 1 : 0));
}

std::optional<std::string> SdkMessages::sendReceipt(const std::string& peer,
                                                    const std::string& wireId,
                                                    const std::string& status) {
  auto a = cstr(peer), b = cstr(wireId), c = cstr(status);
  return takeString(Kandro_SendReceipt(handle_.load(), a.data(), b.data(), c.data()));
}

int SdkMessages::sendDirectTyping(const std::string& peer, int code) {
  auto a = cstr(peer);
  return Kandro_SendDirectTyping(handle_.load(), a.data(), code);
}

int SdkMessages::queryPresence(const std::string& peer) {
  auto a = cstr(peer);
  return Kandro_QueryPresence(handle_.load(), a.data());
}

int SdkMessages::deleteMessage(const std::string& peer, const std::string& wireId,
                               const std::string& scope) {
  auto a = cstr(peer), b = cstr(wireId), c = cstr(scope);
  return Kandro_DeleteMessage(handle_.load(), a.data(), b.data(), c.data());
}

int SdkMessages::deleteMediaMessage(const std::string& peer, const std::string& wireId,
                                    const std::string& scope, const std::string& mediaType) {
  auto a = cstr(peer), b = cstr(wireId), c = cstr(scope), d = cstr(mediaType);
  return Kandro_DeleteMediaMessage(handle_.load(), a.data(), b.data(), c.data(), d.data());
}

int SdkMessages::clearChat(const std::string& peer, const std::string& scope) {
  auto a = cstr(peer), b = cstr(scope);
  return Kandro_ClearChat(handle_.load(), a.data(), b.data());
}

}  // namespace kandro::app
