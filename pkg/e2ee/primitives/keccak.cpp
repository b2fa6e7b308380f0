#include "pkg/e2ee/primitives/keccak.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "pkg/e2ee/primitives/secret_bytes.h"

namespace kandro::e2ee::sha3 {

namespace {

constexpr size_t kRounds = 24;

// The round constants of iota (FIPS 202 section 3.2.5).
constexpr uint64_t kRoundConstants[kRounds] = {
    0x0000000000000001, 0x0000000000008082, 0x800000000000808A, 0x8000000080008000,
    0x000000000000808B, 0x0000000080000001, 0x8000000080008081, 0x8000000000008009,
    0x000000000000008A, 0x0000000000000088, 0x0000000080008009, 0x000000008000000A,
    0x000000008000808B, 0x800000000000008B, 0x8000000000008089, 0x8000000000008003,
    0x8000000000008002, 0x8000000000000080, 0x000000000000800A, 0x800000008000000A,
    0x8000000080008081, 0x8000000000008080, 0x0000000080000001, 0x8000000080008008,
};

// The lanes a round keeps complemented between rounds (the "lane
// complementing" transform of the Keccak team's implementation notes).
constexpr size_t kComplemented[6] = {1, 2, 8, 12, 17, 20};

constexpr uint64_t rotl(uint64_t v, unsigned n) { return n == 0 ? v : (v << n) | (v >> (64 - n)); }

// Keccak's words are little-endian.
uint64_t load64(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  return w;
}

void store64(uint8_t* p, uint64_t w) {
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  std::memcpy(p, &w, 8);
}

// One round from a to e. Each row of five lines takes the five lanes that pi
// brings to one row of e, with theta's column sums and rho's rotation
// applied, and then chi makes that row. Both states hold the lanes of
// kComplemented inverted, which turns chi's five NOTs per row into one.
inline void keccakRound(const uint64_t* a, uint64_t* e, uint64_t rc) {
  uint64_t c[5], d[5];
#pragma GCC unroll 5
  for (size_t x = 0; x < 5; ++x) c[x] = a[x] ^ a[x + 5] ^ a[x + 10] ^ a[x + 15] ^ a[x + 20];
#pragma GCC unroll 5
  for (size_t x = 0; x < 5; ++x) d[x] = c[(x + 4) % 5] ^ rotl(c[(x + 1) % 5], 1);
  uint64_t b0, b1, b2, b3, b4;

  b0 = a[0] ^ d[0];
  b1 = rotl(a[6] ^ d[1], 44);
  b2 = rotl(a[12] ^ d[2], 43);
  b3 = rotl(a[18] ^ d[3], 21);
  b4 = rotl(a[24] ^ d[4], 14);
  e[0] = b0 ^ (b1 | b2) ^ rc;
  e[1] = b1 ^ (~b2 | b3);
  e[2] = b2 ^ (b3 & b4);
  e[3] = b3 ^ (b4 | b0);
  e[4] = b4 ^ (b0 & b1);

  b0 = rotl(a[3] ^ d[3], 28);
  b1 = rotl(a[9] ^ d[4], 20);
  b2 = rotl(a[10] ^ d[0], 3);
  b3 = rotl(a[16] ^ d[1], 45);
  b4 = rotl(a[22] ^ d[2], 61);
  e[5] = b0 ^ (b1 | b2);
  e[6] = b1 ^ (b2 & b3);
  e[7] = b2 ^ (b3 | ~b4);
  e[8] = b3 ^ (b4 | b0);
  e[9] = b4 ^ (b0 & b1);

  b0 = rotl(a[1] ^ d[1], 1);
  b1 = rotl(a[7] ^ d[2], 6);
  b2 = rotl(a[13] ^ d[3], 25);
  b3 = rotl(a[19] ^ d[4], 8);
  b4 = rotl(a[20] ^ d[0], 18);
  e[10] = b0 ^ (b1 | b2);
  e[11] = b1 ^ (b2 & b3);
  e[12] = b2 ^ (~b3 & b4);
  e[13] = ~b3 ^ (b4 | b0);
  e[14] = b4 ^ (b0 & b1);

  b0 = rotl(a[4] ^ d[4], 27);
  b1 = rotl(a[5] ^ d[0], 36);
  b2 = rotl(a[11] ^ d[1], 10);
  b3 = rotl(a[17] ^ d[2], 15);
  b4 = rotl(a[23] ^ d[3], 56);
  e[15] = b0 ^ (b1 & b2);
  e[16] = b1 ^ (b2 | b3);
  e[17] = b2 ^ (~b3 | b4);
  e[18] = ~b3 ^ (b4 & b0);
  e[19] = b4 ^ (b0 | b1);

  b0 = rotl(a[2] ^ d[2], 62);
  b1 = rotl(a[8] ^ d[3], 55);
  b2 = rotl(a[14] ^ d[4], 39);
  b3 = rotl(a[15] ^ d[0], 41);
  b4 = rotl(a[21] ^ d[1], 2);
  e[20] = b0 ^ (~b1 & b2);
  e[21] = ~b1 ^ (b2 | b3);
  e[22] = b2 ^ (b3 & b4);
  e[23] = b3 ^ (b4 | b0);
  e[24] = b4 ^ (b0 & b1);
}

// The permutation. Word x + 5 y of `state` is the lane (x, y). The rounds
// alternate between `state` and `scratch`, which afterwards holds a state
// between rounds, to be wiped with the state.
void keccakF1600(uint64_t state[25], uint64_t scratch[25]) {
  for (size_t i : kComplemented) state[i] = ~state[i];
  for (size_t r = 0; r < kRounds; r += 2) {
    keccakRound(state, scratch, kRoundConstants[r]);
    keccakRound(scratch, state, kRoundConstants[r + 1]);
  }
  for (size_t i : kComplemented) state[i] = ~state[i];
}

}  // namespace

Sponge::Sponge(size_t rate, uint8_t domain) : rate_(rate), domain_(domain) {}

Sponge::~Sponge() {
  wipeValue(state_);
  wipeValue(scratch_);
}

void Sponge::permute() { keccakF1600(state_, scratch_); }

// The input goes in a word at a time where the block position allows; the
// rate is a multiple of 8, so a word never straddles the end of a block.
void Sponge::absorb(std::span<const uint8_t> in) {
  const uint8_t* p = in.data();
  size_t left = in.size();
  while (left > 0) {
    if (pos_ % 8 != 0 || left < 8) {
      state_[pos_ / 8] ^= static_cast<uint64_t>(*p) << (8 * (pos_ % 8));
      ++pos_;
      ++p;
      --left;
    } else {
      const size_t words = std::min((rate_ - pos_) / 8, left / 8);
      uint64_t* s = state_ + pos_ / 8;
      for (size_t w = 0; w < words; ++w) s[w] ^= load64(p + 8 * w);
      pos_ += 8 * words;
      p += 8 * words;
      left -= 8 * words;
    }
    if (pos_ == rate_) {
      permute();
      pos_ = 0;
    }
  }
}

void Sponge::squeeze(std::span<uint8_t> out) {
  if (!squeezing_) {
    // pad10*1 after the domain bits; both may fall in the block's last byte.
    state_[pos_ / 8] ^= static_cast<uint64_t>(domain_) << (8 * (pos_ % 8));
    state_[(rate_ - 1) / 8] ^= uint64_t{0x80} << (8 * ((rate_ - 1) % 8));
    permute();
    pos_ = 0;
    squeezing_ = true;
  }
  uint8_t* p = out.data();
  size_t left = out.size();
  while (left > 0) {
    if (pos_ == rate_) {
      permute();
      pos_ = 0;
    }
    if (pos_ % 8 != 0 || left < 8) {
      *p = static_cast<uint8_t>(state_[pos_ / 8] >> (8 * (pos_ % 8)));
      ++pos_;
      ++p;
      --left;
    } else {
      const size_t words = std::min((rate_ - pos_) / 8, left / 8);
      const uint64_t* s = state_ + pos_ / 8;
      for (size_t w = 0; w < words; ++w) store64(p + 8 * w, s[w]);
      pos_ += 8 * words;
      p += 8 * words;
      left -= 8 * words;
    }
  }
}

}  // namespace kandro::e2ee::sha3
