#include "app/calls/freed_memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kandro::calls {

void releaseFreedMemory() {
#if defined(__GLIBC__)
  // Every arena's free pages, not only the top of the main heap.
  (void)malloc_trim(0);
#endif
}

}  // namespace kandro::calls
