// The security verdict the app asks for: how one delivered message was
// protected (whether traffic with a peer is encrypted is the directory's).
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
  // A message another own device sent is judged by its target.
  const std::string& peerId =
      header.SenderID == directory_.user() ? header.TargetID : header.SenderID;
  return directory_.holdsRecordOf(peerId) ? "suspect" : "clear";
}

}  // namespace kandro::client
