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
// How many buffers move at once between a thread's own idle buffers and the
// shared pool when the thread's run empty or full: a thread that encodes and
// releases its own frames never touches the shared pool's lock, and one that
// only encodes (or only releases) takes that lock once per batch.
constexpr size_t kLocalBatch = detail::kLocalBuffers / 2;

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
    std::array<detail::Buffer, detail::kLocalBuffers> spill;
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

// Hands the thread's own buffers to the shared pool when the thread ends;
// made by the thread's first call that misses them.
class ThreadEnd {
 public:
  ~ThreadEnd() {
    detail::LocalBuffers& local = detail::localBuffers;
    local.open = false;
    local.closed = true;
    giveAllLocal(local);
  }

  static void giveAllLocal(detail::LocalBuffers& local) noexcept {
    std::array<detail::Buffer, detail::kLocalBuffers> all;
    for (size_t i = 0; i < local.count; ++i) {
      all[i] = detail::Buffer{std::unique_ptr<uint8_t[]>(local.data[i]), local.capacity[i]};
    }
    pool().giveSome(all.data(), local.count);
    local.count = 0;
  }
};

// Makes the thread's own buffers usable; false once the thread is ending.
bool openLocal(detail::LocalBuffers& local) {
  if (local.closed) return false;
  if (!local.open) {
    thread_local ThreadEnd end;
    (void)end;
    local.open = true;
  }
  return true;
}

}  // namespace

namespace detail {

constinit thread_local LocalBuffers localBuffers{};

Buffer takeBufferShared() {
  LocalBuffers& local = localBuffers;
  if (openLocal(local)) {
    // Empty: a batch from the shared pool refills the thread's own buffers.
    std::array<Buffer, kLocalBatch> batch;
    const size_t n = pool().takeSome(batch.data(), kLocalBatch);
    if (n > 0) {
      for (size_t i = 0; i + 1 < n; ++i) {
        local.data[local.count] = batch[i].data.release();
        local.capacity[local.count] = batch[i].capacity;
        ++local.count;
      }
      return std::move(batch[n - 1]);
    }
  } else {
    Buffer b;
    if (pool().takeSome(&b, 1) == 1) return b;
  }
  return newBuffer(kPooledBufferSize);
}

void giveBufferShared(Buffer b) noexcept {
  if (!b.data) return;
  LocalBuffers& local = localBuffers;
  if (!openLocal(local)) return pool().giveSome(&b, 1);
  if (local.count == kLocalBuffers) {
    // Full: the older half goes to the shared pool, the newest stay here.
    std::array<Buffer, kLocalBatch> older;
    for (size_t i = 0; i < kLocalBatch; ++i) {
      older[i] = Buffer{std::unique_ptr<uint8_t[]>(local.data[i]), local.capacity[i]};
    }
    for (size_t i = kLocalBatch; i < kLocalBuffers; ++i) {
      local.data[i - kLocalBatch] = local.data[i];
      local.capacity[i - kLocalBatch] = local.capacity[i];
    }
    local.count -= kLocalBatch;
    pool().giveSome(older.data(), kLocalBatch);
  }
  local.data[local.count] = b.data.release();
  local.capacity[local.count] = b.capacity;
  ++local.count;
}

}  // namespace detail

void PutBuffer(EncodedFrame&& encoded) { encoded.release(); }

size_t idleBuffersForTest() { return pool().idle() + detail::localBuffers.count; }
void resetBufferPoolForTest() {
  detail::LocalBuffers& local = detail::localBuffers;
  for (size_t i = 0; i < local.count; ++i) delete[] local.data[i];
  local.count = 0;
  pool().reset();
}

}  // namespace kandro::frame
