// The number-theoretic transform of ML-KEM (FIPS 203 section 4.3).

#include "pkg/e2ee/primitives/mlkem_poly.h"

namespace kandro::e2ee::mlkem {

namespace {

constexpr uint32_t bitRev7(uint32_t i) {
  uint32_t r = 0;
  for (int b = 0; b < 7; ++b) r |= ((i >> b) & 1u) << (6 - b);
  return r;
}

constexpr uint16_t powMod(uint32_t base, uint32_t exp) {
  uint32_t result = 1;
  for (uint32_t e = 0; e < exp; ++e) result = (result * base) % kQ;
  return static_cast<uint16_t>(result);
}

// zeta^BitRev7(i) with zeta = 17, the primitive 256th root of unity mod q.
constexpr std::array<uint16_t, 128> kZetas = [] {
  std::array<uint16_t, 128> t{};
  for (uint32_t i = 0; i < 128; ++i) t[i] = powMod(17, bitRev7(i));
  return t;
}();

// zeta^(2 BitRev7(i) + 1), the moduli of the degree-2 factors (Algorithm 11).
constexpr std::array<uint16_t, 128> kGammas = [] {
  std::array<uint16_t, 128> t{};
  for (uint32_t i = 0; i < 128; ++i) t[i] = powMod(17, 2 * bitRev7(i) + 1);
  return t;
}();

static_assert(kZetas[1] == 1729 && kGammas[0] == 17);

// 128^-1 mod q, the scale of the inverse transform.
constexpr uint16_t kInv128 = 3303;
static_assert((uint32_t{kInv128} * 128) % kQ == 1);

}  // namespace

void ntt(Poly& f) {
  size_t i = 1;
  for (size_t len = 128; len >= 2; len /= 2) {
    for (size_t start = 0; start < kN; start += 2 * len) {
      uint16_t zeta = kZetas[i++];
      for (size_t j = start; j < start + len; ++j) {
        uint16_t t = fieldMul(zeta, f[j + len]);
        f[j + len] = fieldSub(f[j], t);
        f[j] = fieldAdd(f[j], t);
      }
    }
  }
}

void invNtt(Poly& f) {
  size_t i = 127;
  for (size_t len = 2; len <= 128; len *= 2) {
    for (size_t start = 0; start < kN; start += 2 * len) {
      uint16_t zeta = kZetas[i--];
      for (size_t j = start; j < start + len; ++j) {
        uint16_t t = f[j];
        f[j] = fieldAdd(t, f[j + len]);
        f[j + len] = fieldMul(zeta, fieldSub(f[j + len], t));
      }
    }
  }
  for (auto& c : f) c = fieldMul(c, kInv128);
}

void multiplyNttsAcc(Poly& acc, const Poly& f, const Poly& g) {
  for (size_t i = 0; i < 128; ++i) {
    uint16_t a0 = f[2 * i], a1 = f[2 * i + 1];
    uint16_t b0 = g[2 * i], b1 = g[2 * i + 1];
    // Algorithm 12 (BaseCaseMultiply), with the sums kept below 2^32.
    uint32_t c0 = uint32_t{a0} * b0 + uint32_t{fieldMul(a1, b1)} * kGammas[i];
    uint32_t c1 = uint32_t{a0} * b1 + uint32_t{a1} * b0;
    acc[2 * i] = fieldAdd(acc[2 * i], reduce(c0));
    acc[2 * i + 1] = fieldAdd(acc[2 * i + 1], reduce(c1));
  }
}

void polyAdd(Poly& f, const Poly& g) {
  for (size_t i = 0; i < kN; ++i) f[i] = fieldAdd(f[i], g[i]);
}

void polySub(Poly& f, const Poly& g) {
  for (size_t i = 0; i < kN; ++i) f[i] = fieldSub(f[i], g[i]);
}

}  // namespace kandro::e2ee::mlkem
