#include "sdk/client/keys/key_slot.h"

#include "sdk/client/keys/keys_manager.h"

namespace kandro::client {

std::shared_ptr<DeviceKeyManager> KeySlot::deviceKeys() const {
  return std::dynamic_pointer_cast<DeviceKeyManager>(get());
}

}  // namespace kandro::client
