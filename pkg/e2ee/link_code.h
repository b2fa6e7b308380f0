// Device link codes: what a new device shows so that a working device of the
// same account can hand it the account key.
//
// A code holds the new device's id, a fresh 32-byte secret and the keys hash
// of the new device's KEM and signing public keys. Its text is the prefix
// "kandro-link:1:" and the unpadded base64url of the 72 bytes device ||
// secret || keys hash: 110 characters, with no separators or check digits
// (the keys hash and the link tag do the checking). The secret is what proves
// a link packet came from someone who saw the code: never log the text.
//
// Thread safety: plain values and pure functions.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "internal/errors/result.h"
#include "pkg/e2ee/bytes.h"
#include "pkg/e2ee/crypto_util.h"

namespace kandro::e2ee {

inline constexpr size_t kLinkSecretSize = 32;
inline constexpr size_t kLinkKeysHashSize = 32;
inline constexpr size_t kLinkCodeBytes = 8 + kLinkSecretSize + kLinkKeysHashSize;
inline constexpr size_t kLinkCodeTextSize = 110;

struct LinkCode {
  Bytes Device;  // the new device's id, 8 bytes
  Bytes Secret;  // 32 random bytes, the key of the link tag
  Bytes Keys;    // keysHash of the new device's KEM and signing public keys

  // The 110-character text form.
  std::string String() const;
};

// SHA-256 over the link-keys label, then the KEM public key and the signing
// public key as fields. "e2ee: field too long" for a key over 65,535 bytes.
Result<Sha256Digest> keysHash(std::span<const uint8_t> kemPublic,
                              std::span<const uint8_t> sigPublic);

// A code for this device with a fresh secret. "e2ee: malformed data" for a
// device id that is not 8 bytes (its text would not parse); the random
// source's error is passed through.
Result<LinkCode> NewLinkCode(std::span<const uint8_t> device, std::span<const uint8_t> kemPublic,
                             std::span<const uint8_t> sigPublic);

// The code of a text: the exact prefix (no trimming, no case folding), then
// unpadded base64url of exactly 72 bytes (CR and LF skipped); anything else is
// "e2ee: malformed data".
Result<LinkCode> ParseLinkCode(std::string_view text);

}  // namespace kandro::e2ee
