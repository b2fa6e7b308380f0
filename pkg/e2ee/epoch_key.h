// Group epochs: log positions, epoch keys with their order, and the request
// for missing epoch keys.
//
// An epoch key begins at a position in the group's log. The newest key a
// group holds (Newer: later position, then higher generation, then the
// byte-wise smaller key id) is its current epoch. History hand-over, backups
// and the group key store keep epoch keys in the JSON form here.
//
// Thread safety: plain values; NewEpochKey keeps no state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "internal/errors/result.h"
#include "pkg/e2ee/bytes.h"

namespace kandro::e2ee {

inline constexpr size_t kEpochKeySize = 32;
// A group's card key, carried by every epoch packet (group_card.h).
inline constexpr size_t kCardKeySize = 32;

// A position in a group's log. JSON keys: sc, seq.
struct LogPos {
  int64_t SC = 0;    // creation stamp of the log stream
  uint64_t Seq = 0;  // sequence number within that stream

  // Earlier stream (signed compare), else a lower sequence in the same one.
  bool Before(const LogPos& other) const;
};

// JSON keys: k, key, pos, gen (left out when 0).
struct EpochKey {
  Bytes KeyID;  // 8 bytes
  Bytes Key;    // 32 bytes
  LogPos Pos;   // where the epoch begins
  uint32_t Gen = 0;

  // Later position, else higher generation, else the byte-wise smaller key id
  // (a proper prefix is smaller). A key is not newer than itself.
  bool Newer(const EpochKey& other) const;
};

// A key with a random 8-byte id and 32-byte key at `pos`, generation 0. Fails
// only when the random source does.
Result<EpochKey> NewEpochKey(const LogPos& pos);

// The ask for missing epoch keys; neither sealed nor signed. JSON keys: v,
// group, d, want.
struct EpochRequest {
  int64_t V = 1;
  std::string Group;
  Bytes Device;             // the asking device, 8 bytes
  std::vector<Bytes> Want;  // 8-byte key ids
};

void to_json(nlohmann::ordered_json& j, const LogPos& p);
void from_json(const nlohmann::json& j, LogPos& p);
void to_json(nlohmann::ordered_json& j, const EpochKey& k);
void from_json(const nlohmann::json& j, EpochKey& k);
void to_json(nlohmann::ordered_json& j, const EpochRequest& r);
void from_json(const nlohmann::json& j, EpochRequest& r);

}  // namespace kandro::e2ee
