// KEMKey: a device's private key for the device seal (HPKE with the hybrid
// KEM MLKEM1024-P384), stored and restored as its 32-byte seed.
//
// Thread safety: immutable after creation; copies share the key, which is
// wiped when the last copy goes. One instance may open seals from several
// threads at once.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "internal/errors/result.h"
#include "pkg/e2ee/bytes.h"
#include "pkg/e2ee/primitives/hybrid_kem.h"
#include "pkg/e2ee/primitives/secret_bytes.h"

namespace kandro::e2ee {

inline constexpr size_t kKemSeedSize = HybridKemKey::kSeedSize;
inline constexpr size_t kKemPublicKeySize = HybridKemKey::kPublicKeySize;

class KEMKey {
 public:
  // The 32-byte seed, for storage.
  Result<SecretBytes> Bytes() const;
  // The 1665-byte public key, as published in the directory.
  ::kandro::e2ee::Bytes Public() const;
  const HybridKemKey& hybrid() const { return *key_; }

 private:
  friend Result<KEMKey> NewKEMKey();
  friend Result<KEMKey> KEMKeyFromBytes(std::span<const uint8_t> seed);
  explicit KEMKey(std::shared_ptr<const HybridKemKey> key) : key_(std::move(key)) {}
  std::shared_ptr<const HybridKemKey> key_;
};

// A new key from the system's random source; the generator's error is passed
// through.
Result<KEMKey> NewKEMKey();
// The key of a stored 32-byte seed; "e2ee: malformed data" for any other
// length or a seed that does not expand.
Result<KEMKey> KEMKeyFromBytes(std::span<const uint8_t> seed);

}  // namespace kandro::e2ee
