#include "pkg/frame/encoded_frame.h"

#include <array>
#include <mutex>
#include <utility>
#include <vector>

namespace kandro::frame {
namespace {

// Idle buffers kept at most in the shared pool. Buffers that grew for big
// frames are kept too, so this also bounds the memory the pool can hold on to.
constexpr size_t kMaxIdleBuffers = 256;
// Idle buffers each thread keeps for itself, and how many move between it and
// the shared pool at once when it runs empty or full: a thread that encodes
// and releases its own frames never touches the shared pool's lock, and one
// that only encodes (or only releases) takes that lock once per batch.
constexpr size_t kLocalBuffers = 32;
constexpr size_t kLocalBatch = kLocalBuffers / 2;

detail::Buffer newBuffer(size_t capacity) {
  // Default-initialised: every byte is written by the encoder before use.
  return detail::Buffer{std::unique_ptr<uint8_t[]>(new uint8_t[capacity]), capacity};
}

class BufferPool {
 public:
  BufferPool() {
    idle_.reserve(kMaxIdleBuffers);
    warm();
  }

  // Moves up to `n` idle buffers to the end of `out`, which has room for
  // them; answers how many moved.
  size_t takeSome(detail::Buffer* out, size_t n) {
    std::lock_guard lock(mu_);
    size_t moved = 0;
    while (moved < n && !idle_.empty()) {
      out[moved++] = std::move(idle_.back());
      idle_.pop_back();
    }
    return moved;
  }

  // Keeps the `n` buffers at `in` while there is room and frees the rest
  // (after the lock).
  void giveSome(detail::Buffer* in, size_t n) noexcept {
    std::array<detail::Buffer, kLocalBuffers> spill;
    size_t spilled = 0;
    {
      std::lock_guard lock(mu_);
      for (size_t i = 0; i < n; ++i) {
        if (!in[i].data) continue;
        if (idle_.size() < kMaxIdleBuffers) {
          idle_.push_back(std::move(in[i]));
        } else {
          spill[spilled++] = std::move(in[i]);
        }
      }
    }
  }

  size_t idle() {
    std::lock_guard lock(mu_);
    return idle_.size();
  }

  void reset() {
    std::vector<detail::Buffer> old;
    {
      std::lock_guard lock(mu_);
      old.swap(idle_);
      idle_.reserve(kMaxIdleBuffers);
    }
    warm();
  }

 private:
  void warm() {
    std::vector<detail::Buffer> fresh;
    for (size_t i = 0; i < kWarmBuffers; ++i) fresh.push_back(newBuffer(kPooledBufferSize));
    std::lock_guard lock(mu_);
    for (auto& b : fresh) idle_.push_back(std::move(b));
  }

  std::mutex mu_;
  std::vector<detail::Buffer> idle_;
};

// Never destroyed: encoded frames may be released from other static
// destructors at process exit.
BufferPool& pool() {
  static BufferPool* p = new BufferPool();
  return *p;
}

// Makes the warm buffers ready when the program starts, before any use.
[[maybe_unused]] const bool kWarmedAtStart = (pool(), true);

// Set once the calling thread's cache is gone: frames released later by the
// thread's remaining destructors go straight to the shared pool.
thread_local bool localGone = false;

// The calling thread's own idle buffers, handed back to the shared pool when
// the thread ends.
class LocalBuffers {
 public:
  ~LocalBuffers() {
    clear();
    localGone = true;
  }

  detail::Buffer take() {
    if (count_ == 0) count_ = pool().takeSome(slots_.data(), kLocalBatch);
    if (count_ == 0) return newBuffer(kPooledBufferSize);
    return std::move(slots_[--count_]);
  }

  void give(detail::Buffer b) noexcept {
    if (count_ == kLocalBuffers) {
      // Full: the older half goes to the shared pool, the newest stay here.
      pool().giveSome(slots_.data(), kLocalBatch);
      for (size_t i = kLocalBatch; i < kLocalBuffers; ++i) {
        slots_[i - kLocalBatch] = std::move(slots_[i]);
      }
      count_ -= kLocalBatch;
    }
    slots_[count_++] = std::move(b);
  }

  size_t size() const { return count_; }

  void clear() noexcept {
    pool().giveSome(slots_.data(), count_);
    count_ = 0;
  }

  // Drops the buffers instead of giving them back (for the test reset).
  void discard() noexcept {
    for (size_t i = 0; i < count_; ++i) slots_[i] = detail::Buffer{};
    count_ = 0;
  }

 private:
  std::array<detail::Buffer, kLocalBuffers> slots_;
  size_t count_ = 0;
};

LocalBuffers& local() {
  thread_local LocalBuffers buffers;
  return buffers;
}

}  // namespace

namespace detail {
Buffer takeBuffer() {
  if (localGone) {
    Buffer b;
    if (pool().takeSome(&b, 1) == 1) return b;
    return newBuffer(kPooledBufferSize);
  }
  return local().take();
}
void giveBuffer(Buffer b) noexcept {
  if (!b.data) return;
  if (localGone) return pool().giveSome(&b, 1);
  local().give(std::move(b));
}
}  // namespace detail

EncodedFrame& EncodedFrame::operator=(EncodedFrame&& other) noexcept {
  if (this != &other) {
    release();
    buf_ = std::move(other.buf_);
    size_ = std::exchange(other.size_, 0);
    fromPool_ = std::exchange(other.fromPool_, false);
    other.buf_.capacity = 0;
  }
  return *this;
}

void EncodedFrame::release() noexcept {
  if (buf_.data) detail::giveBuffer(std::move(buf_));
  buf_ = detail::Buffer{};
  size_ = 0;
  fromPool_ = false;
}

void PutBuffer(EncodedFrame&& encoded) { encoded.release(); }

size_t idleBuffersForTest() { return pool().idle() + local().size(); }
void resetBufferPoolForTest() {
  local().discard();
  pool().reset();
}

}  // namespace kandro::frame
