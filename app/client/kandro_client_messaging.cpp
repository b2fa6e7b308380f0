// KandroClient: the messaging and account requests, passed to the C interface
// with the caller's bytes unchanged.
#include <string>
#include <vector>

#include "app/client/kandro_client.h"
#include "app/client/sdk_strings.h"
#include "sdk/mobile/kandro.h"

namespace kandro::app {
namespace {

// A mutable copy of a string for the C interface, which takes char* and
// copies the text before it returns.
}  // namespace

std::optional<std::string> KandroClient::sendTextMessage(const std::string& to,
                                                         const std::string& text,
                                                         const std::string& wireId) {
  auto a = cstr(to), b = cstr(text), c = cstr(wireId);
  return takeString(Kandro_SendTextMessage(handle_.load(), a.data(), b.data(), c.data()));
}

std::optional<std::string> KandroClient::sendMessageEdit(const std::string& to,
                                                         const std::string& wireId,
                                                         const std::string& text) {
  auto a = cstr(to), b = cstr(wireId), c = cstr(text);
  return takeString(Kandro_SendMessageEdit(handle_.load(), a.data(), b.data(), c.data()));
}

std::optional<std::string> KandroClient::sendFormattedMessage(const std::string& to,
                                                              const std::string& wireId,
                                                              const std::string& text,
                                                              const std::string& entitiesJSON) {
  auto a = cstr(to), b = cstr(wireId), c = cstr(text), d = cstr(entitiesJSON);
  return takeString(
      Kandro_SendFormattedMessage(handle_.load(), a.data(), b.data(), c.data(), d.data()));
}

std::optional<std::string> KandroClient::sendFormattedEdit(const std::string& to,
                                                           const std::string& wireId,
                                                           const std::string& text,
                                                           const std::string& entitiesJSON) {
  auto a = cstr(to), b = cstr(wireId), c = cstr(text), d = cstr(entitiesJSON);
  return takeString(
      Kandro_SendFormattedEdit(handle_.load(), a.data(), b.data(), c.data(), d.data()));
}

std::optional<std::string> KandroClient::sendReaction(const std::string& to,
                                                      const std::string& wireId,
                                                      const std::string& emoji, bool remove,
                                                      bool received) {
  auto a = cstr(to), b = cstr(wireId), c = cstr(emoji);
  return takeString(Kandro_SendReaction(handle_.load(), a.data(), b.data(), c.data(),
                                        remove ? 1 : 0, received ? 1 : 0));
}

std::optional<std::string> KandroClient::sendReceipt(const std::string& peer,
                                                     const std::string& wireId,
                                                     const std::string& status) {
  auto a = cstr(peer), b = cstr(wireId), c = cstr(status);
  return takeString(Kandro_SendReceipt(handle_.load(), a.data(), b.data(), c.data()));
}

int KandroClient::sendDirectTyping(const std::string& peer, int code) {
  auto a = cstr(peer);
  return Kandro_SendDirectTyping(handle_.load(), a.data(), code);
}

int KandroClient::queryPresence(const std::string& peer) {
  auto a = cstr(peer);
  return Kandro_QueryPresence(handle_.load(), a.data());
}

int KandroClient::deleteMessage(const std::string& peer, const std::string& wireId,
                                const std::string& scope) {
  auto a = cstr(peer), b = cstr(wireId), c = cstr(scope);
  return Kandro_DeleteMessage(handle_.load(), a.data(), b.data(), c.data());
}

int KandroClient::deleteMediaMessage(const std::string& peer, const std::string& wireId,
                                     const std::string& scope, const std::string& mediaType) {
  auto a = cstr(peer), b = cstr(wireId), c = cstr(scope), d = cstr(mediaType);
  return Kandro_DeleteMediaMessage(handle_.load(), a.data(), b.data(), c.data(), d.data());
}

int KandroClient::clearChat(const std::string& peer, const std::string& scope) {
  auto a = cstr(peer), b = cstr(scope);
  return Kandro_ClearChat(handle_.load(), a.data(), b.data());
}

std::optional<std::string> KandroClient::activeTransport() {
  return takeString(Kandro_GetActiveTransport(handle_.load()));
}

std::optional<std::string> KandroClient::exportECHConfig() {
  return takeString(Kandro_ExportECHConfig(handle_.load()));
}

int KandroClient::registerPush(const std::string& platform, const std::string& environment,
                               const std::string& deviceToken, const std::string& voipToken,
                               const std::string& preferences, int dataOnly) {
  auto a = cstr(platform), b = cstr(environment), c = cstr(deviceToken), d = cstr(voipToken),
       e = cstr(preferences);
  return Kandro_RegisterPush(handle_.load(), a.data(), b.data(), c.data(), d.data(), e.data(),
                             dataOnly);
}

std::optional<std::string> KandroClient::moderationAccount() {
  return takeString(Kandro_ModerationAccount(handle_.load()));
}

std::optional<std::string> KandroClient::sendReport(const std::string& reportJSON) {
  auto a = cstr(reportJSON);
  return takeString(Kandro_SendReport(handle_.load(), a.data()));
}

int KandroClient::identityLogout(const std::string& sessionId) {
  auto a = cstr(sessionId);
  return Kandro_IdentityLogout(handle_.load(), a.data());
}

int KandroClient::deleteAccount(int confirm) {
  return Kandro_DeleteAccount(handle_.load(), confirm);
}

int KandroClient::changeEmail(const std::string& newEmail, const std::string& recoveryPhrase) {
  auto a = cstr(newEmail), b = cstr(recoveryPhrase);
  return Kandro_ChangeEmail(handle_.load(), a.data(), b.data());
}

int KandroClient::changePassword(const std::string& recoveryPhrase) {
  auto a = cstr(recoveryPhrase);
  return Kandro_ChangePassword(handle_.load(), a.data());
}

}  // namespace kandro::app
