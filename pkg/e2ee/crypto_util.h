// Hashes, MACs, key derivation and the random source of the library, over
// OpenSSL 3 EVP.
//
// The digests, HMAC and HKDF here cannot fail for the sizes the library uses;
// an OpenSSL failure inside them (out of memory, a broken provider) ends the
// process rather than producing a wrong key. The random source reports its
// failure as an error.
// Thread safety: every function may run on any thread at once.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "internal/errors/result.h"
#include "pkg/e2ee/primitives/secret_bytes.h"

namespace kandro::e2ee {

using Sha256Digest = std::array<uint8_t, 32>;
using Sha512Digest = std::array<uint8_t, 64>;

inline std::span<const uint8_t> asBytes(std::string_view s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Digest of the concatenation of `parts`.
Sha256Digest sha256(std::initializer_list<std::span<const uint8_t>> parts);
Sha512Digest sha512(std::initializer_list<std::span<const uint8_t>> parts);

// HMAC-SHA256 (RFC 2104) of the concatenation of `parts`.
Sha256Digest hmacSha256(std::span<const uint8_t> key,
                        std::initializer_list<std::span<const uint8_t>> parts);

// HMAC-SHA256 under one key for several messages: the key's two pad blocks
// are hashed once, so each further MAC costs its message and the outer block
// only. Holds no heap memory; the hash states are wiped on destruction.
class HmacSha256Key {
 public:
  explicit HmacSha256Key(std::span<const uint8_t> key);
  HmacSha256Key(const HmacSha256Key&) = delete;
  HmacSha256Key& operator=(const HmacSha256Key&) = delete;
  ~HmacSha256Key();

  // The MAC of the concatenation of `parts`.
  Sha256Digest mac(std::initializer_list<std::span<const uint8_t>> parts) const;
  // The MACs of two messages, hashed side by side: for messages of up to 55
  // bytes their compressions overlap, which costs little more than one MAC.
  void macPair(std::span<const uint8_t> a, std::span<const uint8_t> b, Sha256Digest& macA,
               Sha256Digest& macB) const;
  // The MAC of a message already laid out as SHA-256's padded final block
  // after the key's pad block (64 bytes; the message is at most 55 of them).
  void macBlock(const uint8_t* block, uint8_t* out) const;
  // macBlock under two keys, the two MACs hashed side by side.
  static void macBlockPair(const HmacSha256Key& keyA, const uint8_t* blockA,
                           const HmacSha256Key& keyB, const uint8_t* blockB, uint8_t* outA,
                           uint8_t* outB);

 private:
  // SHA-256 chaining values after the one block key ^ ipad and key ^ opad.
  alignas(16) std::array<uint32_t, 8> inner_{};
  alignas(16) std::array<uint32_t, 8> outer_{};
};

// The SHA-256 block code under the one-block MACs of HmacSha256Key and
// HKDF: OpenSSL's, or on x86-64 processors with the SHA extensions a build
// of our own that keeps each MAC's state in registers, chosen at start. Both
// give the same bytes.
enum class ShaKernels { kOpenssl, kShaExtensions };
ShaKernels activeShaKernels();
// Makes `k` the block code from now on; false, with nothing changed, when
// this build or processor lacks it. For tests and benchmarks: call it while
// no other thread hashes.
bool useShaKernels(ShaKernels k);

// HKDF-SHA256 (RFC 5869, extract then expand) of `length` bytes; an empty salt
// means the all-zero salt of the hash length. `length` is at most 255 * 32.
SecretBytes hkdfSha256(std::span<const uint8_t> ikm, std::span<const uint8_t> salt,
                       std::span<const uint8_t> info, size_t length);
// The same into `out` (at most 255 * 32 bytes), allocating nothing.
void hkdfSha256(std::span<const uint8_t> ikm, std::span<const uint8_t> salt,
                std::span<const uint8_t> info, std::span<uint8_t> out);

// Two HKDF-SHA256 derivations with the all-zero salt and one `info`, side
// by side: each step of the one is hashed next to the same step of the
// other, so that their compressions overlap, which costs far less than two
// derivations in a row. `outA` and `outB` have the same length. Same bytes
// as hkdfSha256(ikmA, {}, info, outA) and hkdfSha256(ikmB, {}, info, outB).
void hkdfSha256Pair(std::span<const uint8_t> ikmA, std::span<const uint8_t> ikmB,
                    std::span<const uint8_t> info, std::span<uint8_t> outA,
                    std::span<uint8_t> outB);

// Fills `out` from the system's cryptographic random source.
Status randomBytes(std::span<uint8_t> out);

// A uniform integer in [0, n) for n > 0, drawn with rejection so that no value
// is likelier than another. `fill` supplies random bytes; its error is passed
// through.
template <typename Fill>
Result<uint32_t> uniformBelow(uint32_t n, Fill&& fill) {
  // The largest multiple of n that fits 32 bits: values at or above it are
  // drawn again, so every residue has the same number of preimages.
  const uint64_t limit = (uint64_t{1} << 32) / n * n;
  for (;;) {
    std::array<uint8_t, 4> b{};
    if (Status st = fill(std::span<uint8_t>(b)); !st.ok()) return st;
    uint64_t v = (uint64_t{b[0]} << 24) | (uint64_t{b[1]} << 16) | (uint64_t{b[2]} << 8) | b[3];
    if (v < limit) return static_cast<uint32_t>(v % n);
  }
}

}  // namespace kandro::e2ee
