// The P-384 nominal group of the hybrid KEM: scalars derived from seeds,
// public points and ECDH, over OpenSSL (EC_POINT for scalar-times-base,
// EVP_PKEY for the Diffie-Hellman step).
//
// Points are 97-byte uncompressed SEC1 encodings (0x04 || X || Y); scalars
// are 48-byte big-endian integers in [1, n). Shared secrets are the 48-byte X
// coordinate of the product point.
// Thread safety: stateless functions; safe from any thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "internal/errors/result.h"
#include "pkg/e2ee/primitives/secret_bytes.h"

namespace kandro::e2ee::p384 {

inline constexpr size_t kSeedSize = 48;
inline constexpr size_t kScalarSize = 48;
inline constexpr size_t kElementSize = 97;
inline constexpr size_t kSharedSecretSize = 48;

// RandomScalar of the hybrid KEM framework with Nreject = 0: the seed read as
// a big-endian integer, which must be in [1, n); otherwise ErrMalformed. The
// range check runs in constant time.
Result<SecretBytes> scalarFromSeed(std::span<const uint8_t, kSeedSize> seed);

// scalar * G, encoded uncompressed.
Result<std::vector<uint8_t>> publicElement(const SecretBytes& scalar);

// OK for a 97-byte uncompressed encoding of a point on the curve; else
// ErrMalformed.
Status checkElement(std::span<const uint8_t> element);

// ElementToSharedSecret(scalar * peer). `ownPublic` is scalar * G (OpenSSL
// wants the whole key pair). A peer that is not a valid point gives
// ErrMalformed.
Result<SecretBytes> sharedSecret(const SecretBytes& scalar, std::span<const uint8_t> ownPublic,
                                 std::span<const uint8_t> peer);

}  // namespace kandro::e2ee::p384
