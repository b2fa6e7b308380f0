// Recovery codewords: eight words from the BIP-39 English list, and the
// memory-hard derivation of the keys a codeword protects.
//
// One codeword gives independent keys per purpose label (labels::kBackup,
// labels::kCodewordProof) and per user: the label and the normalised user id
// make the Argon2id salt.
// Thread safety: pure functions; any thread. codewordKDF fills 64 MiB.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "internal/errors/result.h"
#include "pkg/e2ee/primitives/secret_bytes.h"

namespace kandro::e2ee {

inline constexpr size_t kCodewordWords = 8;
inline constexpr size_t kCodewordSaltSize = 16;
inline constexpr size_t kCodewordKeySize = 32;

// Argon2id parameters (RFC 9106, version 0x13).
inline constexpr uint32_t kCodewordTimeCost = 3;
inline constexpr uint32_t kCodewordMemoryKiB = 64 * 1024;
inline constexpr uint32_t kCodewordLanes = 4;

// A new codeword: 8 words drawn independently and uniformly from the list,
// joined by single blanks. Fails only when the random source does.
Result<std::string> NewCodeword();

// The codeword of 8 list positions (each below 2048), joined by single blanks.
std::string codewordOf(std::span<const uint16_t, kCodewordWords> indices);

// Lower case (Unicode simple lower-casing), words split at runs of Unicode
// white space and joined by single blanks. Words are not checked against the
// list. Bytes that are not valid UTF-8 are kept as they are.
std::string NormalizeCodeword(std::string_view codeword);

// Surrounding Unicode white space removed, then lower case.
std::string normalizeUser(std::string_view user);

// HKDF-SHA256 over the normalised user id (no salt, the label as info), 16 bytes.
Result<std::array<uint8_t, kCodewordSaltSize>> codewordSaltOf(std::string_view label,
                                                              std::string_view user);

// Argon2id over the normalised codeword with the salt of (label, user): 32 bytes.
Result<SecretBytes> codewordKDF(std::string_view label, std::string_view codeword,
                                std::string_view user);

}  // namespace kandro::e2ee
