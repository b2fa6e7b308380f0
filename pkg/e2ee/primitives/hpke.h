// HPKE (RFC 9180) in base mode, single shot, with the fixed suite
// KEM 0x0051 MLKEM1024-P384, KDF 0x0001 HKDF-SHA256, AEAD 0x0002 AES-256-GCM.
//
// A seal is enc (1665 bytes) followed by the AES-256-GCM ciphertext and tag
// of the one message of its context (sequence number 0).
// Thread safety: stateless functions; safe from any thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "internal/errors/result.h"
#include "pkg/e2ee/primitives/hybrid_kem.h"
#include "pkg/e2ee/primitives/secret_bytes.h"

namespace kandro::e2ee::hpke {

inline constexpr uint16_t kKemId = 0x0051;
inline constexpr uint16_t kKdfId = 0x0001;
inline constexpr uint16_t kAeadId = 0x0002;
inline constexpr size_t kOverhead = kHybridEncSize + 16;

// enc || ciphertext || tag. On the key's bytes, a recipient key that does
// not parse gives ErrMalformed; a HybridPublicKey was checked when it was
// made, and is the one to hold for a recipient sealed to repeatedly.
Result<std::vector<uint8_t>> sealBase(const HybridPublicKey& pkR, std::span<const uint8_t> info,
                                      std::span<const uint8_t> aad,
                                      std::span<const uint8_t> plaintext);
Result<std::vector<uint8_t>> sealBase(std::span<const uint8_t> pkR, std::span<const uint8_t> info,
                                      std::span<const uint8_t> aad,
                                      std::span<const uint8_t> plaintext);

// sealBase with the KEM's encapsulation randomness given (80 bytes).
Result<std::vector<uint8_t>> sealBaseDerand(const HybridPublicKey& pkR,
                                            std::span<const uint8_t> info,
                                            std::span<const uint8_t> aad,
                                            std::span<const uint8_t> plaintext,
                                            std::span<const uint8_t> ikmE);
Result<std::vector<uint8_t>> sealBaseDerand(std::span<const uint8_t> pkR,
                                            std::span<const uint8_t> info,
                                            std::span<const uint8_t> aad,
                                            std::span<const uint8_t> plaintext,
                                            std::span<const uint8_t> ikmE);

// The plaintext of a seal made to skR with the same info and aad. Every
// failure (too short, bad enc, wrong key, info or aad, altered bytes) is
// ErrCannotDecrypt.
Result<std::vector<uint8_t>> openBase(const HybridKemKey& skR, std::span<const uint8_t> sealed,
                                      std::span<const uint8_t> info, std::span<const uint8_t> aad);

// The encryption context of the key schedule.
struct Context {
  SecretBytes key;
  std::vector<uint8_t> baseNonce;
  SecretBytes exporterSecret;
};

// KeySchedule (RFC 9180 section 5.1) in base mode (empty psk and psk_id),
// with HKDF-SHA256 and the given suite_id ("HPKE" || kem || kdf || aead) and
// AEAD key and nonce sizes. Works for any KEM whose suite uses HKDF-SHA256.
Context keySchedule(std::span<const uint8_t> suiteId, std::span<const uint8_t> sharedSecret,
                    std::span<const uint8_t> info, size_t nk, size_t nn);

}  // namespace kandro::e2ee::hpke
