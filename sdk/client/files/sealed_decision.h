// Whether a chat's files and media travel sealed: the decision for one
// target, waiting while a direct peer's keys are still being looked up.
//
// Thread safety: stateless; the environment's functions must be callable
// from the sending task. Holds no lock while it waits.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "internal/concurrency/clock.h"
#include "internal/concurrency/context.h"
#include "internal/errors/result.h"

#include "sdk/client/core/message_ids.h"

namespace kandro::client {

// How long a direct peer's unknown keys are waited for, and how often the
// key manager is asked again meanwhile.
inline constexpr auto kSealingWait = std::chrono::seconds(10);
inline constexpr auto kSealingPoll = std::chrono::milliseconds(100);

struct SealingEnv {
  concurrency::Clock& clock;
  // Ends the wait early (the client closing): the decision then fails with
  // the context's error.
  const concurrency::Context& ctx;
  bool hasKeyManager = false;
  // The server's HELLO was seen and offers no end-to-end encryption.
  std::function<bool()> serverWithoutE2EE;
  // "encrypted", "gone", "clear" or "unknown"; `ask` also asks the directory.
  std::function<std::string(const std::string& peer, bool ask)> peerEncryption;
  // This device holds the account key ("ready").
  std::function<bool()> deviceReady;
  // The group is known as encrypted, and whether this device holds any of
  // its keys (asked under the key manager's lock).
  std::function<bool(const std::string& group)> encryptedGroup;
  std::function<bool(const std::string& group)> holdsGroupKeys;
  // False while the group was just come into and its state or its epoch
  // from the entry on is not known yet. Empty: never waited for.
  std::function<bool(const std::string& group)> groupSendsMayGo;
};

// How long a group just come into is waited for (its state and epoch), as
// long as a held group message waits.
inline constexpr auto kGroupEntryWait = std::chrono::seconds(45);

// Sealed (true), plain (false), or why nothing may be sent: the peer's keys
// are gone, this device lacks the account key, the peer stayed unknown for
// kSealingWait, or the server stopped offering encryption to a peer whose
// keys this device holds. A group target ("g-") is sealed when the group is
// encrypted and its keys are held here; an encrypted group without keys yet
// sends nothing ("no key of the group's epoch yet"), so its files never
// leave in the clear. A group just come into is first waited for, at most
// kGroupEntryWait, and then fails the same way.
Result<bool> decideSealing(const SealingEnv& env, const std::string& target);

}  // namespace kandro::client
