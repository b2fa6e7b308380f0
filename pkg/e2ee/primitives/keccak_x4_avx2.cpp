// Four Keccak-f[1600] permutations side by side (this file alone is compiled
// with -mavx2). State word i of input k is lane k of state[i], and every step
// of a round is one vector operation over the four lanes.
//
// Nothing here may call an inline function from a header (std::array's
// operator[] and the like): a copy built for AVX2 could be the one the linker
// keeps for the whole program. The tables are plain arrays.

#include "pkg/e2ee/primitives/keccak_x4.h"

#include <openssl/crypto.h>

#include <cstring>
#include <utility>

namespace kandro::e2ee::sha3 {

namespace {

using Lanes = uint64_t __attribute__((vector_size(32)));

constexpr size_t kRounds = 24;

// The round constants of iota, from the degree-8 LFSR of FIPS 202
// Algorithm 5.
struct RoundConstants {
  uint64_t v[kRounds];
};
constexpr RoundConstants kRoundConstants = [] {
  RoundConstants rc{};
  uint32_t r = 1;
  auto bit = [&r] {
    const bool out = (r & 1) != 0;
    r = (r & 0x80) != 0 ? ((r << 1) ^ 0x71) & 0xff : (r << 1) & 0xff;
    return out;
  };
  for (size_t round = 0; round < kRounds; ++round) {
    for (unsigned j = 0; j < 7; ++j) {
      if (bit()) rc.v[round] |= uint64_t{1} << ((1u << j) - 1);
    }
  }
  return rc;
}();

// The rotation of rho for word x + 5 y (FIPS 202 Algorithm 2), and where pi
// moves that word: x + 5 y goes to y + 5 ((2 x + 3 y) mod 5).
struct RhoPi {
  unsigned rotation[25];
  size_t target[25];
};
constexpr RhoPi kRhoPi = [] {
  RhoPi t{};
  size_t x = 1, y = 0;
  for (unsigned step = 0; step < 24; ++step) {
    t.rotation[x + 5 * y] = ((step + 1) * (step + 2) / 2) % 64;
    const size_t nx = y, ny = (2 * x + 3 * y) % 5;
    x = nx;
    y = ny;
  }
  for (size_t i = 0; i < 25; ++i) {
    const size_t ix = i % 5, iy = i / 5;
    t.target[i] = iy + 5 * ((2 * ix + 3 * iy) % 5);
  }
  return t;
}();

template <unsigned N>
inline Lanes rotl(Lanes v) {
  if constexpr (N == 0) {
    return v;
  } else {
    return (v << N) | (v >> (64 - N));
  }
}

// rho for every word, with the rotations as constants.
template <size_t... I>
inline void rho(Lanes* a, std::index_sequence<I...>) {
  ((a[I] = rotl<kRhoPi.rotation[I]>(a[I])), ...);
}

void permute(Lanes* a) {
  for (size_t round = 0; round < kRounds; ++round) {
    // theta
    Lanes c[5];
#pragma GCC unroll 5
    for (size_t x = 0; x < 5; ++x) c[x] = a[x] ^ a[x + 5] ^ a[x + 10] ^ a[x + 15] ^ a[x + 20];
#pragma GCC unroll 5
    for (size_t x = 0; x < 5; ++x) {
      const Lanes d = c[(x + 4) % 5] ^ rotl<1>(c[(x + 1) % 5]);
#pragma GCC unroll 5
      for (size_t y = 0; y < 25; y += 5) a[x + y] ^= d;
    }
    // rho and pi
    rho(a, std::make_index_sequence<25>());
    Lanes b[25];
#pragma GCC unroll 25
    for (size_t i = 0; i < 25; ++i) b[kRhoPi.target[i]] = a[i];
      // chi
#pragma GCC unroll 5
    for (size_t y = 0; y < 25; y += 5) {
#pragma GCC unroll 5
      for (size_t x = 0; x < 5; ++x) {
        a[y + x] = b[y + x] ^ (~b[y + (x + 1) % 5] & b[y + (x + 2) % 5]);
      }
    }
    // iota
    const uint64_t rc = kRoundConstants.v[round];
    a[0] ^= Lanes{rc, rc, rc, rc};
  }
}

uint64_t loadWord(const uint8_t* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);  // x86-64 is little-endian, as Keccak's words are
  return w;
}

// SHAKE with `rate` bytes per block over inputs shorter than one block.
void shakeX4(size_t rate, const uint8_t* const in[4], size_t length, uint8_t* const out[4],
             size_t outLength) {
  // The one padded block of each input: the message, the SHAKE domain bits
  // 1111 with the first padding bit, and the last padding bit.
  alignas(32) uint8_t block[4][kShake128Rate];
  for (size_t k = 0; k < 4; ++k) {
    std::memset(block[k], 0, rate);
    if (length != 0) std::memcpy(block[k], in[k], length);
    block[k][length] ^= 0x1f;
    block[k][rate - 1] ^= 0x80;
  }
  Lanes a[25] = {};
  for (size_t i = 0; i < rate / 8; ++i) {
    a[i] = Lanes{loadWord(block[0] + 8 * i), loadWord(block[1] + 8 * i), loadWord(block[2] + 8 * i),
                 loadWord(block[3] + 8 * i)};
  }
  for (size_t done = 0; done < outLength;) {
    permute(a);
    const size_t n = outLength - done < rate ? outLength - done : rate;
    for (size_t at = 0; at < n; at += 8) {
      const size_t w = n - at < 8 ? n - at : 8;
      for (size_t k = 0; k < 4; ++k) {
        const uint64_t word = a[at / 8][k];
        std::memcpy(out[k] + done + at, &word, w);
      }
    }
    done += n;
  }
  OPENSSL_cleanse(a, sizeof a);
  OPENSSL_cleanse(block, sizeof block);
}

}  // namespace

void shake128x4(const uint8_t* const in[4], size_t length, uint8_t* const out[4],
                size_t outLength) {
  shakeX4(kShake128Rate, in, length, out, outLength);
}

void shake256x4(const uint8_t* const in[4], size_t length, uint8_t* const out[4],
                size_t outLength) {
  shakeX4(kShake256Rate, in, length, out, outLength);
}

}  // namespace kandro::e2ee::sha3
