#include "sdk/client/files/sealed_decision.h"

#include "internal/ids/group_id.h"
#include "sdk/client/keys/group_keys_record.h"
#include "sdk/client/keys/key_manager.h"

namespace kandro::client {

Result<bool> decideSealing(const SealingEnv& env, const std::string& target) {
  if (!env.hasKeyManager) return false;
  if (ids::isGroupId(target)) {
    const auto until = env.clock.now() + kGroupEntryWait;
    while (env.groupSendsMayGo && !env.groupSendsMayGo(target)) {
      if (env.clock.now() >= until) return ErrNoGroupEpoch;
      if (env.ctx.doneSignal().waitUntil(env.clock.now() + kSealingPoll, env.clock)) {
        return env.ctx.err();
      }
    }
    if (!env.encryptedGroup || !env.encryptedGroup(target)) return false;
    if (env.holdsGroupKeys && env.holdsGroupKeys(target)) return true;
    return ErrNoGroupEpoch;
  }
  const auto deadline = env.clock.now() + kSealingWait;
  for (bool first = true;; first = false) {
    if (env.serverWithoutE2EE()) {
      // A peer once seen with keys never gets a clear upload because the
      // server stopped announcing encryption.
      const std::string known = env.peerEncryption(target, false);
      if (known == "encrypted" || known == "gone") return ErrServerWithoutE2EE;
      return false;
    }
    const std::string state = env.peerEncryption(target, first);
    if (state == "encrypted") {
      if (!env.deviceReady()) return ErrNoAccountKey;
      return true;
    }
    if (state == "gone") return ErrPeerKeysGone;
    if (state == "clear") return false;
    if (env.clock.now() >= deadline) return ErrUndecided;
    if (env.ctx.doneSignal().waitUntil(env.clock.now() + kSealingPoll, env.clock)) {
      return env.ctx.err();
    }
  }
}

}  // namespace kandro::client
