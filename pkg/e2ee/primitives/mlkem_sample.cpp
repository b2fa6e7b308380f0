// The two samplers of ML-KEM (FIPS 203 section 4.2.2).

#include <algorithm>
#include <array>
#include <vector>

#include "pkg/e2ee/primitives/mlkem_poly.h"
#include "pkg/e2ee/primitives/sha3.h"
#if defined(KANDRO_MLKEM_AVX2)
#include "pkg/e2ee/primitives/keccak_x4.h"
#include "pkg/e2ee/primitives/mlkem_parse_avx2.h"
#endif

namespace kandro::e2ee::mlkem {

namespace {

// Three SHAKE128 blocks hold the 256 accepted values for about 99% of seeds;
// the others are read again with twice the output (a SHAKE output is a prefix
// of every longer one), which keeps the common case short.
constexpr size_t kFirstRead = 3 * sha3::kShake128Rate;

// Parses 12-bit candidates from `stream`, from byte `pos` on, into `a` from
// index `j` on; returns the new j and leaves pos after the bytes used. The
// stream is public (it expands the public seed), but an unpredictable branch
// per candidate is slow: each candidate is written and the index moves only
// when it is accepted. `out` has two slots of slack for the writes past the
// end.
size_t parse(std::span<const uint8_t> stream, size_t& pos, size_t j, uint16_t* out) {
  const uint8_t* s = stream.data();
  const size_t end = stream.size();
  size_t p = pos;
  auto triple = [&](const uint8_t* c) {
    const auto d1 = static_cast<uint16_t>(c[0] | ((c[1] & 0x0F) << 8));
    const auto d2 = static_cast<uint16_t>((c[1] >> 4) | (c[2] << 4));
    out[j] = d1;
    j += d1 < kQ ? 1 : 0;
    out[j] = d2;
    j += d2 < kQ ? 1 : 0;
  };
  // Eight triples yield at most sixteen values: while that many still fit,
  // the bounds are checked once per eight.
  while (j + 16 <= kN && p + 24 <= end) {
#pragma GCC unroll 8
    for (size_t t = 0; t < 24; t += 3) triple(s + p + t);
    p += 24;
  }
  while (j < kN && p + 3 <= end) {
    triple(s + p);
    p += 3;
  }
  pos = p;
  return std::min(j, kN);
}

}  // namespace

void sampleNtt(sha3::Hasher& hasher, std::span<const uint8_t, 34> seed, Poly& a) {
  std::array<uint8_t, kFirstRead> first;
  std::array<uint16_t, kN + 2> out;
  hasher.shake128({seed}, first);
  size_t pos = 0;
  size_t j = parse(first, pos, 0, out.data());
  if (j < kN) {
    // The rare longer read: twice the output, then twice again, continuing
    // at the same position of the (longer) stream.
    std::vector<uint8_t> stream(2 * kFirstRead);
    for (;;) {
      hasher.shake128({seed}, stream);
      j = parse(stream, pos, j, out.data());
      if (j == kN) break;
      stream.resize(stream.size() * 2);
    }
  }
  std::copy_n(out.begin(), kN, a.begin());
}

void sampleNtt4(sha3::Hasher& hasher, const std::array<std::array<uint8_t, 34>, 4>& seeds,
                const std::array<Poly*, 4>& out) {
#if defined(KANDRO_MLKEM_AVX2)
  if (activeKernels() == Kernels::kAvx2) {
    std::array<std::array<uint8_t, kFirstRead>, 4> streams;
    const uint8_t* in[4] = {seeds[0].data(), seeds[1].data(), seeds[2].data(), seeds[3].data()};
    uint8_t* const squeezed[4] = {streams[0].data(), streams[1].data(), streams[2].data(),
                                  streams[3].data()};
    sha3::shake128x4(in, seeds[0].size(), squeezed, kFirstRead);
    for (size_t k = 0; k < 4; ++k) {
      // Slack for the eight values the vector parser may write past the end.
      std::array<uint16_t, kN + 8> a;
      size_t pos = 0;
      const size_t j = parseAvx2(streams[k].data(), streams[k].size(), pos, 0, a.data());
      if (parse(streams[k], pos, j, a.data()) == kN) {
        std::copy_n(a.begin(), kN, out[k]->begin());
      } else {
        sampleNtt(hasher, seeds[k], *out[k]);  // the rare seed that needs more
      }
    }
    return;
  }
#endif
  for (size_t k = 0; k < 4; ++k) sampleNtt(hasher, seeds[k], *out[k]);
}

void samplePolyCbd2(std::span<const uint8_t, 128> in, Poly& f) {
  for (size_t i = 0; i < 32; ++i) {
    const uint32_t t =
        static_cast<uint32_t>(in[4 * i]) | (static_cast<uint32_t>(in[4 * i + 1]) << 8) |
        (static_cast<uint32_t>(in[4 * i + 2]) << 16) | (static_cast<uint32_t>(in[4 * i + 3]) << 24);
    // Each 2-bit field of d is the sum of the two bits above it in t; a
    // nibble of d is then one coefficient: its low field minus its high one.
    const uint32_t d = (t & 0x55555555u) + ((t >> 1) & 0x55555555u);
    for (size_t k = 0; k < 8; ++k) {
      const uint32_t x = (d >> (4 * k)) & 3u;
      const uint32_t y = (d >> (4 * k + 2)) & 3u;
      f[8 * i + k] = condSubQ(x + kQ - y);
    }
  }
}

}  // namespace kandro::e2ee::mlkem
