// Where a camera's pictures go: set by the capture engine, called on the
// camera's own thread. Once `set` returns, the sink it replaced is not
// running and is never called again, so the engine may go away right after
// it takes its sink off.
//
// Thread safety: all members from any thread; a sink must not set the slot
// it is called from.
#pragma once

#include <mutex>
#include <optional>
#include <utility>

#include "app/media/video/video_source.h"

namespace kandro::media {

class FrameSinkSlot {
 public:
  // Waits for a call of the sink in progress to return.
  void set(VideoSource::FrameSink sink) {
    std::lock_guard lk(mu_);
    sink_ = std::move(sink);
  }

  bool empty() const {
    std::lock_guard lk(mu_);
    return sink_ == nullptr;
  }

  // Hands the sink the picture that `make` makes, made only when there is a
  // sink; false when there is none or `make` made nothing.
  template <class Make>
  bool deliver(Make&& make) {
    std::lock_guard lk(mu_);
    if (!sink_) return false;
    std::optional<CapturedFrame> frame = make();
    if (!frame) return false;
    sink_(std::move(*frame));
    return true;
  }

 private:
  mutable std::mutex mu_;  // held while the sink runs
  VideoSource::FrameSink sink_;
};

}  // namespace kandro::media
