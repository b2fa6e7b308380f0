#include "app/calls/freed_memory.h"

#include <gtest/gtest.h>

#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace kandro::calls {
namespace {

// The sanitizers bring allocators of their own, which keep no arenas.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)

void* volatile kept = nullptr;

// What lies free at the end of this thread's arena (the main one).
size_t freeAtArenaEnd() { return mallinfo2().keepcost; }

// A codec's context of megabytes freed at the end of a call no longer lets
// the arenas keep megabytes free at their ends: what the next call's buffers
// of that size used goes back to the system as they are freed.
TEST(FreedMemoryTest, AnArenaKeepsNoMegabytesFreeAfterACodecIsFreed) {
  keepFreedMemoryBounded();
  keepFreedMemoryBounded();  // a second call's media start changes nothing
  kept = std::malloc(3 * 1024 * 1024);
  std::free(kept);
  kept = std::malloc(2 * 1024 * 1024);
  std::free(kept);
  kept = nullptr;
  EXPECT_LT(freeAtArenaEnd(), 1024u * 1024u);
}

#endif

}  // namespace
}  // namespace kandro::calls
