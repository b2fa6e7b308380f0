// Speed of ML-KEM-1024, the MLKEM1024-P384 hybrid KEM and the device seal.
//
// The ML-KEM operations run twice: with the kernels chosen for this processor
// (the AVX2 build where it has AVX2) and, as the reference, with the portable
// kernels forced. The label says which ran.

#include <array>
#include <cstdlib>
#include <vector>

#include <benchmark/benchmark.h>

#include "pkg/e2ee/primitives/hpke.h"
#include "pkg/e2ee/primitives/hybrid_kem.h"
#include "pkg/e2ee/primitives/mlkem1024.h"
#include "pkg/e2ee/primitives/mlkem_poly.h"

namespace {

using namespace kandro::e2ee;

template <typename T>
T mustGet(kandro::Result<T> r) {
  if (!r.ok()) std::abort();
  return std::move(r).value();
}

// Selects the kernels of the benchmark's argument (0 portable, 1 the choice
// for this processor) and labels the run; restores the choice at the end.
class KernelChoice {
 public:
  explicit KernelChoice(benchmark::State& state) : chosen_(mlkem::activeKernels()) {
    const bool portable = state.range(0) == 0;
    if (portable) mlkem::useKernels(mlkem::Kernels::kPortable);
    state.SetLabel(mlkem::activeKernels() == mlkem::Kernels::kAvx2 ? "avx2" : "portable");
  }
  ~KernelChoice() { mlkem::useKernels(chosen_); }

 private:
  mlkem::Kernels chosen_;
};

void BM_MlKem1024KeyGen(benchmark::State& state) {
  KernelChoice choice(state);
  std::array<uint8_t, 32> d{}, z{};
  for (auto _ : state) {
    d[0]++;
    benchmark::DoNotOptimize(mlkem1024::keyGenDerand(d, z));
  }
}
BENCHMARK(BM_MlKem1024KeyGen)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_MlKem1024Encaps(benchmark::State& state) {
  KernelChoice choice(state);
  std::array<uint8_t, 32> d{}, z{}, m{};
  auto kp = mlkem1024::keyGenDerand(d, z);
  for (auto _ : state) {
    m[0]++;
    benchmark::DoNotOptimize(mustGet(mlkem1024::encapsDerand(kp.ek, m)));
  }
}
BENCHMARK(BM_MlKem1024Encaps)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_MlKem1024Decaps(benchmark::State& state) {
  KernelChoice choice(state);
  std::array<uint8_t, 32> d{}, z{}, m{};
  auto kp = mlkem1024::keyGenDerand(d, z);
  auto enc = mustGet(mlkem1024::encapsDerand(kp.ek, m));
  for (auto _ : state) {
    benchmark::DoNotOptimize(mustGet(mlkem1024::decaps(kp.dk.span(), enc.first)));
  }
}
BENCHMARK(BM_MlKem1024Decaps)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_HybridKeyFromSeed(benchmark::State& state) {
  std::vector<uint8_t> seed(32, 1);
  for (auto _ : state) {
    seed[0]++;
    benchmark::DoNotOptimize(mustGet(HybridKemKey::fromSeed(seed)));
  }
}
BENCHMARK(BM_HybridKeyFromSeed)->Unit(benchmark::kMicrosecond);

void BM_HpkeSealBase1KiB(benchmark::State& state) {
  auto key = mustGet(HybridKemKey::fromSeed(std::vector<uint8_t>(32, 2)));
  std::vector<uint8_t> info(40, 'i'), pt(1024, 'p');
  for (auto _ : state) {
    benchmark::DoNotOptimize(mustGet(hpke::sealBase(key.publicKey(), info, {}, pt)));
  }
}
BENCHMARK(BM_HpkeSealBase1KiB)->Unit(benchmark::kMicrosecond);

void BM_HpkeOpenBase1KiB(benchmark::State& state) {
  auto key = mustGet(HybridKemKey::fromSeed(std::vector<uint8_t>(32, 2)));
  std::vector<uint8_t> info(40, 'i'), pt(1024, 'p');
  auto sealed = mustGet(hpke::sealBase(key.publicKey(), info, {}, pt));
  for (auto _ : state) {
    benchmark::DoNotOptimize(mustGet(hpke::openBase(key, sealed, info, {})));
  }
}
BENCHMARK(BM_HpkeOpenBase1KiB)->Unit(benchmark::kMicrosecond);

}  // namespace
