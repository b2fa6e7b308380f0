// The hybrid KEM MLKEM1024-P384 (HPKE KEM id 0x0051): ML-KEM-1024 and ECDH
// over P-384 joined by the C2PRI combiner of the generic hybrid-KEM framework
// (PRG SHAKE256, KDF SHA3-256).
//
// The private key is a 32-byte seed. SHAKE256(seed) gives 112 bytes: d || z
// for ML-KEM-1024 key generation, then 48 bytes read as the P-384 scalar. The
// public key and the encapsulation `enc` are both 1665 bytes: the ML-KEM part
// (1568) followed by the uncompressed P-384 point (97). The shared secret is
// SHA3-256(ss_PQ || ss_T || ct_T || ek_T || "MLKEM1024-P384").
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "internal/errors/result.h"
#include "pkg/e2ee/primitives/mlkem1024.h"
#include "pkg/e2ee/primitives/p384.h"
#include "pkg/e2ee/primitives/secret_bytes.h"

namespace kandro::e2ee {

// A private key of the hybrid KEM with its expanded parts.
// Thread safety: immutable after construction; safe to share across threads.
class HybridKemKey {
 public:
  static constexpr size_t kSeedSize = 32;
  static constexpr size_t kPublicKeySize = 1665;

  // The key pair of a stored seed; a seed that is not 32 bytes, or one whose
  // P-384 part is not a valid scalar, gives ErrMalformed.
  static Result<HybridKemKey> fromSeed(std::span<const uint8_t> seed);
  // A new key from OpenSSL's private random source.
  static Result<HybridKemKey> generate();

  const SecretBytes& seed() const { return seed_; }
  std::span<const uint8_t> publicKey() const { return publicKey_; }

 private:
  friend Result<SecretBytes> hybridDecap(const HybridKemKey& skR, std::span<const uint8_t> enc);

  HybridKemKey() = default;

  SecretBytes seed_;
  SecretBytes mlkemDk_;             // expanded ML-KEM-1024 decapsulation key
  SecretBytes p384Scalar_;          // 48 bytes, big-endian
  std::vector<uint8_t> publicKey_;  // ek_PQ || ek_T
};

// A recipient's public key, checked once when made from its 1665 bytes (the
// ML-KEM key's modulus check and hash, the P-384 point): for a key that is
// encapsulated to many times, such as the key of a device that a run of
// seals goes to.
// Thread safety: immutable; safe to share across threads.
class HybridPublicKey {
 public:
  // A key of the wrong length, an ML-KEM key failing the modulus check or a
  // P-384 point not on the curve gives ErrMalformed.
  static Result<HybridPublicKey> fromBytes(std::span<const uint8_t> pk);

  const mlkem1024::EncapsulationKey& mlkem() const { return mlkem_; }
  std::span<const uint8_t, p384::kElementSize> p384() const { return p384_; }

 private:
  explicit HybridPublicKey(mlkem1024::EncapsulationKey mlkem) : mlkem_(std::move(mlkem)) {}

  mlkem1024::EncapsulationKey mlkem_;
  std::array<uint8_t, p384::kElementSize> p384_;
};

inline constexpr size_t kHybridEncSize = 1665;
inline constexpr size_t kHybridSharedSecretSize = 32;
// ikmE of hybridEncapDerand: 32 bytes of ML-KEM randomness, then the 48-byte
// P-384 seed.
inline constexpr size_t kHybridEncapRandomSize = 80;

// DeriveKeyPair(ikm) of the HPKE KEM: the seed is
// SHAKE256 LabeledDerive(ikm, "DeriveKeyPair", "", 32) under "KEM" || 0x0051.
Result<HybridKemKey> hybridDeriveKeyPair(std::span<const uint8_t> ikm);

// Encap with fixed randomness (80 bytes, see above), for vectors and for
// hybridEncap; randomness of another length gives ErrMalformed. The overload
// on the key's bytes checks them as HybridPublicKey::fromBytes does, on every
// call. Returns (enc, shared secret).
Result<std::pair<std::vector<uint8_t>, SecretBytes>> hybridEncapDerand(
    const HybridPublicKey& pkR, std::span<const uint8_t> ikmE);
Result<std::pair<std::vector<uint8_t>, SecretBytes>> hybridEncapDerand(
    std::span<const uint8_t> pkR, std::span<const uint8_t> ikmE);

// Encap with fresh randomness.
Result<std::pair<std::vector<uint8_t>, SecretBytes>> hybridEncap(const HybridPublicKey& pkR);
Result<std::pair<std::vector<uint8_t>, SecretBytes>> hybridEncap(std::span<const uint8_t> pkR);

// Decap. An enc of the wrong length or whose P-384 point is invalid gives
// ErrMalformed; a wrong ML-KEM ciphertext gives an unrelated secret (implicit
// rejection), which then fails whatever it keys.
Result<SecretBytes> hybridDecap(const HybridKemKey& skR, std::span<const uint8_t> enc);

}  // namespace kandro::e2ee
