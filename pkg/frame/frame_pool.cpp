#include <mutex>
#include <vector>

#include "pkg/frame/frame.h"

namespace kandro::frame {
namespace {

// Idle records kept at most; more are freed. Records are small, so this only
// bounds memory after a burst.
constexpr size_t kMaxIdleFrames = 1024;

class FramePool {
 public:
  // Reserved up front so that giving a record back never allocates.
  FramePool() { idle_.reserve(kMaxIdleFrames); }

  Frame* take() {
    {
      std::lock_guard lock(mu_);
      if (!idle_.empty()) {
        Frame* f = idle_.back();
        idle_.pop_back();
        return f;
      }
    }
    return new Frame();
  }

  void give(Frame* f) noexcept {
    f->clear();
    std::unique_lock lock(mu_);
    if (idle_.size() < kMaxIdleFrames) {
      idle_.push_back(f);
      return;
    }
    lock.unlock();
    delete f;
  }

 private:
  std::mutex mu_;
  std::vector<Frame*> idle_;
};

// Never destroyed: records may be returned from other static destructors at
// process exit.
FramePool& framePool() {
  static FramePool* p = new FramePool();
  return *p;
}

}  // namespace

void FrameRecycler::operator()(Frame* f) const noexcept {
  if (f != nullptr) framePool().give(f);
}

FramePtr GetFrame() { return FramePtr(framePool().take()); }

void PutFrame(FramePtr f) { f.reset(); }

}  // namespace kandro::frame
