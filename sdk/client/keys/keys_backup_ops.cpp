// The key part's side of the key backup: the codeword entry points, the
// backup state and its events.
#include "sdk/client/keys/keys_backup_ops.h"

#include "sdk/client/keys/keys_manager.h"

namespace kandro::client {

Status KeysBackupOps::E2EEUseCodeword(const std::string& codeword) {
  auto keys = slot_.deviceKeys();
  if (!keys) return ErrNoAccountKey;
  auto secret = BackupValues(codeword, keys->directory().user());
  if (!secret.ok()) return secret.error();
  keys->backup().useCodeword(std::move(*secret));
  return okStatus();
}

Status KeysBackupOps::E2EESetCodeword(const std::string& codeword, const std::string& password) {
  auto keys = slot_.deviceKeys();
  if (!keys) return ErrNoAccountKey;
  auto secret = BackupValues(codeword, keys->directory().user());
  if (!secret.ok()) return secret.error();
  return keys->backup().setCodeword(std::move(*secret), password);
}

Status KeysBackupOps::E2EERestoreBackup(const std::string& codeword) {
  auto keys = slot_.deviceKeys();
  if (!keys) return ErrNoAccountKey;
  auto secret = BackupValues(codeword, keys->directory().user());
  if (!secret.ok()) return secret.error();
  return keys->backup().restore(std::move(*secret));
}

Status KeysBackupOps::E2EESetBackupOn(bool on) {
  auto keys = slot_.deviceKeys();
  if (!keys) return ErrNoAccountKey;
  return keys->backup().setOn(on);
}

std::string KeysBackupOps::E2EEBackupState() const {
  auto keys = slot_.deviceKeys();
  return keys ? keys->backup().state() : std::string("none");
}

void KeysBackupOps::OnE2EEBackup(std::function<void(const std::string&, int64_t)> h) {
  onBackup_.set(std::move(h));
}

}  // namespace kandro::client
