// The keys this device holds for one encrypted group: the card key and every
// epoch key, oldest first, with the time each epoch was first stored.
//
// Store form: JSON {"card", "epochs", "seen"} in that order; "epochs" is null
// for a record holding the card key alone, "seen" (key id text to Unix
// milliseconds) is left out when empty. Byte values are unpadded base64url.
//
// Thread safety: plain values; the key manager keeps the records it holds
// on its serial queue.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/errors/result.h"
#include "pkg/e2ee/bytes.h"
#include "pkg/e2ee/epoch_key.h"

namespace kandro::client {

KANDRO_SENTINEL inline const Error ErrNoGroupEpoch =
    errors::sentinel("e2ee: no key of the group's epoch yet");

struct GroupKeys {
  e2ee::Bytes Card;                     // 32 bytes
  std::vector<e2ee::EpochKey> Epochs;   // oldest first
  std::map<std::string, int64_t> Seen;  // key id text -> first stored, Unix ms

  // The newest held epoch; none without epochs.
  std::optional<e2ee::EpochKey> current() const;
  // The held epoch with this key id, if any.
  const e2ee::EpochKey* epoch(std::span<const uint8_t> keyID) const;
  // Adds the epochs whose key id is not held yet (the first of equal ids in
  // one call), noting `nowMs` as their seen time, then sorts oldest first.
  // True when anything was added.
  bool add(std::span<const e2ee::EpochKey> epochs, int64_t nowMs);
};

std::string encodeGroupKeys(const GroupKeys& keys);
// "e2ee: malformed data" for anything but a group keys object whose card key
// is 32 bytes.
Result<GroupKeys> decodeGroupKeys(std::string_view text);

}  // namespace kandro::client
