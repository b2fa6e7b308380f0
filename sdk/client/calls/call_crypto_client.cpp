// The client front's call-encryption operations: the app's questions about
// invites and call security, and the key manager's call-key hooks.
#include <nlohmann/json.hpp>

#include "sdk/client/client.h"
#include "sdk/client/keys/keys_manager.h"

namespace kandro::client {

void Client::NoteCallInvite(const std::string& callID, const std::string& callerID, bool e2e) {
  const nlohmann::json invite = {{"call_id", callID}, {"caller_id", callerID}, {"e2e", e2e}};
  std::string payload;
  try {
    payload = invite.dump();
  } catch (const nlohmann::json::exception&) {
    return;  // not valid UTF-8: nothing is noted
  }
  calls_.noteCallInvite(payload);
}

std::pair<bool, bool> Client::CallInviteEncrypted(const std::string& callID) {
  const auto a = calls_.crypto().inviteEncrypted(callID);
  return {a.encrypted, a.known};
}

std::string Client::CallSecurity() { return calls_.crypto().security(); }
std::string Client::CallSecurityOf(const std::string& callID) {
  return calls_.crypto().securityOf(callID);
}
std::map<std::string, std::string> Client::CallSecurities() { return calls_.crypto().securities(); }

void Client::wireE2EECalls(KeysWiring& w) {
  w.onPeerRecord = [this](const std::string& user) { calls_.resealCallKeys(user); };
  w.onCallKey = [this](const frame::MessageHeader& header, std::span<const uint8_t> body) {
    calls_.takeCallKey(header, body);
  };
}

}  // namespace kandro::client
