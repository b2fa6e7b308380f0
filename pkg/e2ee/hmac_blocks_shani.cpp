// The one-block HMAC-SHA256 steps written with the x86 SHA extensions (this
// file alone is compiled with -msha -msse4.1). The chaining value stays in
// registers from the inner hash into the outer one: the inner digest becomes
// the outer block's first eight words without a trip through memory, and
// two MACs (under one key or two) run side by side, round group by round
// group, so that their compressions overlap. Only reached after the processor reported the SHA
// extensions (crypto_util.cpp).
//
// Nothing here may call an inline function from a header other than the
// intrinsics: a copy built with these instruction sets could be the one the
// linker keeps for the whole program.

#include <immintrin.h>

#include "pkg/e2ee/hmac_blocks.h"

namespace kandro::e2ee::hmac_blocks {

namespace {

// SHA-256's round constants (FIPS 180-4 section 4.2.2).
alignas(16) constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// SHA-256's initial chaining value.
alignas(16) constexpr uint32_t kStart[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                            0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};

// A state in the order the round instructions take it: words A B E F and
// C D G H, the last letter in the lowest lane.
struct State {
  __m128i abef;
  __m128i cdgh;
};

// Swaps the bytes of each 32-bit lane: message and digest words are
// big-endian.
inline __m128i byteSwap(__m128i v) {
  return _mm_shuffle_epi8(v, _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL));
}

inline State load(const uint32_t* h) {
  const __m128i dcba =
      _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), 0xB1);
  const __m128i efgh =
      _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + 4)), 0x1B);
  return {_mm_alignr_epi8(dcba, efgh, 8), _mm_blend_epi16(efgh, dcba, 0xF0)};
}

// The state as words h0..h3 and h4..h7, h0 in the lowest lane.
inline void words(const State& s, __m128i& low, __m128i& high) {
  const __m128i feba = _mm_shuffle_epi32(s.abef, 0x1B);
  const __m128i dchg = _mm_shuffle_epi32(s.cdgh, 0xB1);
  low = _mm_blend_epi16(feba, dchg, 0xF0);
  high = _mm_alignr_epi8(dchg, feba, 8);
}

inline void store(const State& s, uint32_t* h) {
  __m128i low, high;
  words(s, low, high);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(h), low);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(h + 4), high);
}

inline void storeDigest(const State& s, uint8_t* out) {
  __m128i low, high;
  words(s, low, high);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), byteSwap(low));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16), byteSwap(high));
}

inline __m128i blockWords(const uint8_t* block, int i) {
  return byteSwap(_mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * i)));
}

// One step of the message schedule: group g (>= 4) from the four before it,
// kept in a ring of four.
inline void schedule(__m128i (&w)[4], int g) {
  __m128i x = _mm_sha256msg1_epu32(w[g & 3], w[(g + 1) & 3]);
  x = _mm_add_epi32(x, _mm_alignr_epi8(w[(g + 3) & 3], w[(g + 2) & 3], 4));
  w[g & 3] = _mm_sha256msg2_epu32(x, w[(g + 3) & 3]);
}

// Two compressions side by side: each group of rounds of the one is issued
// next to the same group of the other. The round instructions of one
// compression wait on each other; interleaved in the program, the two chains
// fill each other's gaps, where one compression after the other overlaps
// only as far as the processor looks ahead. The words of a block are given
// as four groups of four, the first word in the lowest lane.
struct Words {
  __m128i w[4];
};

inline void compressPair(State& a, State& b, Words wa, Words wb) {
  const State startA = a, startB = b;
#pragma GCC unroll 16
  for (int g = 0; g < 16; ++g) {
    if (g >= 4) {
      schedule(wa.w, g);
      schedule(wb.w, g);
    }
    const __m128i round = _mm_load_si128(reinterpret_cast<const __m128i*>(kRound + 4 * g));
    const __m128i ka = _mm_add_epi32(wa.w[g & 3], round);
    const __m128i kb = _mm_add_epi32(wb.w[g & 3], round);
    a.cdgh = _mm_sha256rnds2_epu32(a.cdgh, a.abef, ka);
    b.cdgh = _mm_sha256rnds2_epu32(b.cdgh, b.abef, kb);
    a.abef = _mm_sha256rnds2_epu32(a.abef, a.cdgh, _mm_shuffle_epi32(ka, 0x0E));
    b.abef = _mm_sha256rnds2_epu32(b.abef, b.cdgh, _mm_shuffle_epi32(kb, 0x0E));
  }
  a.abef = _mm_add_epi32(a.abef, startA.abef);
  a.cdgh = _mm_add_epi32(a.cdgh, startA.cdgh);
  b.abef = _mm_add_epi32(b.abef, startB.abef);
  b.cdgh = _mm_add_epi32(b.cdgh, startB.cdgh);
}

// One compression alone, for the MACs that have no partner.
inline State compress(State s, Words w) {
  const State start = s;
#pragma GCC unroll 16
  for (int g = 0; g < 16; ++g) {
    if (g >= 4) schedule(w.w, g);
    const __m128i k =
        _mm_add_epi32(w.w[g & 3], _mm_load_si128(reinterpret_cast<const __m128i*>(kRound + 4 * g)));
    s.cdgh = _mm_sha256rnds2_epu32(s.cdgh, s.abef, k);
    s.abef = _mm_sha256rnds2_epu32(s.abef, s.cdgh, _mm_shuffle_epi32(k, 0x0E));
  }
  s.abef = _mm_add_epi32(s.abef, start.abef);
  s.cdgh = _mm_add_epi32(s.cdgh, start.cdgh);
  return s;
}

inline Words blockOf(const uint8_t* block) {
  return {{blockWords(block, 0), blockWords(block, 1), blockWords(block, 2), blockWords(block, 3)}};
}

// The outer block of an inner state: its digest padded as a 32-byte message
// after one block (the 0x80 byte, then the length of 768 bits).
inline Words outerBlockOf(const State& inner) {
  Words w;
  words(inner, w.w[0], w.w[1]);
  w.w[2] = _mm_set_epi32(0, 0, 0, static_cast<int>(0x80000000u));
  w.w[3] = _mm_set_epi32(768, 0, 0, 0);
  return w;
}

void pads(const uint8_t* key, uint32_t* inner, uint32_t* outer) {
  const __m128i ipad = _mm_set1_epi8(0x36), opad = _mm_set1_epi8(0x5c);
  Words in, out;
  for (int i = 0; i < 4; ++i) {
    const __m128i k = blockWords(key, i);
    in.w[i] = _mm_xor_si128(k, ipad);
    out.w[i] = _mm_xor_si128(k, opad);
  }
  State a = load(kStart), b = load(kStart);
  compressPair(a, b, in, out);
  store(a, inner);
  store(b, outer);
}

void mac(const uint32_t* inner, const uint32_t* outer, const uint8_t* block, uint8_t* out) {
  const State in = compress(load(inner), blockOf(block));
  storeDigest(compress(load(outer), outerBlockOf(in)), out);
}

void mac2(const uint32_t* innerA, const uint32_t* outerA, const uint32_t* innerB,
          const uint32_t* outerB, const uint8_t* blockA, const uint8_t* blockB, uint8_t* outA,
          uint8_t* outB) {
  State a = load(innerA), b = load(innerB);
  compressPair(a, b, blockOf(blockA), blockOf(blockB));
  const Words wa = outerBlockOf(a), wb = outerBlockOf(b);
  a = load(outerA);
  b = load(outerB);
  compressPair(a, b, wa, wb);
  storeDigest(a, outA);
  storeDigest(b, outB);
}

}  // namespace

const Kernels kShaNiKernels = {&pads, &mac, &mac2};

}  // namespace kandro::e2ee::hmac_blocks
