// KeysVerifyOps: the key part's side of peer checks: verification runs and
// the app's callback of their events, the verified test, and the safety code
// and board of a chat. Without a key manager each operation returns "e2ee:
// this device does not hold the account key" and no peer is verified.
//
// Thread safety: every member may be called from any thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "internal/errors/result.h"
#include "pkg/e2ee/sas.h"
#include "sdk/client/keys/key_slot.h"
#include "sdk/client/keys/keys_hooks.h"

namespace kandro::client {

class KeysVerifyOps {
 public:
  using VerifyHandler =
      std::function<void(const std::string& peer, const std::string& id, const std::string& event,
                         const std::vector<e2ee::SASPiece>& pieces)>;
  using Hook = decltype(KeysHooks::onE2EEVerify);
  // `slot` and `onVerify` are the key part's and outlive this part.
  KeysVerifyOps(const KeySlot& slot, Hook& onVerify) : slot_(slot), onVerify_(onVerify) {}

  Result<std::string> E2EEVerifyStart(const std::string& peer);
  Status E2EEVerifyAccept(const std::string& peer, const std::string& id);
  Status E2EEVerifyConfirm(const std::string& peer, const std::string& id, bool match);
  void OnE2EEVerify(VerifyHandler h);
  bool PeerVerified(const std::string& peer);
  Result<std::string> SafetyCode(const std::string& peer);
  Result<std::string> SafetyBoard(const std::string& peer);

 private:
  const KeySlot& slot_;
  Hook& onVerify_;
};

}  // namespace kandro::client
