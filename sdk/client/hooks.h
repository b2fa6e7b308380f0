// The client's event hooks: one optional function per event, set by the app
// (through the C interface) and called by the dispatch. Each slot is guarded
// by a lock so that setting a hook while frames arrive is safe; callers take a
// copy and call it outside the lock.
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "internal/errors/error.h"
#include "pkg/frame/frame.h"
#include "pkg/frame/frame_types.h"

namespace kandro::client {

template <typename Sig>
class HookSlot {
 public:
  void set(std::function<Sig> fn) {
    std::lock_guard lk(mu_);
    fn_ = std::move(fn);
  }
  // A copy of the hook (empty when none is set).
  std::function<Sig> get() const {
    std::lock_guard lk(mu_);
    return fn_;
  }

 private:
  mutable std::mutex mu_;
  std::function<Sig> fn_;
};

struct Hooks {
  // Received audio and video frames, from the received-media loop.
  HookSlot<void(frame::FramePtr)> onMediaFrame;
  HookSlot<void()> onConnect;
  HookSlot<void(const Error&)> onDisconnect;
  HookSlot<void(const std::string&)> onMessageSent;
  HookSlot<void(frame::FrameType, const std::string&)> onOperationError;
};

}  // namespace kandro::client
