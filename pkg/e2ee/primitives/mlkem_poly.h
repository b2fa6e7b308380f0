// Polynomials of ML-KEM and the steps that act on them (FIPS 203 sections 4
// and 4.3): the NTT, multiplication in the NTT domain, byte encoding,
// compression and the two samplers.
//
// Coefficients are always kept reduced into [0, q). Everything here except
// sampleNtt, sampleNtt4 and byteDecode12Checked runs in time independent of
// the coefficient values; those three only ever see public data.
// Thread safety: functions on caller-owned values; the only shared state is
// the kernel choice (useKernels).
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "pkg/e2ee/primitives/mlkem_field.h"
#include "pkg/e2ee/primitives/sha3.h"

namespace kandro::e2ee::mlkem {

using Poly = std::array<uint16_t, kN>;

// The number of bytes ByteEncode_d writes for one polynomial.
constexpr size_t encodedSize(unsigned d) { return 32 * d; }

// Algorithm 9 (NTT) and Algorithm 10 (NTT^-1), in place.
void ntt(Poly& f);
void invNtt(Poly& f);

// The most terms multiplyNttsSum takes (its 32-bit sums have room for them).
inline constexpr size_t kMaxNttTerms = 4;

// Algorithm 11 summed: out = f[0] * g[0] + ... in the NTT domain, for equally
// many polynomials in f and g, at most kMaxNttTerms.
void multiplyNttsSum(Poly& out, std::span<const Poly* const> f, std::span<const Poly* const> g);

// The arithmetic kernels behind ntt, invNtt and multiplyNttsSum: a portable
// build, and on x86-64 the same code built for AVX2, which is used from the
// start when the processor has it. Both give the same results.
enum class Kernels { kPortable, kAvx2 };
Kernels activeKernels();
// Makes `k` the kernels from now on; false, with nothing changed, when this
// build or processor lacks them. For tests and benchmarks: call it while no
// other thread runs ML-KEM.
bool useKernels(Kernels k);

void polyAdd(Poly& f, const Poly& g);  // f += g
void polySub(Poly& f, const Poly& g);  // f -= g

// Algorithm 5 (ByteEncode_d) for 1 <= d <= 12; coefficients must be < 2^d
// (< q when d is 12). `out` holds encodedSize(d) bytes.
void byteEncode(unsigned d, const Poly& f, std::span<uint8_t> out);

// Algorithm 6 (ByteDecode_d) for 1 <= d <= 12; with d = 12 the values are
// reduced modulo q as the standard says. `in` holds encodedSize(d) bytes.
void byteDecode(unsigned d, std::span<const uint8_t> in, Poly& f);

// ByteDecode_12 for public keys: false when any encoded value is >= q, which
// is exactly when re-encoding would not give back the input (the modulus
// check of ML-KEM.Encaps).
bool byteDecode12Checked(std::span<const uint8_t> in, Poly& f);

void compressPoly(unsigned d, Poly& f);
void decompressPoly(unsigned d, Poly& f);

// Algorithm 7 (SampleNTT): a uniform polynomial in the NTT domain from the
// 34-byte seed rho || j || i, read from SHAKE128 on `hasher`.
void sampleNtt(sha3::Hasher& hasher, std::span<const uint8_t, 34> seed, Poly& a);

// sampleNtt for four seeds at once: with the AVX2 kernels chosen their four
// SHAKE128 streams run side by side, otherwise one after the other.
void sampleNtt4(sha3::Hasher& hasher, const std::array<std::array<uint8_t, 34>, 4>& seeds,
                const std::array<Poly*, 4>& out);

// Algorithm 8 (SamplePolyCBD_eta) for eta = 2, from 128 bytes of PRF output.
void samplePolyCbd2(std::span<const uint8_t, 128> in, Poly& f);

}  // namespace kandro::e2ee::mlkem
