// Arithmetic modulo q = 3329 for ML-KEM (FIPS 203 section 2.4), without
// data-dependent branches or divisions: coefficients of secret polynomials go
// through these functions.
// Thread safety: stateless; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kandro::e2ee::mlkem {

inline constexpr uint32_t kQ = 3329;
inline constexpr size_t kN = 256;

// a mod q for a < 2q.
constexpr uint16_t condSubQ(uint32_t a) {
  uint32_t t = a - kQ;
  return static_cast<uint16_t>(t + (kQ & (0u - (t >> 31))));
}

// x mod q for any 32-bit x (Barrett reduction with 2^36 / q).
constexpr uint16_t reduce(uint32_t x) {
  constexpr uint64_t kBarrett = (uint64_t{1} << 36) / kQ;
  uint32_t quotient = static_cast<uint32_t>((static_cast<uint64_t>(x) * kBarrett) >> 36);
  return condSubQ(x - quotient * kQ);
}

constexpr uint16_t fieldAdd(uint16_t a, uint16_t b) { return condSubQ(uint32_t{a} + b); }
constexpr uint16_t fieldSub(uint16_t a, uint16_t b) { return condSubQ(uint32_t{a} + kQ - b); }
constexpr uint16_t fieldMul(uint16_t a, uint16_t b) { return reduce(uint32_t{a} * b); }

// Compress_d (FIPS 203 eq. 4.7): round(2^d / q * x) mod 2^d for x < q. The
// division by q is a multiplication by ceil(2^40 / q), exact for every input
// this function can get (d <= 11).
constexpr uint16_t compress(unsigned d, uint16_t x) {
  constexpr uint64_t kInvQ = ((uint64_t{1} << 40) + kQ - 1) / kQ;
  uint64_t t = (static_cast<uint64_t>(x) << d) + kQ / 2;
  return static_cast<uint16_t>(((t * kInvQ) >> 40) & ((1u << d) - 1));
}

// Decompress_d (FIPS 203 eq. 4.8): round(q / 2^d * y).
constexpr uint16_t decompress(unsigned d, uint16_t y) {
  return static_cast<uint16_t>((uint32_t{y} * kQ + (1u << (d - 1))) >> d);
}

}  // namespace kandro::e2ee::mlkem
