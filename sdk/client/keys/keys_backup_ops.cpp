// The key part's side of the key backup: the codeword entry points, the
// backup state and its events.
#include "sdk/client/keys/keys.h"
#include "sdk/client/keys/keys_manager.h"

namespace kandro::client {

Status Keys::E2EEUseCodeword(const std::string& codeword) {
  auto keys = deviceKeys();
  if (!keys) return ErrNoAccountKey;
  auto secret = BackupValues(codeword, keys->user());
  if (!secret.ok()) return secret.error();
  keys->backup().useCodeword(std::move(*secret));
  return okStatus();
}

Status Keys::E2EESetCodeword(const std::string& codeword, const std::string& password) {
  auto keys = deviceKeys();
  if (!keys) return ErrNoAccountKey;
  auto secret = BackupValues(codeword, keys->user());
  if (!secret.ok()) return secret.error();
  return keys->backup().setCodeword(std::move(*secret), password);
}

Status Keys::E2EERestoreBackup(const std::string& codeword) {
  auto keys = deviceKeys();
  if (!keys) return ErrNoAccountKey;
  auto secret = BackupValues(codeword, keys->user());
  if (!secret.ok()) return secret.error();
  return keys->backup().restore(std::move(*secret));
}

Status Keys::E2EESetBackupOn(bool on) {
  auto keys = deviceKeys();
  if (!keys) return ErrNoAccountKey;
  return keys->backup().setOn(on);
}

std::string Keys::E2EEBackupState() const {
  auto keys = deviceKeys();
  return keys ? keys->backup().state() : std::string("none");
}

void Keys::OnE2EEBackup(std::function<void(const std::string&, int64_t)> h) {
  hooks_.onE2EEBackup.set(std::move(h));
}

}  // namespace kandro::client
