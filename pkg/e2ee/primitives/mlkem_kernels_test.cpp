#include "pkg/e2ee/primitives/mlkem_kernels.h"

#include <array>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "pkg/e2ee/primitives/mlkem_poly.h"
#include "pkg/e2ee/primitives/sha3.h"
#if defined(KANDRO_MLKEM_AVX2)
#include "pkg/e2ee/primitives/keccak_x4.h"
#include "pkg/e2ee/primitives/mlkem_parse_avx2.h"
#endif

namespace kandro::e2ee::mlkem {
namespace {

// FIPS 203 Algorithms 9 to 12 written plainly, with every product reduced at
// once: the definition the lazily reduced kernels must match.
constexpr uint32_t kQ = 3329;
using Coeffs = std::array<int16_t, 256>;

uint32_t powMod(uint32_t e) {
  uint32_t r = 1;
  for (uint32_t i = 0; i < e; ++i) r = r * 17 % kQ;
  return r;
}

uint32_t bitRev7(uint32_t i) {
  uint32_t r = 0;
  for (int b = 0; b < 7; ++b) r |= ((i >> b) & 1u) << (6 - b);
  return r;
}

Coeffs plainNtt(Coeffs f) {
  size_t i = 1;
  for (size_t len = 128; len >= 2; len /= 2) {
    for (size_t start = 0; start < 256; start += 2 * len) {
      const uint32_t zeta = powMod(bitRev7(static_cast<uint32_t>(i++)));
      for (size_t j = start; j < start + len; ++j) {
        const uint32_t t = zeta * static_cast<uint32_t>(f[j + len]) % kQ;
        f[j + len] = static_cast<int16_t>((f[j] + kQ - t) % kQ);
        f[j] = static_cast<int16_t>((f[j] + t) % kQ);
      }
    }
  }
  return f;
}

Coeffs plainInvNtt(Coeffs f) {
  size_t i = 127;
  for (size_t len = 2; len <= 128; len *= 2) {
    for (size_t start = 0; start < 256; start += 2 * len) {
      const uint32_t zeta = powMod(bitRev7(static_cast<uint32_t>(i--)));
      for (size_t j = start; j < start + len; ++j) {
        const uint32_t t = static_cast<uint32_t>(f[j]);
        f[j] = static_cast<int16_t>((t + f[j + len]) % kQ);
        f[j + len] = static_cast<int16_t>(zeta * ((f[j + len] + kQ - t) % kQ) % kQ);
      }
    }
  }
  for (auto& c : f) c = static_cast<int16_t>(static_cast<uint32_t>(c) * 3303 % kQ);
  return f;
}

Coeffs plainMultiplyAdd(Coeffs acc, const Coeffs& a, const Coeffs& b) {
  for (uint32_t i = 0; i < 128; ++i) {
    const uint64_t gamma = powMod(2 * bitRev7(i) + 1);
    const uint64_t a0 = a[2 * i], a1 = a[2 * i + 1], b0 = b[2 * i], b1 = b[2 * i + 1];
    const uint64_t c0 = (a0 * b0 + a1 * b1 % kQ * gamma) % kQ;
    const uint64_t c1 = (a0 * b1 + a1 * b0) % kQ;
    acc[2 * i] = static_cast<int16_t>((acc[2 * i] + c0) % kQ);
    acc[2 * i + 1] = static_cast<int16_t>((acc[2 * i + 1] + c1) % kQ);
  }
  return acc;
}

struct Build {
  const char* name;
  const KernelTable* table;
};

std::vector<Build> builds() {
  std::vector<Build> b{{"portable", &kPortableKernels}};
#if defined(KANDRO_MLKEM_AVX2)
  if (__builtin_cpu_supports("avx2")) b.push_back({"avx2", &kAvx2Kernels});
#endif
  return b;
}

// Inputs at the ends of the range, where lazy bounds overflow first, and
// random ones.
std::vector<Coeffs> inputs() {
  std::vector<Coeffs> in;
  Coeffs c{};
  in.push_back(c);
  c.fill(static_cast<int16_t>(kQ - 1));
  in.push_back(c);
  for (size_t i = 0; i < 256; ++i) c[i] = static_cast<int16_t>(i % 2 ? kQ - 1 : 0);
  in.push_back(c);
  std::mt19937 rng(7);
  for (int n = 0; n < 8; ++n) {
    for (auto& v : c) v = static_cast<int16_t>(rng() % kQ);
    in.push_back(c);
  }
  return in;
}

TEST(MlKemKernels, MatchThePlainDefinitions) {
  const auto in = inputs();
  for (const Build& build : builds()) {
    SCOPED_TRACE(build.name);
    for (size_t n = 0; n < in.size(); ++n) {
      SCOPED_TRACE(n);
      Coeffs f = in[n];
      build.table->ntt(f.data());
      EXPECT_EQ(f, plainNtt(in[n]));
      Coeffs g = in[n];
      build.table->invNtt(g.data());
      EXPECT_EQ(g, plainInvNtt(in[n]));
      build.table->invNtt(f.data());
      EXPECT_EQ(f, in[n]);  // the round trip
    }
  }
}

TEST(MlKemKernels, SumsOfUpToFourProductsMatch) {
  const auto in = inputs();
  for (const Build& build : builds()) {
    SCOPED_TRACE(build.name);
    for (size_t first = 0; first + 4 <= in.size(); ++first) {
      for (size_t count = 1; count <= 4; ++count) {
        SCOPED_TRACE(testing::Message() << "first " << first << " count " << count);
        const int16_t* f[4];
        const int16_t* g[4];
        Coeffs want{};
        for (size_t t = 0; t < count; ++t) {
          f[t] = in[first + t].data();
          g[t] = in[(first + 2 * t + 1) % in.size()].data();
          want = plainMultiplyAdd(want, in[first + t], in[(first + 2 * t + 1) % in.size()]);
        }
        Coeffs got{};
        build.table->multiplyNttsSum(got.data(), f, g, count);
        EXPECT_EQ(got, want);
      }
    }
  }
}

#if defined(KANDRO_MLKEM_AVX2)
TEST(MlKemKernels, FourWayShakeMatchesOpenSsl) {
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2 on this processor";
  std::mt19937 rng(11);
  sha3::Hasher openssl(sha3::Engine::kOpenssl);
  for (bool wide : {false, true}) {
    const size_t rate = wide ? sha3::kShake256Rate : sha3::kShake128Rate;
    for (size_t length : {size_t{0}, size_t{1}, size_t{33}, size_t{34}, rate - 1}) {
      for (size_t outLength : {size_t{1}, size_t{128}, rate, rate + 1, 3 * rate, 5 * rate - 3}) {
        SCOPED_TRACE(testing::Message() << (wide ? "SHAKE256" : "SHAKE128") << " length " << length
                                        << " out " << outLength);
        std::array<std::vector<uint8_t>, 4> in, out;
        const uint8_t* inPtr[4];
        uint8_t* outPtr[4];
        for (size_t k = 0; k < 4; ++k) {
          in[k].resize(length);
          for (auto& b : in[k]) b = static_cast<uint8_t>(rng());
          out[k].assign(outLength + 8, 0xEE);  // bytes past the output stay
          inPtr[k] = in[k].data();
          outPtr[k] = out[k].data();
        }
        if (wide) {
          sha3::shake256x4(inPtr, length, outPtr, outLength);
        } else {
          sha3::shake128x4(inPtr, length, outPtr, outLength);
        }
        for (size_t k = 0; k < 4; ++k) {
          std::vector<uint8_t> want(outLength);
          if (wide) {
            openssl.shake256({in[k]}, want);
          } else {
            openssl.shake128({in[k]}, want);
          }
          want.resize(outLength + 8, 0xEE);
          EXPECT_EQ(out[k], want) << "input " << k;
        }
      }
    }
  }
}

TEST(MlKemKernels, VectorParsingMatchesOneCandidateAtATime) {
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2 on this processor";
  // Streams of candidates at the edges of acceptance (q - 1, q, 0, 4095)
  // in runs and at random, so that every pattern of accepted values occurs.
  std::mt19937 rng(5);
  const std::array<uint16_t, 4> edges = {kQ - 1, kQ, 0, 4095};
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    std::vector<uint16_t> candidates(336);
    for (size_t i = 0; i < candidates.size(); ++i) {
      switch (round % 4) {
        case 0:
          candidates[i] = edges[rng() % 4];
          break;
        case 1:
          candidates[i] = static_cast<uint16_t>(rng() % 4096);
          break;
        case 2:
          candidates[i] = (i / 8 + round) % 3 == 0 ? uint16_t{kQ} : uint16_t{kQ - 1};
          break;
        default:
          candidates[i] = rng() % 8 == 0 ? uint16_t{4095} : uint16_t{17};
          break;
      }
    }
    std::vector<uint8_t> stream;
    for (size_t i = 0; i < candidates.size(); i += 2) {
      const uint16_t d1 = candidates[i], d2 = candidates[i + 1];
      stream.push_back(static_cast<uint8_t>(d1));
      stream.push_back(static_cast<uint8_t>((d1 >> 8) | ((d2 & 0x0F) << 4)));
      stream.push_back(static_cast<uint8_t>(d2 >> 4));
    }
    std::vector<uint16_t> want;
    size_t wantPos = 0;
    for (size_t i = 0; i < candidates.size() && want.size() < 256; i += 2) {
      wantPos += 3;
      if (candidates[i] < kQ) want.push_back(candidates[i]);
      if (candidates[i + 1] < kQ && want.size() < 256) want.push_back(candidates[i + 1]);
    }
    std::array<uint16_t, 256 + 8> got{};
    size_t pos = 0;
    const size_t j = parseAvx2(stream.data(), stream.size(), pos, 0, got.data());
    // What it parsed is a prefix of the whole, ending at a group boundary.
    ASSERT_LE(j, 256u);
    EXPECT_EQ(pos % 24, 0u);
    EXPECT_TRUE(j + 16 > 256 || pos + 32 > stream.size());  // stopped only when it had to
    size_t groups = 0, accepted = 0;
    for (; groups < pos / 3; ++groups) {
      accepted += candidates[2 * groups] < kQ ? 1 : 0;
      accepted += candidates[2 * groups + 1] < kQ ? 1 : 0;
    }
    EXPECT_EQ(j, accepted);
    for (size_t i = 0; i < j; ++i) EXPECT_EQ(got[i], want[i]) << i;
    EXPECT_LE(pos, wantPos);
  }
}
#endif

// Whether SampleNTT of `seed` needs more than the first three SHAKE128
// blocks: fewer than 256 of their 336 candidates are below q.
bool needsLongerRead(const std::array<uint8_t, 34>& seed) {
  std::vector<uint8_t> stream(3 * sha3::kShake128Rate);
  sha3::shake128({seed}, stream);
  size_t accepted = 0;
  for (size_t i = 0; i + 3 <= stream.size(); i += 3) {
    const auto d1 = static_cast<uint32_t>(stream[i] | ((stream[i + 1] & 0x0F) << 8));
    const auto d2 = static_cast<uint32_t>((stream[i + 1] >> 4) | (stream[i + 2] << 4));
    accepted += (d1 < kQ ? 1 : 0) + (d2 < kQ ? 1 : 0);
  }
  return accepted < 256;
}

TEST(MlKemKernels, SamplingFourAtOnceMatchesOneByOne) {
  // Groups of four seeds, one group holding a seed whose stream runs past
  // the first read (about one seed in a hundred), on every build.
  std::array<uint8_t, 34> seed{};
  std::array<uint8_t, 34> longSeed{};
  bool found = false;
  for (uint32_t n = 0; n < 5000 && !found; ++n) {
    seed[0] = static_cast<uint8_t>(n);
    seed[1] = static_cast<uint8_t>(n >> 8);
    if (needsLongerRead(seed)) {
      longSeed = seed;
      found = true;
    }
  }
  ASSERT_TRUE(found);
  const Kernels chosen = activeKernels();
  for (Kernels k : {Kernels::kPortable, Kernels::kAvx2}) {
    if (!useKernels(k)) continue;
    SCOPED_TRACE(k == Kernels::kAvx2 ? "avx2" : "portable");
    sha3::Hasher hasher;
    for (size_t place = 0; place < 5; ++place) {
      SCOPED_TRACE(place);
      std::array<std::array<uint8_t, 34>, 4> seeds{};
      for (size_t i = 0; i < 4; ++i) {
        seeds[i].fill(static_cast<uint8_t>(0x40 + place));
        seeds[i][33] = static_cast<uint8_t>(i);
        if (i == place) seeds[i] = longSeed;
      }
      std::array<Poly, 4> got;
      sampleNtt4(hasher, seeds, {&got[0], &got[1], &got[2], &got[3]});
      for (size_t i = 0; i < 4; ++i) {
        Poly want;
        sampleNtt(hasher, seeds[i], want);
        EXPECT_EQ(got[i], want) << "seed " << i;
      }
    }
  }
  useKernels(chosen);
}

}  // namespace
}  // namespace kandro::e2ee::mlkem
