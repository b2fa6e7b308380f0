// The two samplers of ML-KEM (FIPS 203 section 4.2.2).

#include <array>
#include <vector>

#include "pkg/e2ee/primitives/mlkem_poly.h"
#include "pkg/e2ee/primitives/sha3.h"

namespace kandro::e2ee::mlkem {

namespace {

// Three SHAKE128 blocks hold the 256 accepted values for about 99% of seeds;
// the others are read again with twice the output (a SHAKE output is a prefix
// of every longer one), which keeps the common case short.
constexpr size_t kShake128Rate = 168;
constexpr size_t kFirstRead = 3 * kShake128Rate;

// Parses 12-bit candidates from `stream`, from byte `pos` on, into `a` from
// index `j` on; returns the new j and leaves pos after the bytes used.
size_t parse(std::span<const uint8_t> stream, size_t& pos, size_t j, Poly& a) {
  while (j < kN && pos + 3 <= stream.size()) {
    const uint8_t* c = stream.data() + pos;
    pos += 3;
    const auto d1 = static_cast<uint16_t>(c[0] | ((c[1] & 0x0F) << 8));
    const auto d2 = static_cast<uint16_t>((c[1] >> 4) | (c[2] << 4));
    if (d1 < kQ) a[j++] = d1;
    if (d2 < kQ && j < kN) a[j++] = d2;
  }
  return j;
}

}  // namespace

void sampleNtt(sha3::Hasher& hasher, std::span<const uint8_t, 34> seed, Poly& a) {
  std::array<uint8_t, kFirstRead> first;
  hasher.shake128({seed}, first);
  size_t pos = 0;
  size_t j = parse(first, pos, 0, a);
  if (j == kN) return;
  // The rare longer read: twice the output, then twice again, continuing at
  // the same position of the (longer) stream.
  std::vector<uint8_t> stream(2 * kFirstRead);
  for (;;) {
    hasher.shake128({seed}, stream);
    j = parse(stream, pos, j, a);
    if (j == kN) return;
    stream.resize(stream.size() * 2);
  }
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
