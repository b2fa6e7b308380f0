// KeySlot: where the key part (keys.h) keeps the key manager (none by
// default).
//
// Thread safety: set and get may be called from any thread; get returns a
// shared copy that stays valid after a later set.
#pragma once

#include <memory>
#include <mutex>

#include "sdk/client/keys/key_manager.h"

namespace kandro::client {

class DeviceKeyManager;

class KeySlot {
 public:
  // Installs (or, with nullptr, removes) the key manager.
  void set(std::shared_ptr<KeyManager> keys) {
    std::lock_guard lk(mu_);
    keys_ = std::move(keys);
  }
  std::shared_ptr<KeyManager> get() const {
    std::lock_guard lk(mu_);
    return keys_;
  }
  // The installed manager when it is this device's own kind, else none.
  std::shared_ptr<DeviceKeyManager> deviceKeys() const;

 private:
  // Read by every thread that reaches the keys while a sign-in may replace it.
  mutable std::mutex mu_;
  std::shared_ptr<KeyManager> keys_;  // guarded by mu_
};

}  // namespace kandro::client
