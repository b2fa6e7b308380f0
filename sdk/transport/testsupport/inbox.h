// Test helper: collects the frames a transport delivers to one handler and
// lets a test wait for them.
//
// Thread-safety: every member may be called from any thread. Declare it before
// the transport that fills it, so it outlives the transport's tasks.
#pragma once

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pkg/frame/frame.h"
#include "sdk/transport/transport.h"

namespace kandro::transport::testutil {

class Inbox {
 public:
  void put(frame::FramePtr f) {
    std::lock_guard lk(mu_);
    frames_.emplace_back(f->Type, std::string(f->Payload.text()));
    cv_.notify_all();
  }
  FrameHandler handler() {
    return [this](frame::FramePtr f) { put(std::move(f)); };
  }
  // The payload of the first frame of `type` whose payload contains
  // `needle`, waiting up to 20 s for it.
  std::optional<std::string> waitFor(frame::FrameType type, std::string_view needle = "") {
    std::unique_lock lk(mu_);
    std::optional<std::string> found;
    cv_.wait_for(lk, std::chrono::seconds(20), [&] {
      for (const auto& [t, p] : frames_) {
        if (t == type && p.find(needle) != std::string::npos) {
          found = p;
          return true;
        }
      }
      return false;
    });
    return found;
  }
  // Waits up to 20 s until `n` frames of `type` have come.
  bool waitCount(frame::FrameType type, size_t n) {
    std::unique_lock lk(mu_);
    return cv_.wait_for(lk, std::chrono::seconds(20), [&] { return countLocked(type) >= n; });
  }
  size_t count(frame::FrameType type) {
    std::lock_guard lk(mu_);
    return countLocked(type);
  }
  bool has(frame::FrameType type) { return count(type) > 0; }
  std::vector<std::string> payloads(frame::FrameType type) {
    std::lock_guard lk(mu_);
    std::vector<std::string> out;
    for (const auto& [t, p] : frames_) {
      if (t == type) out.push_back(p);
    }
    return out;
  }

 private:
  size_t countLocked(frame::FrameType type) const {
    return static_cast<size_t>(std::count_if(frames_.begin(), frames_.end(),
                                             [&](const auto& e) { return e.first == type; }));
  }

  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<std::pair<frame::FrameType, std::string>> frames_;
};

}  // namespace kandro::transport::testutil
