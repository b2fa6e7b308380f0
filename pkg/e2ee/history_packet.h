// History packets: the keys one device holds, handed to another device of
// the same account in signed parts of at most 64 entries each.
//
// An entry is a chat sender key (`g` empty) or a group's card key with one
// of its epoch keys (`g` set). A part's entries travel as a JSON array sealed
// to the receiving device; its number and whether it is the last are bound
// into both the seal info and the signature. Parts are opened one by one;
// nothing here compares a part with the ones before it.
//
// Thread safety: plain values; the functions keep no state.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "internal/errors/result.h"
#include "pkg/e2ee/bytes.h"
#include "pkg/e2ee/epoch_key.h"
#include "pkg/e2ee/kem_key.h"
#include "pkg/e2ee/sender_key.h"
#include "pkg/e2ee/signing_key.h"

namespace kandro::e2ee {

inline constexpr size_t kMaxHistoryEntriesPerPart = 64;

// JSON keys: c, u, d, k, ck, then g, cd and e, each left out when empty.
struct HistoryEntry {
  // Chat entry.
  std::string Chat;
  std::string User;  // whose device owns the sender key
  Bytes Device;      // 8 bytes
  Bytes KeyID;       // 8 bytes
  ChainKey Chain;    // 32-byte chain key and its iteration
  // Group entry.
  std::string Group;
  Bytes Card;                     // 32 bytes
  std::optional<EpochKey> Epoch;  // one epoch key of the group

  // A group entry needs a 32-byte card and, when it carries an epoch, an
  // 8-byte key id and a 32-byte key; a chat entry 8-byte ids and a 32-byte
  // chain key.
  bool Valid() const;
};

// JSON keys: v, d, to, n, last, sealed, sig.
struct HistoryPacket {
  int64_t V = 0;
  Bytes Device;    // sending device id, 8 bytes
  Bytes To;        // receiving device id, 8 bytes
  uint32_t N = 0;  // the part's number, from 0
  bool Last = false;
  Bytes Sealed;  // the part's entries, sealed to the receiving device
  Bytes Sig;     // 64 bytes, by the sending device

  // The part's entries. `senderSigPublic` is the signing key of device `d` in
  // the account's directory record. A part for another device is "e2ee: key
  // packet has no entry for this device" (after the signature check); a part
  // with more than 64 entries or an invalid one is refused whole.
  Result<std::vector<HistoryEntry>> Open(std::string_view user,
                                         std::span<const uint8_t> senderSigPublic,
                                         std::span<const uint8_t> ownDevice,
                                         const KEMKey& ownKEM) const;

  // "e2ee: malformed data" unless `d` and `to` are 8 bytes.
  Result<std::vector<uint8_t>> signedBytes(std::string_view user) const;
};

// The entries, in order, in parts of at most 64; an empty list still gives
// one (empty, last) part. Every failure ends the call with no parts.
Result<std::vector<HistoryPacket>> SealHistory(std::string_view user,
                                               std::span<const uint8_t> device,
                                               const SigningKey& sig,
                                               std::span<const uint8_t> toDevice,
                                               std::span<const uint8_t> toKEM,
                                               std::span<const HistoryEntry> entries);

void to_json(nlohmann::ordered_json& j, const HistoryEntry& e);
void from_json(const nlohmann::json& j, HistoryEntry& e);
void to_json(nlohmann::ordered_json& j, const HistoryPacket& p);
void from_json(const nlohmann::json& j, HistoryPacket& p);

}  // namespace kandro::e2ee
