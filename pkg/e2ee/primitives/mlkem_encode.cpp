// Byte encoding and compression of ML-KEM polynomials (FIPS 203 section 4.2.1).

#include <cassert>
#include <type_traits>

#include "pkg/e2ee/primitives/mlkem_poly.h"

namespace kandro::e2ee::mlkem {

namespace {

// Every 8 coefficients of d bits fill exactly d bytes, so both directions
// work in groups of 8 with a bit count that returns to 0 after each group.
// With d a constant and the group unrolled, the shifts and byte moves are all
// fixed, which is most of the cost of these loops.
template <unsigned D>
void encodeFixed(const Poly& f, std::span<uint8_t> out) {
  uint8_t* o = out.data();
  for (size_t g = 0; g < kN; g += 8) {
    uint32_t acc = 0;
    unsigned bits = 0;
#pragma GCC unroll 8
    for (size_t i = 0; i < 8; ++i) {
      acc |= uint32_t{f[g + i]} << bits;
      bits += D;
      while (bits >= 8) {
        *o++ = static_cast<uint8_t>(acc);
        acc >>= 8;
        bits -= 8;
      }
    }
  }
}

template <unsigned D>
void unpackFixed(std::span<const uint8_t> in, Poly& f) {
  const uint8_t* p = in.data();
  constexpr uint32_t kMask = (1u << D) - 1;
  for (size_t g = 0; g < kN; g += 8) {
    uint32_t acc = 0;
    unsigned bits = 0;
#pragma GCC unroll 8
    for (size_t i = 0; i < 8; ++i) {
      while (bits < D) {
        acc |= uint32_t{*p++} << bits;
        bits += 8;
      }
      f[g + i] = static_cast<uint16_t>(acc & kMask);
      acc >>= D;
      bits -= D;
    }
  }
}

// The widths ML-KEM-1024 uses get their own unrolled copies.
template <typename Fn>
void withWidth(unsigned d, Fn&& fn) {
  switch (d) {
    case 1:
      return fn(std::integral_constant<unsigned, 1>{});
    case 5:
      return fn(std::integral_constant<unsigned, 5>{});
    case 11:
      return fn(std::integral_constant<unsigned, 11>{});
    case 12:
      return fn(std::integral_constant<unsigned, 12>{});
    case 2:
      return fn(std::integral_constant<unsigned, 2>{});
    case 3:
      return fn(std::integral_constant<unsigned, 3>{});
    case 4:
      return fn(std::integral_constant<unsigned, 4>{});
    case 6:
      return fn(std::integral_constant<unsigned, 6>{});
    case 7:
      return fn(std::integral_constant<unsigned, 7>{});
    case 8:
      return fn(std::integral_constant<unsigned, 8>{});
    case 9:
      return fn(std::integral_constant<unsigned, 9>{});
    case 10:
      return fn(std::integral_constant<unsigned, 10>{});
  }
}

// Unpacks d-bit little-endian values without reducing them.
void unpack(unsigned d, std::span<const uint8_t> in, Poly& f) {
  assert(d >= 1 && d <= 12 && in.size() == encodedSize(d));
  withWidth(d, [&](auto width) { unpackFixed<decltype(width)::value>(in, f); });
}

}  // namespace

void byteEncode(unsigned d, const Poly& f, std::span<uint8_t> out) {
  assert(d >= 1 && d <= 12 && out.size() == encodedSize(d));
  withWidth(d, [&](auto width) { encodeFixed<decltype(width)::value>(f, out); });
}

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
