// The number-theoretic transform of ML-KEM (FIPS 203 section 4.3): the
// portable kernels, the choice between them and the AVX2 build, and the
// polynomial sums that need no transform.

#include <atomic>
#include <cassert>

#include "pkg/e2ee/primitives/mlkem_kernels.h"
#include "pkg/e2ee/primitives/mlkem_poly.h"

namespace kandro::e2ee::mlkem {

#define KANDRO_MLKEM_KERNELS_NS portable
#include "pkg/e2ee/primitives/mlkem_kernels.inc"
#undef KANDRO_MLKEM_KERNELS_NS

const KernelTable kPortableKernels = {&portable::ntt, &portable::invNtt,
                                      &portable::multiplyNttsSum};

namespace {

bool haveAvx2() {
#if defined(KANDRO_MLKEM_AVX2)
  // GCC's check covers the operating system's support for the AVX state too.
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

const KernelTable* tableFor(Kernels k) {
#if defined(KANDRO_MLKEM_AVX2)
  if (k == Kernels::kAvx2) return &kAvx2Kernels;
#endif
  return k == Kernels::kPortable ? &kPortableKernels : nullptr;
}

std::atomic<const KernelTable*>& active() {
  static std::atomic<const KernelTable*> table{haveAvx2() ? tableFor(Kernels::kAvx2)
                                                          : &kPortableKernels};
  return table;
}

const KernelTable& kernels() { return *active().load(std::memory_order_relaxed); }

// Poly holds coefficients below q as unsigned 16-bit values; the kernels work
// on the same storage as signed ones (the types may alias).
int16_t* asSigned(Poly& f) { return reinterpret_cast<int16_t*>(f.data()); }
const int16_t* asSigned(const Poly& f) { return reinterpret_cast<const int16_t*>(f.data()); }

}  // namespace

Kernels activeKernels() {
  return active().load(std::memory_order_relaxed) == &kPortableKernels ? Kernels::kPortable
                                                                       : Kernels::kAvx2;
}

bool useKernels(Kernels k) {
  if (k == Kernels::kAvx2 && !haveAvx2()) return false;
  const KernelTable* table = tableFor(k);
  if (table == nullptr) return false;
  active().store(table, std::memory_order_relaxed);
  return true;
}

void ntt(Poly& f) { kernels().ntt(asSigned(f)); }

void invNtt(Poly& f) { kernels().invNtt(asSigned(f)); }

void multiplyNttsSum(Poly& out, std::span<const Poly* const> f, std::span<const Poly* const> g) {
  assert(f.size() == g.size() && f.size() <= kMaxNttTerms);
  const int16_t* fs[kMaxNttTerms];
  const int16_t* gs[kMaxNttTerms];
  for (size_t t = 0; t < f.size(); ++t) {
    fs[t] = asSigned(*f[t]);
    gs[t] = asSigned(*g[t]);
  }
  kernels().multiplyNttsSum(asSigned(out), fs, gs, f.size());
}

void polyAdd(Poly& f, const Poly& g) {
  for (size_t i = 0; i < kN; ++i) f[i] = fieldAdd(f[i], g[i]);
}

void polySub(Poly& f, const Poly& g) {
  for (size_t i = 0; i < kN; ++i) f[i] = fieldSub(f[i], g[i]);
}

}  // namespace kandro::e2ee::mlkem
