// The client's side of the key backup: the codeword entry points, the backup
// state and events, and the codeword proof of the account operations.
#include "sdk/client/account/identity_error.h"
#include "sdk/client/client.h"
#include "sdk/client/keys/keys_manager.h"

namespace kandro::client {

Status Client::E2EEUseCodeword(const std::string& codeword) {
  auto keys = deviceKeys();
  if (!keys) return ErrNoAccountKey;
  auto secret = BackupValues(codeword, keys->user());
  if (!secret.ok()) return secret.error();
  keys->useCodeword(std::move(*secret));
  return okStatus();
}

Status Client::E2EESetCodeword(const std::string& codeword, const std::string& password) {
  auto keys = deviceKeys();
  if (!keys) return ErrNoAccountKey;
  auto secret = BackupValues(codeword, keys->user());
  if (!secret.ok()) return secret.error();
  return keys->setCodeword(std::move(*secret), password);
}

Status Client::E2EERestoreBackup(const std::string& codeword) {
  auto keys = deviceKeys();
  if (!keys) return ErrNoAccountKey;
  auto secret = BackupValues(codeword, keys->user());
  if (!secret.ok()) return secret.error();
  return keys->restore(std::move(*secret));
}

Status Client::E2EESetBackupOn(bool on) {
  auto keys = deviceKeys();
  if (!keys) return ErrNoAccountKey;
  return keys->setBackupOn(on);
}

std::string Client::E2EEBackupState() const {
  auto keys = deviceKeys();
  return keys ? keys->backupState() : std::string("none");
}

void Client::OnE2EEBackup(std::function<void(const std::string&, int64_t)> h) {
  keysHooks_.onE2EEBackup.set(std::move(h));
}

std::pair<std::string, std::string> Client::codewordProof(const std::string& codeword) {
  // The proof replaces the codeword only on a device that holds a backup
  // secret; elsewhere the service checks the codeword itself.
  auto keys = deviceKeys();
  if (!keys || !keys->holdsBackupSecret()) return {codeword, std::string()};
  auto proof = codewordProofOf(codeword, keys->user());
  if (!proof.ok()) return {codeword, std::string()};
  return {std::string(), *proof};
}

}  // namespace kandro::client
