// Nothing here may call an inline function from a header: a copy built for
// AVX2 could be the one the linker keeps for the whole program. The tables
// are plain arrays and the vector operations are compiler intrinsics.

#include "pkg/e2ee/primitives/mlkem_parse_avx2.h"

#include <immintrin.h>

namespace kandro::e2ee::mlkem {

namespace {

constexpr int16_t kQ = 3329;
constexpr size_t kN = 256;

// For each set of accepted candidates among eight 16-bit values (bit k for
// value k), the byte shuffle that moves them, in order, to the front, and
// how many there are.
struct Compress {
  alignas(16) uint8_t shuffle[256][16];
  uint8_t count[256];
};
constexpr Compress kCompress = [] {
  Compress t{};
  for (unsigned m = 0; m < 256; ++m) {
    unsigned n = 0;
    for (unsigned k = 0; k < 8; ++k) {
      if ((m >> k) & 1u) {
        t.shuffle[m][2 * n] = static_cast<uint8_t>(2 * k);
        t.shuffle[m][2 * n + 1] = static_cast<uint8_t>(2 * k + 1);
        ++n;
      }
    }
    for (unsigned r = 2 * n; r < 16; ++r) t.shuffle[m][r] = 0x80;  // zero
    t.count[m] = static_cast<uint8_t>(n);
  }
  return t;
}();

}  // namespace

size_t parseAvx2(const uint8_t* stream, size_t end, size_t& pos, size_t j, uint16_t* a) {
  // Each 128-bit half gets twelve bytes, four groups: the low half bytes 0
  // to 11 of the 24, the high half bytes 12 to 23, which after the 64-bit
  // word order 0 1 1 2 sit at 4 to 15 of it. Every group's two candidates
  // become 16-bit values from bytes (0, 1) and (1, 2) of the group.
  const __m256i pick = _mm256_setr_epi8(0, 1, 1, 2, 3, 4, 4, 5, 6, 7, 7, 8, 9, 10, 10, 11,  //
                                        4, 5, 5, 6, 7, 8, 8, 9, 10, 11, 11, 12, 13, 14, 14, 15);
  const __m256i low12 = _mm256_set1_epi16(0x0FFF);
  const __m256i q = _mm256_set1_epi16(kQ);
  size_t p = pos;
  while (j + 16 <= kN && p + 32 <= end) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(stream + p));
    v = _mm256_permute4x64_epi64(v, 0x94);
    v = _mm256_shuffle_epi8(v, pick);
    // First candidate of a group: the low 12 bits; second: the high 12.
    v = _mm256_blend_epi16(_mm256_and_si256(v, low12), _mm256_srli_epi16(v, 4), 0xAA);
    const __m256i accepted = _mm256_cmpgt_epi16(q, v);
    // One mask bit per candidate: bits 0-7 the low half, 16-23 the high.
    const auto bits = static_cast<uint32_t>(
        _mm256_movemask_epi8(_mm256_packs_epi16(accepted, _mm256_setzero_si256())));
    const unsigned m0 = bits & 0xFF, m1 = (bits >> 16) & 0xFF;
    const __m128i lo =
        _mm_shuffle_epi8(_mm256_castsi256_si128(v),
                         _mm_load_si128(reinterpret_cast<const __m128i*>(kCompress.shuffle[m0])));
    const __m128i hi =
        _mm_shuffle_epi8(_mm256_extracti128_si256(v, 1),
                         _mm_load_si128(reinterpret_cast<const __m128i*>(kCompress.shuffle[m1])));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(a + j), lo);
    j += kCompress.count[m0];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(a + j), hi);
    j += kCompress.count[m1];
    p += 24;
  }
  pos = p;
  return j;
}

}  // namespace kandro::e2ee::mlkem
