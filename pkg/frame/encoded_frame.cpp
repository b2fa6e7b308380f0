#include "pkg/frame/encoded_frame.h"

#include <mutex>
#include <utility>
#include <vector>

namespace kandro::frame {
namespace {

// Idle buffers kept at most. Buffers that grew for big frames are kept too,
// so this also bounds the memory the pool can hold on to.
constexpr size_t kMaxIdleBuffers = 256;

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

  detail::Buffer take() {
    {
      std::lock_guard lock(mu_);
      if (!idle_.empty()) {
        detail::Buffer b = std::move(idle_.back());
        idle_.pop_back();
        return b;
      }
    }
    return newBuffer(kPooledBufferSize);
  }

  void give(detail::Buffer b) noexcept {
    if (!b.data) return;
    std::unique_lock lock(mu_);
    if (idle_.size() < kMaxIdleBuffers) idle_.push_back(std::move(b));
    // Otherwise `b` is freed when it goes out of scope, after the lock.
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

}  // namespace

namespace detail {
Buffer takeBuffer() { return pool().take(); }
void giveBuffer(Buffer b) noexcept { pool().give(std::move(b)); }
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

size_t idleBuffersForTest() { return pool().idle(); }
void resetBufferPoolForTest() { pool().reset(); }

}  // namespace kandro::frame
