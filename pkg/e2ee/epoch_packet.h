// Epoch packets: a group's card key and one or more epoch keys, sealed to
// member devices and signed by the sending device.
//
// Plaintext (identical in every entry of one sealing): the 32-byte card key,
// the number n of keys (u16 big-endian, 1 to 4,096), then per key its id (8),
// position sc (i64) and seq (u64), generation (u32) and key (32), all
// big-endian: 34 + 60n bytes. The first key is the one the packet's `k` and
// `pos` name. Several keys only ever go to the devices of one user (answers to
// requests, hand-over to a joiner).
//
// Thread safety: EpochPacket is a plain value; the functions keep no state.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "internal/errors/result.h"
#include "pkg/e2ee/bytes.h"
#include "pkg/e2ee/device_seal.h"
#include "pkg/e2ee/epoch_key.h"
#include "pkg/e2ee/kem_key.h"
#include "pkg/e2ee/packet_seal.h"
#include "pkg/e2ee/primitives/secret_bytes.h"
#include "pkg/e2ee/signing_key.h"

namespace kandro::e2ee {

inline constexpr size_t kMaxEpochKeys = 4096;
inline constexpr size_t kEpochPlainHead = 34;
inline constexpr size_t kEpochPlainPerKey = 60;

// What an epoch packet delivers.
struct EpochContents {
  SecretBytes Card;            // the group's card key, 32 bytes
  std::vector<EpochKey> Keys;  // in the order carried; the first is the packet's
};

// JSON keys: v, group, d, k, pos, why, to, sig.
struct EpochPacket {
  int64_t V = 0;
  std::string Group;  // never empty
  Bytes Device;       // sending device id, 8 bytes
  Bytes KeyID;        // id of the first key carried, 8 bytes
  LogPos Pos;         // position of the first key carried
  std::string Why;    // the reason ("create", "join", "ask", ...); never empty
  SealedEntries To;   // recipientKey -> sealed entry
  Bytes Sig;          // 64 bytes, by the sending device

  // The card key and the keys carried. `senderSigPublic` is the signing key
  // of device `d` in the sender's directory record; the caller refuses
  // senders who are not members of the group.
  Result<EpochContents> Open(std::string_view senderUser, std::span<const uint8_t> senderSigPublic,
                             std::string_view ownUser, std::span<const uint8_t> ownDevice,
                             const KEMKey& ownKEM) const;

  // "e2ee: malformed data" unless `d` and `k` are 8 bytes and `group` and
  // `why` are not empty.
  Result<std::vector<uint8_t>> signedBytes(std::string_view senderUser) const;
};

// One signed packet per batch of at most 200 recipients (none for an empty
// list); every failure ends the call with no packets. `keys` come first the
// one that names the packet.
Result<std::vector<EpochPacket>> SealEpoch(std::string_view user, std::span<const uint8_t> device,
                                           const SigningKey& sig, std::string_view group,
                                           std::string_view why, std::span<const uint8_t> card,
                                           std::span<const EpochKey> keys,
                                           std::span<const Recipient> to);

// The plaintext of card and keys; "e2ee: malformed data" for a card that is
// not 32 bytes, no keys or more than 4,096, or a key id or key of the wrong
// size.
Result<SecretBytes> epochPlain(std::span<const uint8_t> card, std::span<const EpochKey> keys);
// Reads a plaintext; "e2ee: malformed data" unless it holds n >= 1 keys in
// exactly 34 + 60n bytes.
Result<EpochContents> parseEpochPlain(std::span<const uint8_t> plain);

void to_json(nlohmann::ordered_json& j, const EpochPacket& p);
void from_json(const nlohmann::json& j, EpochPacket& p);

}  // namespace kandro::e2ee
