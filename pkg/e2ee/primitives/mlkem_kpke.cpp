#include "pkg/e2ee/primitives/mlkem_kpke.h"

#include <algorithm>

#include "pkg/e2ee/primitives/constant_time.h"
#include "pkg/e2ee/primitives/sha3.h"
#if defined(KANDRO_MLKEM_AVX2)
#include "pkg/e2ee/primitives/keccak_x4.h"
#endif

namespace kandro::e2ee::mlkem {

namespace {

using Matrix = std::array<PolyVec, kK>;

// Key generation multiplies by Â, encryption by its transpose: each expands
// the matrix with the rows it needs.
enum class Layout { kRows, kTransposed };

// Â[i][j] = SampleNTT(rho || j || i), a row of `a` at a time: with kRows
// a[i][j] is Â[i][j], with kTransposed it is Â[j][i] = SampleNTT(rho || i || j).
void expandMatrix(sha3::Hasher& hasher, std::span<const uint8_t, 32> rho, Layout layout,
                  Matrix& a) {
  static_assert(kK == 4);
  // The seed byte that counts along a row of `a`, and the one fixed per row.
  const size_t along = layout == Layout::kRows ? 32 : 33;
  const size_t row = layout == Layout::kRows ? 33 : 32;
  std::array<std::array<uint8_t, 34>, 4> seeds{};
  for (size_t j = 0; j < kK; ++j) {
    std::copy(rho.begin(), rho.end(), seeds[j].begin());
    seeds[j][along] = static_cast<uint8_t>(j);
  }
  for (size_t i = 0; i < kK; ++i) {
    for (auto& seed : seeds) seed[row] = static_cast<uint8_t>(i);
    sampleNtt4(hasher, seeds, {&a[i][0], &a[i][1], &a[i][2], &a[i][3]});
  }
}

// SamplePolyCBD_2(PRF_2(s, n)), PRF being SHAKE256 with 128 bytes of output.
void sampleNoise(sha3::Hasher& hasher, std::span<const uint8_t, 32> s, uint8_t n, Poly& f) {
  std::array<uint8_t, 128> prf{};
  const uint8_t nonce[1] = {n};
  hasher.shake256({s, nonce}, prf);
  samplePolyCbd2(prf, f);
  ct::wipeObject(prf);
}

// sampleNoise for the counters n .. n + 3 into f[0] .. f[3]: with the AVX2
// kernels chosen the four SHAKE256 run side by side.
void sampleNoise4(sha3::Hasher& hasher, std::span<const uint8_t, 32> s, uint8_t n,
                  const std::array<Poly*, 4>& f) {
#if defined(KANDRO_MLKEM_AVX2)
  if (activeKernels() == Kernels::kAvx2) {
    std::array<std::array<uint8_t, 33>, 4> in;
    std::array<std::array<uint8_t, 128>, 4> prf;
    for (size_t k = 0; k < 4; ++k) {
      std::copy(s.begin(), s.end(), in[k].begin());
      in[k][32] = static_cast<uint8_t>(n + k);
    }
    const uint8_t* const inputs[4] = {in[0].data(), in[1].data(), in[2].data(), in[3].data()};
    uint8_t* const outputs[4] = {prf[0].data(), prf[1].data(), prf[2].data(), prf[3].data()};
    sha3::shake256x4(inputs, in[0].size(), outputs, prf[0].size());
    for (size_t k = 0; k < 4; ++k) samplePolyCbd2(prf[k], *f[k]);
    ct::wipeObject(in);
    ct::wipeObject(prf);
    return;
  }
#endif
  for (size_t k = 0; k < 4; ++k) sampleNoise(hasher, s, static_cast<uint8_t>(n + k), *f[k]);
}

// The polynomials of a vector as the terms of a multiplyNttsSum.
using Terms = std::array<const Poly*, kK>;
Terms termsOf(const PolyVec& v) { return {&v[0], &v[1], &v[2], &v[3]}; }
static_assert(kK == 4 && kK <= kMaxNttTerms);

std::span<const uint8_t> polyBytes(std::span<const uint8_t> bytes, size_t i, size_t size) {
  return bytes.subspan(i * size, size);
}

}  // namespace

void kpkeKeyGen(sha3::Hasher& hasher, std::span<const uint8_t, 32> d, SeedExpansion expansion,
                std::span<uint8_t, kEkPkeSize> ek, std::span<uint8_t, kDkPkeSize> dk) {
  // (rho, sigma) = G(d || k).
  std::array<uint8_t, 64> g{};
  const uint8_t rank[1] = {static_cast<uint8_t>(kK)};
  if (expansion == SeedExpansion::kStandard) {
    hasher.sha3512({d, rank}, g);
  } else {
    hasher.sha3512({d}, g);
  }
  std::span<const uint8_t, 32> rho(g.data(), 32);
  std::span<const uint8_t, 32> sigma(g.data() + 32, 32);

  Matrix a;
  expandMatrix(hasher, rho, Layout::kRows, a);

  PolyVec s, e;
  sampleNoise4(hasher, sigma, 0, {&s[0], &s[1], &s[2], &s[3]});
  sampleNoise4(hasher, sigma, static_cast<uint8_t>(kK), {&e[0], &e[1], &e[2], &e[3]});
  for (auto& p : s) ntt(p);
  for (auto& p : e) ntt(p);

  // t̂ = Â ∘ ŝ + ê
  const Terms sTerms = termsOf(s);
  for (size_t i = 0; i < kK; ++i) {
    Poly t;
    multiplyNttsSum(t, termsOf(a[i]), sTerms);
    polyAdd(t, e[i]);
    byteEncode(12, t, ek.subspan(i * kPolyBytes, kPolyBytes));
    byteEncode(12, s[i], dk.subspan(i * kPolyBytes, kPolyBytes));
  }
  std::copy(rho.begin(), rho.end(), ek.begin() + kK * kPolyBytes);

  ct::wipeObject(s);
  ct::wipeObject(e);
  ct::wipeObject(g);
}

bool kpkeExpandEk(sha3::Hasher& hasher, std::span<const uint8_t, kEkPkeSize> ek, ExpandedEk& out) {
  for (size_t i = 0; i < kK; ++i) {
    if (!byteDecode12Checked(polyBytes(ek, i, kPolyBytes), out.t[i])) return false;
  }
  expandMatrix(hasher, std::span<const uint8_t, 32>(ek.data() + kK * kPolyBytes, 32),
               Layout::kTransposed, out.at);
  return true;
}

void kpkeEncrypt(sha3::Hasher& hasher, std::span<const uint8_t, kEkPkeSize> ek,
                 std::span<const uint8_t, 32> m, std::span<const uint8_t, 32> r,
                 std::span<uint8_t, kCtSize> c) {
  ExpandedEk expanded;
  for (size_t i = 0; i < kK; ++i) byteDecode(12, polyBytes(ek, i, kPolyBytes), expanded.t[i]);
  expandMatrix(hasher, std::span<const uint8_t, 32>(ek.data() + kK * kPolyBytes, 32),
               Layout::kTransposed, expanded.at);
  kpkeEncrypt(hasher, expanded, m, r, c);
}

void kpkeEncrypt(sha3::Hasher& hasher, const ExpandedEk& ek, std::span<const uint8_t, 32> m,
                 std::span<const uint8_t, 32> r, std::span<uint8_t, kCtSize> c) {
  PolyVec y, e1;
  Poly e2;
  sampleNoise4(hasher, r, 0, {&y[0], &y[1], &y[2], &y[3]});
  sampleNoise4(hasher, r, static_cast<uint8_t>(kK), {&e1[0], &e1[1], &e1[2], &e1[3]});
  sampleNoise(hasher, r, static_cast<uint8_t>(2 * kK), e2);
  for (auto& p : y) ntt(p);

  // u = NTT^-1(Â^T ∘ ŷ) + e1
  const Terms yTerms = termsOf(y);
  for (size_t i = 0; i < kK; ++i) {
    Poly u;
    multiplyNttsSum(u, termsOf(ek.at[i]), yTerms);
    invNtt(u);
    polyAdd(u, e1[i]);
    compressPoly(kDu, u);
    byteEncode(kDu, u, c.subspan(i * encodedSize(kDu), encodedSize(kDu)));
  }

  // v = NTT^-1(t̂^T ∘ ŷ) + e2 + mu, with mu = Decompress_1(ByteDecode_1(m)).
  Poly v;
  multiplyNttsSum(v, termsOf(ek.t), yTerms);
  invNtt(v);
  polyAdd(v, e2);
  Poly mu;
  byteDecode(1, m, mu);
  decompressPoly(1, mu);
  polyAdd(v, mu);
  compressPoly(kDv, v);
  byteEncode(kDv, v, c.subspan(kC1Size, kC2Size));

  ct::wipeObject(y);
  ct::wipeObject(e1);
  ct::wipeObject(e2);
  ct::wipeObject(mu);
  ct::wipeObject(v);
}

void kpkeDecrypt(std::span<const uint8_t, kDkPkeSize> dk, std::span<const uint8_t, kCtSize> c,
                 std::span<uint8_t, 32> m) {
  // w = v' - NTT^-1(ŝ^T ∘ NTT(u'))
  PolyVec u, s;
  for (size_t i = 0; i < kK; ++i) {
    byteDecode(kDu, polyBytes(c, i, encodedSize(kDu)), u[i]);
    decompressPoly(kDu, u[i]);
    ntt(u[i]);
    byteDecode(12, polyBytes(dk, i, kPolyBytes), s[i]);
  }
  Poly w;
  multiplyNttsSum(w, termsOf(s), termsOf(u));
  ct::wipeObject(s);
  invNtt(w);
  Poly v;
  byteDecode(kDv, c.subspan(kC1Size, kC2Size), v);
  decompressPoly(kDv, v);
  polySub(v, w);
  compressPoly(1, v);
  byteEncode(1, v, m);
  ct::wipeObject(w);
  ct::wipeObject(v);
}

}  // namespace kandro::e2ee::mlkem
