// The labelled key-derivation steps of HPKE: LabeledExtract and LabeledExpand
// over HKDF-SHA256 (RFC 9180 section 4), and LabeledDerive over SHAKE256 (the
// single-stage KDF the post-quantum KEMs use to derive key pairs).
// Thread safety: stateless; safe from any thread.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "pkg/e2ee/primitives/secret_bytes.h"

namespace kandro::e2ee::hpke {

// Extract(salt, "HPKE-v1" || suiteId || label || ikm)
SecretBytes labeledExtract(std::span<const uint8_t> suiteId, std::span<const uint8_t> salt,
                           std::string_view label, std::span<const uint8_t> ikm);

// Expand(prk, I2OSP(length, 2) || "HPKE-v1" || suiteId || label || info, length)
SecretBytes labeledExpand(std::span<const uint8_t> suiteId, std::span<const uint8_t> prk,
                          std::string_view label, std::span<const uint8_t> info, size_t length);

// SHAKE256(ikm || "HPKE-v1" || suiteId || I2OSP(len(label), 2) || label ||
//          I2OSP(length, 2) || context, length)
SecretBytes labeledDeriveShake256(std::span<const uint8_t> suiteId, std::span<const uint8_t> ikm,
                                  std::string_view label, std::span<const uint8_t> context,
                                  size_t length);

}  // namespace kandro::e2ee::hpke
