// The table of ML-KEM arithmetic kernels that mlkem_ntt.cpp dispatches to:
// one built for the baseline instruction set and, on x86-64, one built from
// the same source for AVX2 (mlkem_kernels.inc).
// Thread safety: the tables are constant.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kandro::e2ee::mlkem {

struct KernelTable {
  void (*ntt)(int16_t* r);
  void (*invNtt)(int16_t* r);
  void (*multiplyNttsSum)(int16_t* out, const int16_t* const* f, const int16_t* const* g,
                          size_t count);
};

extern const KernelTable kPortableKernels;
#if defined(KANDRO_MLKEM_AVX2)
extern const KernelTable kAvx2Kernels;
#endif

}  // namespace kandro::e2ee::mlkem
