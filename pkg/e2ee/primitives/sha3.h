// SHA-3 hashes and SHAKE extendable-output functions (FIPS 202) over OpenSSL.
//
// Each call hashes the concatenation of `parts` in one go. OpenSSL 3.0 can
// squeeze a SHAKE state only once, so callers that need more output later ask
// again with a larger length: the shorter output is always a prefix of the
// longer one.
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

void sha3256(Parts parts, std::span<uint8_t, 32> out);
void sha3512(Parts parts, std::span<uint8_t, 64> out);
void shake128(Parts parts, std::span<uint8_t> out);
void shake256(Parts parts, std::span<uint8_t> out);

// The same functions on one digest context kept for a run of hashes (all the
// sampling of one ML-KEM operation), rather than a context made and freed per
// hash. The context is wiped when the Hasher goes.
class Hasher {
 public:
  Hasher();
  Hasher(const Hasher&) = delete;
  Hasher& operator=(const Hasher&) = delete;
  ~Hasher();

  void sha3256(Parts parts, std::span<uint8_t, 32> out);
  void sha3512(Parts parts, std::span<uint8_t, 64> out);
  void shake128(Parts parts, std::span<uint8_t> out);
  void shake256(Parts parts, std::span<uint8_t> out);

 private:
  struct Free {
    void operator()(evp_md_ctx_st* c) const;
  };
  std::unique_ptr<evp_md_ctx_st, Free> ctx_;
};

}  // namespace kandro::e2ee::sha3
