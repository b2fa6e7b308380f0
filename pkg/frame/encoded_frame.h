// Encode buffers: `EncodedFrame` owns the bytes of one encoded frame and gives
// its buffer back to the process-wide buffer pool when it is destroyed.
//
// The pool keeps buffers of 8,192 bytes (64 are made ready when the program
// starts); a buffer made larger for a big frame goes back like any other. The
// pool keeps a bounded number of idle buffers and frees the rest. Each thread
// keeps a few idle buffers of its own in front of the shared pool, so that
// encoding and releasing on one thread takes no lock.
//
// Thread safety: an `EncodedFrame` is owned by one thread at a time (move-only);
// the pool itself may be used from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>

namespace kandro::frame {

// Capacity of a new pool buffer, and how many are made ready at start.
inline constexpr size_t kPooledBufferSize = 8192;
inline constexpr size_t kWarmBuffers = 64;

namespace detail {

struct Buffer {
  std::unique_ptr<uint8_t[]> data;
  size_t capacity = 0;
};

// Idle buffers each thread keeps in front of the shared pool.
inline constexpr size_t kLocalBuffers = 32;

// The calling thread's own idle buffers, plain data so that reaching them
// needs no per-thread set-up. `open` is set by the first call that misses
// them, which also arranges for them to go back to the shared pool when the
// thread ends (`closed` from then on: everything goes to the shared pool).
struct LocalBuffers {
  uint8_t* data[kLocalBuffers];
  size_t capacity[kLocalBuffers];
  size_t count;
  bool open;
  bool closed;
};
extern constinit thread_local LocalBuffers localBuffers;

// The slow paths: the shared pool, and the thread's first use.
Buffer takeBufferShared();
void giveBufferShared(Buffer b) noexcept;

// A buffer from the pool (a new one of kPooledBufferSize when none is idle).
inline Buffer takeBuffer() {
  LocalBuffers& local = localBuffers;
  if (local.count == 0) return takeBufferShared();
  --local.count;
  return Buffer{std::unique_ptr<uint8_t[]>(local.data[local.count]), local.capacity[local.count]};
}

// Gives a buffer back; the pool may free it instead of keeping it.
inline void giveBuffer(Buffer b) noexcept {
  LocalBuffers& local = localBuffers;
  if (!b.data || !local.open || local.count == kLocalBuffers) return giveBufferShared(std::move(b));
  local.data[local.count] = b.data.release();
  local.capacity[local.count] = b.capacity;
  ++local.count;
}

}  // namespace detail

class EncodedFrame {
 public:
  // No bytes and no buffer.
  EncodedFrame() = default;
  EncodedFrame(detail::Buffer buf, size_t size, bool fromPool)
      : buf_(std::move(buf)), size_(size), fromPool_(fromPool) {}
  EncodedFrame(EncodedFrame&& other) noexcept
      : buf_(std::move(other.buf_)),
        size_(std::exchange(other.size_, 0)),
        fromPool_(std::exchange(other.fromPool_, false)) {
    other.buf_.capacity = 0;
  }
  EncodedFrame& operator=(EncodedFrame&& other) noexcept {
    if (this != &other) {
      release();
      buf_ = std::move(other.buf_);
      size_ = std::exchange(other.size_, 0);
      fromPool_ = std::exchange(other.fromPool_, false);
      other.buf_.capacity = 0;
    }
    return *this;
  }
  EncodedFrame(const EncodedFrame&) = delete;
  EncodedFrame& operator=(const EncodedFrame&) = delete;
  ~EncodedFrame() { release(); }

  std::span<const uint8_t> bytes() const { return {buf_.data.get(), size_}; }
  const uint8_t* data() const { return buf_.data.get(); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // The capacity of the buffer that holds the bytes.
  size_t capacity() const { return buf_.capacity; }
  // True when the bytes were written into a pool buffer; false when the frame
  // was too big and a buffer of exactly its size was made for it.
  bool fromPool() const { return fromPool_; }

  // Gives the buffer back to the pool now; the value is empty afterwards.
  void release() noexcept {
    if (buf_.data) detail::giveBuffer(std::move(buf_));
    buf_.capacity = 0;
    size_ = 0;
    fromPool_ = false;
  }

 private:
  detail::Buffer buf_;
  size_t size_ = 0;
  bool fromPool_ = false;
};

// Gives an encode buffer back to the pool (the explicit form of letting the
// value go out of scope); an empty value does nothing.
void PutBuffer(EncodedFrame&& encoded);

// Test hooks: the number of idle buffers in the shared pool and the calling
// thread's own, and a reset to the state at start (64 idle buffers of 8,192
// bytes, none kept by the calling thread).
size_t idleBuffersForTest();
void resetBufferPoolForTest();

}  // namespace kandro::frame
