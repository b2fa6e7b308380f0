// HKDF-SHA256 (RFC 5869) in its two separate steps, over OpenSSL's EVP_KDF.
// Thread safety: stateless; safe from any thread.
#pragma once

#include <cstdint>
#include <span>

#include "pkg/e2ee/primitives/secret_bytes.h"

namespace kandro::e2ee::hkdf {

inline constexpr size_t kSha256Size = 32;

// HKDF-Extract(salt, ikm): the 32-byte pseudorandom key. An empty salt means
// a string of zeros, as RFC 5869 says.
SecretBytes extractSha256(std::span<const uint8_t> salt, std::span<const uint8_t> ikm);

// HKDF-Expand(prk, info, length) for length <= 255 * 32.
SecretBytes expandSha256(std::span<const uint8_t> prk, std::span<const uint8_t> info,
                         size_t length);

}  // namespace kandro::e2ee::hkdf
