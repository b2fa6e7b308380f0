// Byte encoding and compression of ML-KEM polynomials (FIPS 203 section 4.2.1).

#include <cassert>

#include "pkg/e2ee/primitives/mlkem_poly.h"

namespace kandro::e2ee::mlkem {

void byteEncode(unsigned d, const Poly& f, std::span<uint8_t> out) {
  assert(d >= 1 && d <= 12 && out.size() == encodedSize(d));
  uint32_t acc = 0;
  unsigned bits = 0;
  size_t o = 0;
  for (size_t i = 0; i < kN; ++i) {
    acc |= uint32_t{f[i]} << bits;
    bits += d;
    while (bits >= 8) {
      out[o++] = static_cast<uint8_t>(acc);
      acc >>= 8;
      bits -= 8;
    }
  }
}

namespace {

// Unpacks d-bit little-endian values without reducing them.
void unpack(unsigned d, std::span<const uint8_t> in, Poly& f) {
  assert(d >= 1 && d <= 12 && in.size() == encodedSize(d));
  uint32_t acc = 0;
  unsigned bits = 0;
  size_t idx = 0;
  const uint32_t mask = (1u << d) - 1;
  for (size_t i = 0; i < kN; ++i) {
    while (bits < d) {
      acc |= uint32_t{in[idx++]} << bits;
      bits += 8;
    }
    f[i] = static_cast<uint16_t>(acc & mask);
    acc >>= d;
    bits -= d;
  }
}

}  // namespace

void byteDecode(unsigned d, std::span<const uint8_t> in, Poly& f) {
  unpack(d, in, f);
  // 12-bit values are below 2q, so one conditional subtraction reduces them.
  if (d == 12) {
    for (auto& c : f) c = condSubQ(c);
  }
}

bool byteDecode12Checked(std::span<const uint8_t> in, Poly& f) {
  unpack(12, in, f);
  for (auto c : f) {
    if (c >= kQ) return false;
  }
  return true;
}

void compressPoly(unsigned d, Poly& f) {
  for (auto& c : f) c = compress(d, c);
}

void decompressPoly(unsigned d, Poly& f) {
  for (auto& c : f) c = decompress(d, c);
}

}  // namespace kandro::e2ee::mlkem
