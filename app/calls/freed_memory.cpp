#include "app/calls/freed_memory.h"

#include <mutex>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kandro::calls {

namespace {

#if defined(__GLIBC__)
// Buffers below this come from the arenas: video frames (1.4 MB at 720p) and
// a codec's contexts (up to 3 MB) take no mapping of their own each time.
constexpr int kMapFromBytes = 4 * 1024 * 1024;
// An arena keeps at most this much free at its end.
constexpr int kKeepAtArenaEndBytes = 512 * 1024;
#endif

}  // namespace

void keepFreedMemoryBounded() {
#if defined(__GLIBC__)
  static std::once_flag once;
  std::call_once(once, [] {
    (void)mallopt(M_MMAP_THRESHOLD, kMapFromBytes);
    (void)mallopt(M_TRIM_THRESHOLD, kKeepAtArenaEndBytes);
  });
#endif
}

void releaseFreedMemory() {
#if defined(__GLIBC__)
  // Every arena's free pages, not only the top of the main heap.
  (void)malloc_trim(0);
#endif
}

}  // namespace kandro::calls
