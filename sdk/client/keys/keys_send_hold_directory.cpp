// What the held group sends ask of the key manager: a group's standing (its
// keys, its encrypted mark and whether an epoch is due, the group epochs'),
// and the manager's watch, which gives up sends held too long at a group's
// entry.
#include "sdk/client/keys/keys_manager.h"

namespace kandro::client {

Result<bool> DeviceKeyManager::holdGroupSend(const frame::MessageHeader& header,
                                             std::span<const uint8_t> body) {
  return sendHold_.hold(header, body);
}

Result<std::vector<uint8_t>> DeviceKeyManager::sealGroupMessage(frame::MessageHeader& header,
                                                                std::span<const uint8_t> body) {
  return epochs_.sealing().sealGroupMessage(header, body);
}

SendHoldDirectory::GroupStanding DeviceKeyManager::sendStanding(const std::string& id) {
  return epochs_.rotation().standing(id);
}

void DeviceKeyManager::watchHeldSends() {
  std::lock_guard lk(mu_);
  armWatch(true);
}

void DeviceKeyManager::heldSendsLeft(bool held) {
  std::lock_guard lk(mu_);
  if (held || watchTimer_ == 0 || directoryAsks_.watching() || !directSends_.empty()) return;
  timers_.cancel(watchTimer_);
  watchTimer_ = 0;
}

}  // namespace kandro::client
