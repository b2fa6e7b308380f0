// The security verdicts the app asks for: how one delivered direct message was
// protected, and whether traffic with a peer is encrypted.
#include "internal/ids/group_id.h"
#include "sdk/client/keys/keys_manager.h"

namespace kandro::client {

std::string DeviceKeyManager::messageSecurity(const frame::MessageHeader& header) {
  if (!header.E2E.empty()) return "encrypted";
  if (ids::isGroupId(header.TargetID)) {
    // In an encrypted group only the service's own events come in the clear.
    if (header.Group && header.Group->Role == "service") return "";
    return epochs_.keyring().encryptedGroup(header.TargetID).value_or(false) ? "suspect" : "";
  }
  const std::string& kind = header.Kind;
  if (!kind.empty() && kind != "edit" && kind != "receipt" && kind != "reaction") return "clear";
  std::lock_guard lk(mu_);
  // A message another own device sent is judged by its target.
  const std::string& peerId = header.SenderID == user_ ? header.TargetID : header.SenderID;
  return recordOf(peerId) ? "suspect" : "clear";
}

std::string DeviceKeyManager::peerEncryption(const std::string& peerId, bool ask) {
  KeysActions a;
  std::string verdict;
  {
    std::lock_guard lk(mu_);
    if (auto state = peer(peerId)) {
      verdict = state->record ? "encrypted" : "gone";
    } else if (checked_.count(peerId) != 0) {
      verdict = "clear";
    } else {
      if (ask) askPeersTry({peerId}, 0, a);
      verdict = "unknown";
    }
  }
  run(std::move(a));
  return verdict;
}

}  // namespace kandro::client
