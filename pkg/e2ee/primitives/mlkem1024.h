// ML-KEM-1024, the module-lattice key-encapsulation mechanism of FIPS 203.
//
// The ..Derand functions are the deterministic algorithms of section 6 (the
// "_internal" ones); keyGen and encaps draw their randomness from OpenSSL's
// private random source. Keys are byte strings in the standard's formats:
// ek (1568 bytes) and the expanded dk (3168 bytes: dk_PKE || ek || H(ek) || z).
// decaps runs in time independent of the secret key and of whether the
// ciphertext was valid: a bad ciphertext yields the implicit-rejection key.
//
// A key encapsulated to many times is best made an EncapsulationKey once:
// the key check, H(ek), the decoding of t̂ and the sampling of the matrix Â,
// together more than half of an encapsulation, are then done once instead of
// on every call.
// Thread safety: stateless functions; safe from any thread. An
// EncapsulationKey is immutable and may be shared across threads.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "internal/errors/result.h"
#include "pkg/e2ee/primitives/secret_bytes.h"
#include "pkg/e2ee/primitives/sha3.h"

namespace kandro::e2ee::mlkem1024 {

constexpr size_t kEncapsulationKeySize = 1568, kDecapsulationKeySize = 3168, kCiphertextSize = 1568,
                 kSharedSecretSize = 32;

struct KeyPair {
  std::vector<uint8_t> ek;
  SecretBytes dk;
};

// An encapsulation key that passed the check of section 7.2, prepared when
// it was made from its bytes: its hash H(ek), the decoded t̂ and the matrix Â
// expanded from rho. None of it can go stale, as the key cannot change
// afterwards, and all of it is public.
// Memory: about 11.6 KiB per key (ek 1568 bytes, H(ek) 32, t̂ 2 KiB, Â 8 KiB),
// on the heap and shared by the copies of a key, so a copy is cheap.
class EncapsulationKey {
 public:
  // An ek of the wrong length or with a coefficient >= q gives ErrMalformed.
  static Result<EncapsulationKey> fromBytes(std::span<const uint8_t> ek);

  // Copies share the prepared parts; a moved-from key stays usable (a move is
  // a copy).
  EncapsulationKey(const EncapsulationKey&) = default;
  EncapsulationKey& operator=(const EncapsulationKey&) = default;

  std::span<const uint8_t, kEncapsulationKeySize> bytes() const;
  std::span<const uint8_t, 32> hash() const;

 private:
  friend std::pair<std::vector<uint8_t>, SecretBytes> encapsDerand(const EncapsulationKey& ek,
                                                                   std::span<const uint8_t, 32> m);
  struct Prepared;
  explicit EncapsulationKey(std::shared_ptr<const Prepared> prepared)
      : prepared_(std::move(prepared)) {}

  std::shared_ptr<const Prepared> prepared_;  // never null
};

// ML-KEM.KeyGen_internal (Algorithm 16).
KeyPair keyGenDerand(std::span<const uint8_t, 32> d, std::span<const uint8_t, 32> z);

// ML-KEM.Encaps_internal (Algorithm 17). Returns (ciphertext, shared key).
std::pair<std::vector<uint8_t>, SecretBytes> encapsDerand(const EncapsulationKey& ek,
                                                          std::span<const uint8_t, 32> m);
// The same on the key's bytes, checked and hashed on every call: an ek of the
// wrong length or with a coefficient >= q gives ErrMalformed.
Result<std::pair<std::vector<uint8_t>, SecretBytes>> encapsDerand(std::span<const uint8_t> ek,
                                                                  std::span<const uint8_t, 32> m);

// ML-KEM.Decaps (Algorithm 21) with its input checks: a ciphertext or key of
// the wrong length, or a dk whose embedded H(ek) does not match, gives
// ErrMalformed. A well-formed but wrong ciphertext is not an error: it yields
// the pseudorandom rejection key J(z || c).
Result<SecretBytes> decaps(std::span<const uint8_t> dk, std::span<const uint8_t> ct);

// ML-KEM.KeyGen and ML-KEM.Encaps: as above with fresh random d, z and m.
// A failure of the random source is returned as an error.
Result<KeyPair> keyGen();
Result<std::pair<std::vector<uint8_t>, SecretBytes>> encaps(std::span<const uint8_t> ek);

namespace detail {
// Key generation with the seed expansion of the FIPS 203 initial public draft
// (G(d) rather than G(d || k)). Only for checking against vectors made that
// way; never use it for real keys.
KeyPair keyGenDerandDraft(std::span<const uint8_t, 32> d, std::span<const uint8_t, 32> z);

// keyGenDerand, encapsDerand on the key's bytes and decaps with their hashing
// on `engine` (bar the four-way SHAKE of the AVX2 kernels), for the tests and
// benchmarks that compare the engines.
KeyPair keyGenDerandOn(sha3::Engine engine, std::span<const uint8_t, 32> d,
                       std::span<const uint8_t, 32> z);
Result<std::pair<std::vector<uint8_t>, SecretBytes>> encapsDerandOn(sha3::Engine engine,
                                                                    std::span<const uint8_t> ek,
                                                                    std::span<const uint8_t, 32> m);
Result<SecretBytes> decapsOn(sha3::Engine engine, std::span<const uint8_t> dk,
                             std::span<const uint8_t> ct);
}  // namespace detail

}  // namespace kandro::e2ee::mlkem1024
