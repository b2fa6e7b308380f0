// The key part's side of peer checks: verification runs, the verified test, and
// the safety code and board of a chat.
#include "sdk/client/keys/keys_verify_ops.h"

#include "pkg/e2ee/safety_code.h"
#include "sdk/client/keys/keys_manager.h"

namespace kandro::client {

Result<std::string> KeysVerifyOps::E2EEVerifyStart(const std::string& peer) {
  auto keys = slot_.deviceKeys();
  if (!keys) return ErrNoAccountKey;
  return keys->verification().start(peer);
}

Status KeysVerifyOps::E2EEVerifyAccept(const std::string& peer, const std::string& id) {
  auto keys = slot_.deviceKeys();
  if (!keys) return ErrNoAccountKey;
  return keys->verification().accept(peer, id);
}

Status KeysVerifyOps::E2EEVerifyConfirm(const std::string& peer, const std::string& id,
                                        bool match) {
  auto keys = slot_.deviceKeys();
  if (!keys) return ErrNoAccountKey;
  return keys->verification().confirm(peer, id, match);
}

void KeysVerifyOps::OnE2EEVerify(VerifyHandler h) { onVerify_.set(std::move(h)); }

bool KeysVerifyOps::PeerVerified(const std::string& peer) {
  auto keys = slot_.deviceKeys();
  return keys && keys->verification().verified(peer);
}

Result<std::string> KeysVerifyOps::SafetyCode(const std::string& peer) {
  auto keys = slot_.deviceKeys();
  if (!keys) return ErrNoAccountKey;
  return keys->verification().safetyCode(peer);
}

Result<std::string> KeysVerifyOps::SafetyBoard(const std::string& peer) {
  auto code = SafetyCode(peer);
  if (!code.ok()) return code.error();
  auto board = e2ee::SafetyBoard(*code);
  if (!board.ok()) return board.error();
  return e2ee::safetyBoardText(*board);
}

}  // namespace kandro::client
