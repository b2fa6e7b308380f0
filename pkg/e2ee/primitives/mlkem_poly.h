// Polynomials of ML-KEM and the steps that act on them (FIPS 203 sections 4
// and 4.3): the NTT, multiplication in the NTT domain, byte encoding,
// compression and the two samplers.
//
// Coefficients are always kept reduced into [0, q). Everything here except
// sampleNtt and byteDecode12Checked runs in time independent of the
// coefficient values; those two only ever see public data.
// Thread safety: stateless functions on caller-owned values.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "pkg/e2ee/primitives/mlkem_field.h"

namespace kandro::e2ee::mlkem {

using Poly = std::array<uint16_t, kN>;

// The number of bytes ByteEncode_d writes for one polynomial.
constexpr size_t encodedSize(unsigned d) { return 32 * d; }

// Algorithm 9 (NTT) and Algorithm 10 (NTT^-1), in place.
void ntt(Poly& f);
void invNtt(Poly& f);

// Algorithm 11: the product of two polynomials in the NTT domain, added to acc.
void multiplyNttsAcc(Poly& acc, const Poly& f, const Poly& g);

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
// 34-byte seed rho || j || i, read from SHAKE128.
void sampleNtt(std::span<const uint8_t, 34> seed, Poly& a);

// Algorithm 8 (SamplePolyCBD_eta) for eta = 2, from 128 bytes of PRF output.
void samplePolyCbd2(std::span<const uint8_t, 128> in, Poly& f);

}  // namespace kandro::e2ee::mlkem
