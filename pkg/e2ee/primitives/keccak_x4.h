// SHAKE128 (FIPS 202) over four inputs at once, one 64-bit lane of a 256-bit
// AVX2 register per input: the four Keccak permutations cost about as much
// as one done alone. For the matrix expansion of ML-KEM, whose sixteen
// inputs are the public seed with two index bytes, of the same length.
//
// Built only on x86-64, with AVX2 enabled for its file alone; call it only
// after the processor reported AVX2 (mlkem::activeKernels()). The
// permutation has no branch or table lookup that depends on the data.
// Thread safety: stateless.
#pragma once

#include <cstddef>
#include <cstdint>

#include "pkg/e2ee/primitives/sha3.h"

namespace kandro::e2ee::sha3 {

// out[k] gets the first `blocks` * kShake128Rate bytes of SHAKE128(in[k]),
// for k = 0..3. Every input is `length` < kShake128Rate bytes long.
void shake128x4(const uint8_t* const in[4], size_t length, uint8_t* const out[4], size_t blocks);

}  // namespace kandro::e2ee::sha3
