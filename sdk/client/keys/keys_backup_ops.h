// KeysBackupOps: the key part's side of the key backup: the codeword entry
// points, the backup state and the app's callback of its events. The
// codeword's two derivations run on a worker, one at a time; without a key
// manager each operation returns "e2ee: this device does not hold the account
// key" and the state is "none".
//
// Thread safety: every member may be called from any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "internal/errors/result.h"
#include "sdk/client/keys/key_slot.h"
#include "sdk/client/keys/keys_hooks.h"

namespace kandro::client {

class KeysBackupOps {
 public:
  using Hook = decltype(KeysHooks::onE2EEBackup);
  // `slot` and `onBackup` are the key part's and outlive this part.
  KeysBackupOps(const KeySlot& slot, Hook& onBackup) : slot_(slot), onBackup_(onBackup) {}

  Status E2EEUseCodeword(const std::string& codeword);
  Status E2EESetCodeword(const std::string& codeword, const std::string& password);
  Status E2EERestoreBackup(const std::string& codeword);
  Status E2EESetBackupOn(bool on);
  std::string E2EEBackupState() const;
  void OnE2EEBackup(std::function<void(const std::string&, int64_t)> h);

 private:
  const KeySlot& slot_;
  Hook& onBackup_;
};

}  // namespace kandro::client
