// The key part's side of peer checks: verification runs, the verified test, and
// the safety code and board of a chat.
#include "pkg/e2ee/safety_code.h"
#include "sdk/client/keys/keys.h"
#include "sdk/client/keys/keys_manager.h"

namespace kandro::client {

Result<std::string> Keys::E2EEVerifyStart(const std::string& peer) {
  auto keys = deviceKeys();
  if (!keys) return ErrNoAccountKey;
  return keys->verification().start(peer);
}

Status Keys::E2EEVerifyAccept(const std::string& peer, const std::string& id) {
  auto keys = deviceKeys();
  if (!keys) return ErrNoAccountKey;
  return keys->verification().accept(peer, id);
}

Status Keys::E2EEVerifyConfirm(const std::string& peer, const std::string& id, bool match) {
  auto keys = deviceKeys();
  if (!keys) return ErrNoAccountKey;
  return keys->verification().confirm(peer, id, match);
}

void Keys::OnE2EEVerify(VerifyHandler h) { hooks_.onE2EEVerify.set(std::move(h)); }

bool Keys::PeerVerified(const std::string& peer) {
  auto keys = deviceKeys();
  return keys && keys->peerVerified(peer);
}

Result<std::string> Keys::SafetyCode(const std::string& peer) {
  auto keys = deviceKeys();
  if (!keys) return ErrNoAccountKey;
  return keys->safetyCode(peer);
}

Result<std::string> Keys::SafetyBoard(const std::string& peer) {
  auto code = SafetyCode(peer);
  if (!code.ok()) return code.error();
  auto board = e2ee::SafetyBoard(*code);
  if (!board.ok()) return board.error();
  return e2ee::safetyBoardText(*board);
}

}  // namespace kandro::client
