// The ML-KEM arithmetic kernels built for AVX2 (this file alone is compiled
// with -mavx2). The code is the portable one: the compiler vectorises its
// branch-free loops, so the timing stays independent of the coefficients.
// Only reached after the processor reported AVX2 (mlkem_ntt.cpp).

#include <cstddef>
#include <cstdint>

#include "pkg/e2ee/primitives/mlkem_kernels.h"

namespace kandro::e2ee::mlkem {

#define KANDRO_MLKEM_KERNELS_NS avx2
#include "pkg/e2ee/primitives/mlkem_kernels.inc"
#undef KANDRO_MLKEM_KERNELS_NS

const KernelTable kAvx2Kernels = {&avx2::ntt, &avx2::invNtt, &avx2::multiplyNttsSum};

}  // namespace kandro::e2ee::mlkem
