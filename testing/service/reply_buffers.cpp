#include "testing/service/reply_buffers.h"

#include <mutex>
#include <utility>

namespace kandro::testing::reply_buffers {
namespace {

struct Pool {
  Pool() { idle.reserve(kMaxIdle); }
  std::mutex mu;
  std::vector<std::vector<uint8_t>> idle;
};

// Never destroyed: a connection may give a buffer back from a static
// destructor at exit.
Pool& pool() {
  static Pool* p = new Pool();
  return *p;
}

}  // namespace

std::vector<uint8_t> take(size_t size) {
  std::vector<uint8_t> out;
  std::vector<std::vector<uint8_t>> tooSmall;
  {
    Pool& p = pool();
    std::lock_guard lk(p.mu);
    // One too small for this size is too small for the chunks after it
    // (their frames only grow with the index): it goes.
    while (!p.idle.empty() && p.idle.back().capacity() < size) {
      tooSmall.push_back(std::move(p.idle.back()));
      p.idle.pop_back();
    }
    if (!p.idle.empty()) {
      out = std::move(p.idle.back());
      p.idle.pop_back();
    }
  }
  // Room for a few more header bytes, so that the frames of later chunks,
  // whose index has one more digit, still fit.
  if (out.capacity() < size) out.reserve(size + kSlack);
  // Only growth past the length the buffer had is zeroed: a buffer taken for
  // a chunk no longer than its last one writes nothing here.
  out.resize(size);
  return out;
}

void give(std::vector<uint8_t>&& buffer) noexcept {
  std::vector<uint8_t> dropped;
  if (buffer.capacity() < kMinKeptCapacity) {
    dropped = std::move(buffer);
    return;
  }
  Pool& p = pool();
  std::lock_guard lk(p.mu);
  if (p.idle.size() < kMaxIdle) {
    p.idle.push_back(std::move(buffer));
  } else {
    dropped = std::move(buffer);
  }
}

size_t idle() {
  Pool& p = pool();
  std::lock_guard lk(p.mu);
  return p.idle.size();
}

}  // namespace kandro::testing::reply_buffers
