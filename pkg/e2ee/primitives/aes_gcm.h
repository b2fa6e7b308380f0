// AES-GCM with a 12-byte nonce and a 16-byte tag (AES-128 or AES-256 by key
// length), the AEAD step of HPKE.
// Thread safety: stateless; safe from any thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "internal/errors/result.h"

namespace kandro::e2ee::aesgcm {

inline constexpr size_t kNonceSize = 12;
inline constexpr size_t kTagSize = 16;

// ciphertext || tag. The key must be 16 or 32 bytes and the nonce 12 bytes,
// else ErrMalformed.
Result<std::vector<uint8_t>> seal(std::span<const uint8_t> key, std::span<const uint8_t> nonce,
                                  std::span<const uint8_t> aad, std::span<const uint8_t> plaintext);

// The plaintext of ciphertext || tag; ErrCannotDecrypt when the tag does not
// verify or the input is shorter than a tag.
Result<std::vector<uint8_t>> open(std::span<const uint8_t> key, std::span<const uint8_t> nonce,
                                  std::span<const uint8_t> aad, std::span<const uint8_t> sealed);

}  // namespace kandro::e2ee::aesgcm
