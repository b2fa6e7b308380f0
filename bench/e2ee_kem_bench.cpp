// Speed of ML-KEM-1024, the MLKEM1024-P384 hybrid KEM and the device seal.
//
// The ML-KEM operations run twice: with the kernels chosen for this processor
// (the AVX2 build where it has AVX2) and, as the reference, with the portable
// kernels forced. The label says which ran.
//
// The ...InTurn benchmarks time ways of doing one job against a baseline in
// the same run; their counters give each way's microseconds per call and its
// ratio to the baseline (below 1 is faster). The baseline hashes everything
// on OpenSSL's digests (sha3::Engine::kOpenssl); for encapsulation it also
// checks and hashes the key's bytes on every call. Against it: the same with
// the short inputs on our Keccak, an encapsulation key prepared once, and a
// key prepared afresh for every call (what a one-off seal to a key's bytes
// does).

#include <time.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <string>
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

int64_t threadNanoseconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec;
}

struct Way {
  const char* name;
  std::function<void()> call;
};

// Runs short batches of each way in turn, so that a change of the machine's
// load falls on all of them alike, and times each in this thread's processor
// time, so that time spent preempted counts for none. The first way is the
// baseline.
void timeInTurn(benchmark::State& state, const std::vector<Way>& ways) {
  constexpr int kBatch = 16;
  std::vector<int64_t> spent(ways.size(), 0);
  int64_t calls = 0;
  for (auto _ : state) {
    for (size_t w = 0; w < ways.size(); ++w) {
      const int64_t t0 = threadNanoseconds();
      for (int i = 0; i < kBatch; ++i) ways[w].call();
      spent[w] += threadNanoseconds() - t0;
    }
    calls += kBatch;
  }
  if (calls == 0 || spent[0] == 0) return;
  for (size_t w = 0; w < ways.size(); ++w) {
    const std::string name = ways[w].name;
    state.counters[name + "_us"] = static_cast<double>(spent[w]) / 1e3 / static_cast<double>(calls);
    if (w > 0) {
      state.counters[name + "_ratio"] =
          static_cast<double>(spent[w]) / static_cast<double>(spent[0]);
    }
  }
}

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

// Encapsulation to the key's bytes, all hashing on OpenSSL; to the bytes with
// the short inputs on our Keccak; to a key prepared once; and to a key
// prepared for each call.
void BM_MlKem1024EncapsInTurn(benchmark::State& state) {
  KernelChoice choice(state);
  std::array<uint8_t, 32> d{}, z{}, m{};
  auto kp = mlkem1024::keyGenDerand(d, z);
  auto key = mustGet(mlkem1024::EncapsulationKey::fromBytes(kp.ek));
  timeInTurn(state, {{"openssl_bytes",
                      [&] {
                        m[0]++;
                        benchmark::DoNotOptimize(mustGet(
                            mlkem1024::detail::encapsDerandOn(sha3::Engine::kOpenssl, kp.ek, m)));
                      }},
                     {"bytes",
                      [&] {
                        m[0]++;
                        benchmark::DoNotOptimize(mustGet(mlkem1024::encapsDerand(kp.ek, m)));
                      }},
                     {"prepared",
                      [&] {
                        m[0]++;
                        benchmark::DoNotOptimize(mlkem1024::encapsDerand(key, m));
                      }},
                     {"prepare_each", [&] {
                        m[0]++;
                        auto fresh = mustGet(mlkem1024::EncapsulationKey::fromBytes(kp.ek));
                        benchmark::DoNotOptimize(mlkem1024::encapsDerand(fresh, m));
                      }}});
  // Each way's ratio to the baseline is to stay at or under this.
  state.counters["ratio_goal"] = 1.0;
}
BENCHMARK(BM_MlKem1024EncapsInTurn)->Arg(1)->Arg(0);

// Key generation and decapsulation with the short inputs on our Keccak,
// against all hashing on OpenSSL.
void BM_MlKem1024KeyGenInTurn(benchmark::State& state) {
  KernelChoice choice(state);
  std::array<uint8_t, 32> d{}, z{};
  timeInTurn(state, {{"openssl",
                      [&] {
                        d[0]++;
                        benchmark::DoNotOptimize(
                            mlkem1024::detail::keyGenDerandOn(sha3::Engine::kOpenssl, d, z));
                      }},
                     {"default", [&] {
                        d[0]++;
                        benchmark::DoNotOptimize(mlkem1024::keyGenDerand(d, z));
                      }}});
}
BENCHMARK(BM_MlKem1024KeyGenInTurn)->Arg(1)->Arg(0);

void BM_MlKem1024DecapsInTurn(benchmark::State& state) {
  KernelChoice choice(state);
  std::array<uint8_t, 32> d{}, z{}, m{};
  auto kp = mlkem1024::keyGenDerand(d, z);
  auto enc = mustGet(mlkem1024::encapsDerand(kp.ek, m));
  timeInTurn(state,
             {{"openssl",
               [&] {
                 benchmark::DoNotOptimize(mustGet(
                     mlkem1024::detail::decapsOn(sha3::Engine::kOpenssl, kp.dk.span(), enc.first)));
               }},
              {"default", [&] {
                 benchmark::DoNotOptimize(mustGet(mlkem1024::decaps(kp.dk.span(), enc.first)));
               }}});
}
BENCHMARK(BM_MlKem1024DecapsInTurn)->Arg(1)->Arg(0);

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

// The device seal to the recipient's key bytes against a key parsed once.
void BM_HpkeSealBase1KiBInTurn(benchmark::State& state) {
  auto key = mustGet(HybridKemKey::fromSeed(std::vector<uint8_t>(32, 2)));
  auto prepared = mustGet(HybridPublicKey::fromBytes(key.publicKey()));
  std::vector<uint8_t> info(40, 'i'), pt(1024, 'p');
  timeInTurn(
      state,
      {{"bytes",
        [&] { benchmark::DoNotOptimize(mustGet(hpke::sealBase(key.publicKey(), info, {}, pt))); }},
       {"prepared",
        [&] { benchmark::DoNotOptimize(mustGet(hpke::sealBase(prepared, info, {}, pt))); }}});
}
BENCHMARK(BM_HpkeSealBase1KiBInTurn);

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
