// K-PKE, the public-key encryption scheme inside ML-KEM (FIPS 203 section 5),
// for the ML-KEM-1024 parameter set.
//
// Secret intermediate values (noise, secret vectors, the message polynomial)
// are wiped before each function returns.
// Thread safety: stateless functions; safe from any thread, each with a
// Hasher of its own.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "pkg/e2ee/primitives/mlkem_poly.h"
#include "pkg/e2ee/primitives/sha3.h"

namespace kandro::e2ee::mlkem {

// ML-KEM-1024 (FIPS 203 section 8, table 2).
inline constexpr size_t kK = 4;
inline constexpr unsigned kDu = 11;
inline constexpr unsigned kDv = 5;
inline constexpr size_t kPolyBytes = encodedSize(12);
inline constexpr size_t kEkPkeSize = kPolyBytes * kK + 32;
inline constexpr size_t kDkPkeSize = kPolyBytes * kK;
inline constexpr size_t kC1Size = encodedSize(kDu) * kK;
inline constexpr size_t kC2Size = encodedSize(kDv);
inline constexpr size_t kCtSize = kC1Size + kC2Size;

static_assert(kEkPkeSize == 1568 && kDkPkeSize == 1536 && kCtSize == 1568);

using PolyVec = std::array<Poly, kK>;

// Which form of the seed expansion in key generation to use. The final
// standard hashes d || k; the initial public draft hashed d alone, and some
// published intermediate-value vectors still follow it.
enum class SeedExpansion { kStandard, kDraft };

// Algorithm 13 (K-PKE.KeyGen). The hashing runs on `hasher`, as in Encrypt.
void kpkeKeyGen(sha3::Hasher& hasher, std::span<const uint8_t, 32> d, SeedExpansion expansion,
                std::span<uint8_t, kEkPkeSize> ek, std::span<uint8_t, kDkPkeSize> dk);

// The public key of K-PKE in the form Encrypt works on: t̂ decoded and the
// matrix expanded from rho, transposed, so that row i holds the terms of u[i]
// (at[i][j] = Â[j][i]). Everything in it is public. (4 + 16) polynomials of
// 512 bytes: 10 KiB.
struct ExpandedEk {
  PolyVec t;
  std::array<PolyVec, kK> at;
};

// Decodes and expands ek into `out`, with the modulus check: false when an
// encoded coefficient of t̂ is >= q (`out` is then left unfinished).
bool kpkeExpandEk(sha3::Hasher& hasher, std::span<const uint8_t, kEkPkeSize> ek, ExpandedEk& out);

// Algorithm 14 (K-PKE.Encrypt). Coefficients of ek at or above q are reduced,
// so callers that must reject them run the modulus check first.
void kpkeEncrypt(sha3::Hasher& hasher, std::span<const uint8_t, kEkPkeSize> ek,
                 std::span<const uint8_t, 32> m, std::span<const uint8_t, 32> r,
                 std::span<uint8_t, kCtSize> c);
// The same on a key expanded once, without the decoding and the sampling of
// the matrix; the ciphertext is the same.
void kpkeEncrypt(sha3::Hasher& hasher, const ExpandedEk& ek, std::span<const uint8_t, 32> m,
                 std::span<const uint8_t, 32> r, std::span<uint8_t, kCtSize> c);

// Algorithm 15 (K-PKE.Decrypt).
void kpkeDecrypt(std::span<const uint8_t, kDkPkeSize> dk, std::span<const uint8_t, kCtSize> c,
                 std::span<uint8_t, 32> m);

}  // namespace kandro::e2ee::mlkem
