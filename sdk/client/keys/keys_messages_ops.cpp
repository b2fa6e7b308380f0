// The key part's side of encrypted direct messages: the pending and lost
// events, the hand-back of held payloads and the security queries.
#include "internal/ids/group_id.h"
#include "sdk/client/keys/keys.h"
#include "sdk/client/keys/keys_manager.h"

namespace kandro::client {

void Keys::OnE2EEPending(
    std::function<void(const frame::MessageHeader&, const std::vector<uint8_t>&)> h) {
  hooks_.onE2EEPending.set(std::move(h));
}

void Keys::OnE2EELost(std::function<void(const std::string&, const std::string&)> h) {
  hooks_.onE2EELost.set(std::move(h));
}

Status Keys::E2EESubmitHeld(std::span<const uint8_t> payload) {
  auto keys = deviceKeys();
  if (!keys) return ErrNoAccountKey;
  return keys->directSealing().submitHeld(payload);
}

std::string Keys::MessageSecurity(const frame::MessageHeader& header) {
  if (!header.E2E.empty()) return "encrypted";
  auto keys = deviceKeys();
  if (!keys) return ids::isGroupId(header.TargetID) ? "" : "clear";
  return keys->messageSecurity(header);
}

std::string Keys::PeerEncryption(const std::string& peer) { return peerEncryption(peer, true); }

std::string Keys::peerEncryption(const std::string& peer, bool ask) {
  auto keys = deviceKeys();
  if (!keys) return "clear";
  return keys->directory().peerEncryption(peer, ask);
}

}  // namespace kandro::client
