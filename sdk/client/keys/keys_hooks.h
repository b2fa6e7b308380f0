// The app's end-to-end callbacks that the client keeps for its key manager,
// and the optional listener of every keys answer.
//
// Thread safety: each slot may be set and read from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pkg/e2ee/sas.h"
#include "pkg/frame/records_account.h"
#include "pkg/frame/records_message.h"
#include "sdk/client/core/hooks.h"

namespace kandro::client {

struct KeysHooks {
  HookSlot<void(const std::string& state)> onE2EEState;
  HookSlot<void(const std::string& user, const std::string& event)> onPeerKeys;
  HookSlot<void()> onE2EEAccountKeyCreated;
  HookSlot<void(const std::string& text, int64_t value)> onE2EEError;
  HookSlot<void(const frame::KeysResponse&)> onKeysResponse;
  // A sealed message held until its key comes: its header and the payload as
  // received (header JSON, 0x1E, sealed body), which the app may hand back.
  HookSlot<void(const frame::MessageHeader&, const std::vector<uint8_t>&)> onE2EEPending;
  // No key will come for this held message of `user`.
  HookSlot<void(const std::string& user, const std::string& messageID)> onE2EELost;
  // Key backup events (event, value) and verification run events.
  HookSlot<void(const std::string& event, int64_t value)> onE2EEBackup;
  HookSlot<void(const std::string& peer, const std::string& id, const std::string& event,
                const std::vector<e2ee::SASPiece>& pieces)>
      onE2EEVerify;
};

}  // namespace kandro::client
