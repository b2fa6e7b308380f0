// Ed25519 signing keys (RFC 8032, pure Ed25519: no pre-hash, no context).
//
// A SigningKey is only ever made from its 32-byte seed and holds the 64-byte
// expanded form (seed, then public key), wiped when the last copy goes.
// Thread safety: immutable after creation; one instance may sign from several
// threads at once (each call uses its own OpenSSL context).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "internal/errors/result.h"
#include "pkg/e2ee/bytes.h"
#include "pkg/e2ee/primitives/secret_bytes.h"

typedef struct evp_pkey_st EVP_PKEY;

namespace kandro::e2ee {

inline constexpr size_t kSeedSize = 32;
inline constexpr size_t kPublicKeySize = 32;
inline constexpr size_t kSignatureSize = 64;

class SigningKey {
 public:
  // A fresh copy of the 32-byte seed.
  SecretBytes Seed() const;
  // A fresh copy of the 32-byte public key.
  Bytes Public() const;
  // The 64-byte signature of `message`. Fails only if OpenSSL does.
  Result<Bytes> sign(std::span<const uint8_t> message) const;

 private:
  friend Result<SigningKey> SigningKeyFromSeed(std::span<const uint8_t> seed);
  struct State;
  explicit SigningKey(std::shared_ptr<const State> state) : state_(std::move(state)) {}
  std::shared_ptr<const State> state_;
};

// The key of a 32-byte seed; "e2ee: malformed data" for any other length.
Result<SigningKey> SigningKeyFromSeed(std::span<const uint8_t> seed);

// True only for a 32-byte public key, a 64-byte signature and a valid pure
// Ed25519 signature of `message`; wrong lengths return false without checking.
bool verify(std::span<const uint8_t> publicKey, std::span<const uint8_t> message,
            std::span<const uint8_t> signature);

}  // namespace kandro::e2ee
