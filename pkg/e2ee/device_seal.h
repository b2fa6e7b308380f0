// The device seal: one payload sealed to one device's KEM key with HPKE base
// mode (MLKEM1024-P384, HKDF-SHA256, AES-256-GCM), single shot, empty AAD. The
// seal info binds sender, recipient and packet context, so an entry cannot be
// replayed into another packet or to another device.
//
// Also the Recipient record and recipientKey, the key under which a packet
// files the entry sealed to one device.
// Thread safety: pure functions; any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/errors/result.h"
#include "pkg/e2ee/bytes.h"
#include "pkg/e2ee/kem_key.h"
#include "pkg/e2ee/primitives/secret_bytes.h"

namespace kandro::e2ee {

// One device a packet is sealed to.
struct Recipient {
  std::string User;  // the account's user id
  Bytes Device;      // 8-byte device id
  Bytes KEM;         // the device's 1665-byte KEM public key
};

// enc || ciphertext || tag: 1665 + plaintext + 16 bytes. "e2ee: malformed
// data" for a public key that is not 1665 bytes or does not parse.
Result<std::vector<uint8_t>> sealToDevice(std::span<const uint8_t> publicKey,
                                          std::span<const uint8_t> info,
                                          std::span<const uint8_t> plaintext);
// The same to a key parsed once (HybridPublicKey::fromBytes), for a run of
// seals to one device: its checks and hash are not done again per seal.
Result<std::vector<uint8_t>> sealToDevice(const HybridPublicKey& publicKey,
                                          std::span<const uint8_t> info,
                                          std::span<const uint8_t> plaintext);

// The plaintext of a seal made to this device with the same info; every
// failure is "e2ee: cannot decrypt".
Result<SecretBytes> openForDevice(const KEMKey& key, std::span<const uint8_t> info,
                                  std::span<const uint8_t> sealed);

// "user/" followed by the unpadded base64url text of the device id.
std::string recipientKey(std::string_view user, std::span<const uint8_t> device);

}  // namespace kandro::e2ee
