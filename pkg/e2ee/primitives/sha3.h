// SHA-3 hashes and SHAKE extendable-output functions (FIPS 202).
//
// Each call hashes the concatenation of `parts` in one go and squeezes all of
// its output at once, so callers that need more output later ask again with a
// larger length: the shorter output is always a prefix of the longer one.
//
// Short inputs (seeds, a key's hash with a message, a counter) are hashed on
// our own one-lane Keccak (keccak.h), without the set-up of an OpenSSL digest
// call, which costs a good part of a one-block hash. Inputs of kLongInput
// bytes or more (an ML-KEM key or ciphertext) go to OpenSSL's digests, whose
// assembly permutation is a little faster than ours: over a dozen blocks
// that outweighs the set-up.
// Thread safety: the free functions are stateless and safe from any thread;
// a Hasher serves one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>

struct evp_md_ctx_st;

namespace kandro::e2ee::sha3 {

using Parts = std::initializer_list<std::span<const uint8_t>>;

// The bytes SHAKE128 and SHAKE256 absorb and squeeze per permutation.
inline constexpr size_t kShake128Rate = 168;
inline constexpr size_t kShake256Rate = 136;

// Inputs of this many bytes or more are hashed by OpenSSL.
inline constexpr size_t kLongInput = 1024;

void sha3256(Parts parts, std::span<uint8_t, 32> out);
void sha3512(Parts parts, std::span<uint8_t, 64> out);
void shake128(Parts parts, std::span<uint8_t> out);
void shake256(Parts parts, std::span<uint8_t> out);

// Which code a Hasher hashes with.
enum class Engine {
  kDefault,  // by length, as the free functions
  kOpenssl,  // OpenSSL's digests for every input: the baseline benchmarks and
             // tests compare with
};

// The same functions for a run of hashes (all the sampling of one ML-KEM
// operation), with one OpenSSL digest context made at the first input that
// needs it and kept until the Hasher goes, which wipes it. Each Keccak call
// wipes its own state before it returns.
class Hasher {
 public:
  explicit Hasher(Engine engine = Engine::kDefault);
  Hasher(const Hasher&) = delete;
  Hasher& operator=(const Hasher&) = delete;
  ~Hasher();

  void sha3256(Parts parts, std::span<uint8_t, 32> out);
  void sha3512(Parts parts, std::span<uint8_t, 64> out);
  void shake128(Parts parts, std::span<uint8_t> out);
  void shake256(Parts parts, std::span<uint8_t> out);

 private:
  enum class Fn { kSha3256, kSha3512, kShake128, kShake256 };
  void hash(Fn fn, Parts parts, std::span<uint8_t> out);

  struct Free {
    void operator()(evp_md_ctx_st* c) const;
  };
  Engine engine_;
  std::unique_ptr<evp_md_ctx_st, Free> ctx_;
};

}  // namespace kandro::e2ee::sha3
