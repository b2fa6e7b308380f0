// Keccak-f[1600] and its sponge (FIPS 202) on one state, in portable C++:
// the SHA-3 hashes and SHAKE of the short inputs ML-KEM and the hybrid KEM
// hash, without a digest context per call.
//
// The permutation has no branch or table lookup that depends on the data.
// A Sponge wipes its state when it goes, as what it absorbs may be secret.
// Thread safety: a Sponge serves one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kandro::e2ee::sha3 {

// The sponge construction (FIPS 202 section 4) over Keccak-f[1600] (section
// 3.3, 24 rounds), with `rate` bytes per block (a multiple of 8, below 200)
// and the domain bits of the function (0x06 for SHA-3, 0x1F for SHAKE: the
// suffix bits with the first padding bit). Absorb the input in as many pieces
// as wanted, then squeeze: the first squeeze pads, and further squeezes
// continue the output stream.
class Sponge {
 public:
  Sponge(size_t rate, uint8_t domain);
  Sponge(const Sponge&) = delete;
  Sponge& operator=(const Sponge&) = delete;
  ~Sponge();

  // Only before the first squeeze.
  void absorb(std::span<const uint8_t> in);
  void squeeze(std::span<uint8_t> out);

 private:
  void permute();

  uint64_t state_[25] = {};
  uint64_t scratch_[25];
  size_t rate_;
  size_t pos_ = 0;  // bytes absorbed into, or squeezed from, the current block
  uint8_t domain_;
  bool squeezing_ = false;
};

}  // namespace kandro::e2ee::sha3
