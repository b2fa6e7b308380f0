// Branch-free helpers for code that handles secrets.
//
// The masks are all-ones or all-zero bytes; `barrier` keeps the compiler from
// turning mask arithmetic back into a branch on the secret.
// Thread safety: stateless; safe from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include <openssl/crypto.h>

namespace kandro::e2ee::ct {

template <typename T>
inline T barrier(T v) {
  asm volatile("" : "+r"(v));
  return v;
}

// 0xFF when the two equal-length ranges hold the same bytes, else 0x00. The
// time depends on the length only.
inline uint8_t equalMask(std::span<const uint8_t> a, std::span<const uint8_t> b) {
  uint32_t diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<uint32_t>(a[i] ^ b[i]);
  // diff - 1 borrows into the high bits only when diff == 0.
  return static_cast<uint8_t>(barrier((diff - 1) >> 8));
}

// out[i] = mask ? a[i] : b[i] for a mask of 0xFF or 0x00.
inline void select(std::span<uint8_t> out, std::span<const uint8_t> a, std::span<const uint8_t> b,
                   uint8_t mask) {
  mask = barrier(mask);
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<uint8_t>(b[i] ^ ((a[i] ^ b[i]) & mask));
  }
}

// Overwrites a plain object (arrays of coefficients, fixed buffers) with zeros.
template <typename T>
inline void wipeObject(T& value) {
  static_assert(std::is_trivially_copyable_v<T>);
  OPENSSL_cleanse(&value, sizeof value);
}

}  // namespace kandro::e2ee::ct
