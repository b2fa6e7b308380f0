// The two samplers of ML-KEM (FIPS 203 section 4.2.2).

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

}  // namespace

void sampleNtt(std::span<const uint8_t, 34> seed, Poly& a) {
  std::vector<uint8_t> stream(kFirstRead);
  sha3::shake128({seed}, stream);
  size_t j = 0;
  size_t pos = 0;
  while (j < kN) {
    if (pos + 3 > stream.size()) {
      stream.resize(stream.size() * 2);
      sha3::shake128({seed}, stream);
    }
    const uint8_t* c = stream.data() + pos;
    pos += 3;
    uint16_t d1 = static_cast<uint16_t>(c[0] | ((c[1] & 0x0F) << 8));
    uint16_t d2 = static_cast<uint16_t>((c[1] >> 4) | (c[2] << 4));
    if (d1 < kQ) a[j++] = d1;
    if (d2 < kQ && j < kN) a[j++] = d2;
  }
}

void samplePolyCbd2(std::span<const uint8_t, 128> in, Poly& f) {
  for (size_t i = 0; i < 128; ++i) {
    uint32_t b = in[i];
    // Each nibble is one coefficient: (bit0 + bit1) - (bit2 + bit3).
    for (size_t half = 0; half < 2; ++half) {
      uint32_t n = (b >> (4 * half)) & 0x0F;
      uint32_t x = (n & 1) + ((n >> 1) & 1);
      uint32_t y = ((n >> 2) & 1) + ((n >> 3) & 1);
      f[2 * i + half] = condSubQ(x + kQ - y);
    }
  }
}

}  // namespace kandro::e2ee::mlkem
