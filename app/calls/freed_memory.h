// Memory freed by the process but still resident: the allocator keeps freed
// pages for reuse, in an arena per thread that allocated them, so what a
// call's media threads used stays counted against the app after the call.
//
// Thread safety: any thread.
#pragma once

namespace kandro::calls {

// Hands the pages that nothing uses any more back to the system (with the
// GNU C library's allocator; elsewhere nothing).
void releaseFreedMemory();

}  // namespace kandro::calls
