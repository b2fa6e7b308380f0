// SHAKE128 and SHAKE256 (FIPS 202) over four inputs at once, one 64-bit lane
// of a 256-bit AVX2 register per input: the four Keccak permutations cost
// about as much as one done alone. For ML-KEM's matrix expansion (sixteen
// inputs: the public seed with two index bytes) and its noise sampling (the
// secret seed with one counter byte), whose inputs come in equal lengths.
//
// Built only on x86-64, with AVX2 enabled for its file alone; call it only
// after the processor reported AVX2 (mlkem::activeKernels()). The
// permutation has no branch or table lookup that depends on the data.
// The state and the padded inputs are wiped before returning, as the
// inputs may be secret.
// Thread safety: stateless.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pkg/e2ee/primitives/sha3.h"

namespace kandro::e2ee::sha3 {

// out[k] gets the first `outLength` bytes of SHAKE128(in[k]) (SHAKE256(in[k])),
// for k = 0..3. Every input is `length` bytes long, less than the function's
// rate (kShake128Rate, kShake256Rate).
void shake128x4(const uint8_t* const in[4], size_t length, uint8_t* const out[4], size_t outLength);
void shake256x4(const uint8_t* const in[4], size_t length, uint8_t* const out[4], size_t outLength);

}  // namespace kandro::e2ee::sha3
