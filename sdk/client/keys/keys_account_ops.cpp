// The key part's side of linking devices, key reset, kept sessions and leaving.
#include "sdk/client/keys/keys.h"
#include "sdk/client/keys/keys_identity.h"
#include "sdk/client/keys/keys_manager.h"

namespace kandro::client {

Result<std::string> Keys::E2EELinkCode() {
  auto keys = deviceKeys();
  if (!keys) return ErrNoAccountKey;
  return keys->linking().linkCode();
}

Status Keys::E2EEAcceptLink(const std::string& code) {
  auto keys = deviceKeys();
  if (!keys) return ErrNoAccountKey;
  return keys->linking().acceptLink(code);
}

Status Keys::E2EEImportAccountKey(std::span<const uint8_t> seed) {
  auto keys = deviceKeys();
  if (!keys) return ErrNoAccountKey;
  return keys->account().importAccountKey(seed);
}

Status Keys::E2EEResetKeys(const std::string& password) {
  auto keys = deviceKeys();
  if (!keys) return ErrNoAccountKey;
  return keys->account().resetKeys(password);
}

Result<size_t> Keys::E2EEKeepSessions(const std::vector<std::string>& sessionIDs) {
  auto keys = deviceKeys();
  if (!keys) return ErrNoAccountKey;
  std::vector<e2ee::Bytes> devices;
  for (const auto& s : sessionIDs) {
    if (!s.empty()) devices.push_back(sessionDeviceId(s));
  }
  auto removed = keys->account().keepDevices(devices);
  // The removed devices must not read later group messages.
  if (removed.ok() && *removed > 0) {
    if (const auto& renew = keys->renewGroups()) env_.go("groupEpochDevice", renew);
  }
  return removed;
}

bool Keys::E2EELeave() {
  auto keys = deviceKeys();
  return keys && keys->account().leave();
}

void Keys::E2EEForgetPeer(const std::string& peer) {
  if (auto keys = deviceKeys()) keys->account().forgetPeer(peer);
}

}  // namespace kandro::client
