// Memory freed by the process but still resident: the allocator keeps freed
// pages for reuse, in an arena per thread that allocated them, so what a
// call's media threads used stays counted against the app after the call.
//
// Thread safety: any thread.
#pragma once

namespace kandro::calls {

// Keeps what the allocator holds on to after a call small, from the first
// call's media on (with the GNU C library's allocator; elsewhere nothing).
// By default, each time a mapped buffer of megabytes is freed (a codec's
// context at the end of a call), the allocator lets every arena keep twice
// that size free at its end, and a call's media threads each have an arena:
// every call left its threads' arenas that full. With fixed limits, buffers
// up to a few video frames' size come from the arenas (no mapping per frame)
// and an arena gives back what lies free at its end beyond a little.
// Idempotent.
void keepFreedMemoryBounded();

// Hands the pages that nothing uses any more back to the system (with the
// GNU C library's allocator; elsewhere nothing).
void releaseFreedMemory();

}  // namespace kandro::calls
