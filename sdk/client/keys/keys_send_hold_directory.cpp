// What the held group sends ask of the key directory: a group's standing (its
// keys, its encrypted mark and whether an epoch is due, the group epochs'),
// and the directory's watch, which gives up sends held too long at a group's
// entry; and the manager's group path, which the held sends and the group
// epochs take.
#include "sdk/client/keys/key_directory.h"
#include "sdk/client/keys/key_directory_sides.h"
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

SendHoldDirectory::GroupStanding ForGroups::sendStanding(const std::string& id) {
  return epochs_.rotation().standing(id);
}

void ForGroups::watchHeldSends() {
  KeysQueue::Turn turn(directory_.queue_);
  directory_.asking_.armWatch(true);
}

void ForGroups::heldSendsLeft(bool held) {
  KeysQueue::Turn turn(directory_.queue_);
  directory_.asking_.heldSendsLeft(held);
}

void ForGroups::carryOut(KeysActions a) { directory_.runner_.carryOut(std::move(a)); }

}  // namespace kandro::client
