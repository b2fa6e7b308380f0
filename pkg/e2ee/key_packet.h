// Key packets: one sending device's sender key for one chat, sealed to the
// devices of the chat's members and signed by the sending device.
//
// Each entry's plaintext is 36 bytes: the 32-byte chain key, then its
// iteration (u32 big-endian, the same value as `i`). The sender's user id is
// not a field: the message carrying the packet names it, and both the seal
// info and the signed bytes bind it.
//
// Thread safety: KeyPacket is a plain value; SealKey and Open keep no state.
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
#include "pkg/e2ee/kem_key.h"
#include "pkg/e2ee/packet_seal.h"
#include "pkg/e2ee/sender_key.h"
#include "pkg/e2ee/signing_key.h"

namespace kandro::e2ee {

inline constexpr size_t kKeyPacketPlainSize = kChainKeySize + 4;

// JSON keys: v, chat, d, k, i, to, sig.
struct KeyPacket {
  int64_t V = 0;
  std::string Chat;   // the key manager's chat name
  Bytes Device;       // sending device id, 8 bytes
  Bytes KeyID;        // sender key id, 8 bytes
  uint32_t Iter = 0;  // iteration of the delivered chain key
  SealedEntries To;   // recipientKey -> sealed entry
  Bytes Sig;          // 64 bytes, by the sending device

  // The delivered chain key at iteration `Iter`. `senderSigPublic` is the
  // signing key of device `d` in the sender's directory record.
  Result<ChainKey> Open(std::string_view senderUser, std::span<const uint8_t> senderSigPublic,
                        std::string_view ownUser, std::span<const uint8_t> ownDevice,
                        const KEMKey& ownKEM) const;

  // "e2ee: malformed data" unless `d` and `k` are 8 bytes.
  Result<std::vector<uint8_t>> signedBytes(std::string_view senderUser) const;
};

// One signed packet per batch of at most 200 recipients (none for an empty
// list); every failure ends the call with no packets.
Result<std::vector<KeyPacket>> SealKey(std::string_view user, std::span<const uint8_t> device,
                                       const SigningKey& sig, std::string_view chat,
                                       std::span<const uint8_t> keyID,
                                       std::span<const uint8_t> chainKey, uint32_t iter,
                                       std::span<const Recipient> to);

void to_json(nlohmann::ordered_json& j, const KeyPacket& p);
void from_json(const nlohmann::json& j, KeyPacket& p);

}  // namespace kandro::e2ee
