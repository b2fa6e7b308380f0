// libFuzzer target over the Annex-B splitter that cuts the peer's access
// units. Every unit must lie inside the input, be non-empty and hold no
// 00 00 01 of its own.
//
// Build: configure with CMAKE_CXX_COMPILER=clang++-14 -DKANDRO_FUZZ=ON and run
// build/app/media/video/annexb_split_fuzz -max_total_time=60 app/media/video/fuzz/corpus
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "app/media/video/annexb.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  const auto units = kandro::media::splitAnnexB(bytes);
  const uint8_t* last = data;
  for (const auto& u : units) {
    if (u.empty() || u.data() < last || u.data() + u.size() > data + size) std::abort();
    for (size_t i = 0; i + 2 < u.size(); ++i) {
      if (u[i] == 0 && u[i + 1] == 0 && u[i + 2] == 1) std::abort();
    }
    last = u.data() + u.size();
  }
  return 0;
}
