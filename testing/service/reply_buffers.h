// Buffers for the service's large replies (download chunk frames), kept for
// reuse: a connection gives a frame's buffer back once the frame has been
// written, and the next chunk is read into it instead of into a fresh
// allocation, which the system has to map and zero again at every chunk.
// Small buffers are not kept, and at most a bounded number wait idle.
//
// Thread safety: every function may be called from any thread; one mutex
// guards the idle buffers. The pool is the process's, shared by every
// service in it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kandro::testing::reply_buffers {

// Buffers below this capacity are not worth keeping.
inline constexpr size_t kMinKeptCapacity = size_t{64} << 10;
// Idle buffers kept at most; more are freed.
inline constexpr size_t kMaxIdle = 32;
// Bytes a fresh buffer has beyond the size it was taken for.
inline constexpr size_t kSlack = 256;

// A buffer of `size` bytes. A reused one holds what it held before, a fresh
// one zeroes: the caller writes every byte it sends.
std::vector<uint8_t> take(size_t size);

// Keeps `buffer` for a later take() when its capacity is at least
// kMinKeptCapacity and fewer than kMaxIdle wait; frees it otherwise.
void give(std::vector<uint8_t>&& buffer) noexcept;

// Buffers waiting for a take().
size_t idle();

}  // namespace kandro::testing::reply_buffers
