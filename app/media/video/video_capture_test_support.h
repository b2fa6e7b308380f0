// Scripted stand-ins for the capture engine's outside world: a camera
// source that delivers frames when the test says, the SDK's rung table, and
// a client port whose target and send results the test sets.
#pragma once

#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/media/video/video_call_port.h"
#include "app/media/video/video_source.h"

namespace kandro::media::testing {

class ScriptedSource final : public VideoSource {
 public:
  bool attach(const CameraDevice& device) override {
    std::lock_guard lk(mu);
    if (refuseAttach) return false;
    attached = device.uniqueID;
    ++attaches;
    return true;
  }
  void detach() override {
    std::lock_guard lk(mu);
    attached.reset();
  }
  std::optional<std::string> setActiveFormat(const CameraFormat& f, int32_t fps) override {
    std::lock_guard lk(mu);
    if (lockFailure) return lockFailure;
    activeFormats.push_back({f.width, f.height, fps});
    return std::nullopt;
  }
  void setFrameSink(FrameSink s) override {
    std::lock_guard lk(mu);
    sink = std::move(s);
  }
  bool hasFrameSink() const override {
    std::lock_guard lk(mu);
    return sink != nullptr;
  }
  void startRunning() override {
    std::lock_guard lk(mu);
    running = true;
  }
  void stopRunning() override {
    std::lock_guard lk(mu);
    running = false;
  }
  bool isRunning() const override {
    std::lock_guard lk(mu);
    return running;
  }

  // Hands one frame to the engine as the camera would (on the test thread).
  void deliver(CapturedFrame frame) {
    FrameSink s;
    {
      std::lock_guard lk(mu);
      s = sink;
    }
    if (s) s(std::move(frame));
  }

  struct Active {
    int32_t width, height, fps;
    friend bool operator==(const Active&, const Active&) = default;
  };

  mutable std::mutex mu;
  FrameSink sink;
  std::optional<std::string> attached;
  int attaches = 0;
  bool running = false;
  bool refuseAttach = false;
  std::optional<std::string> lockFailure;
  std::vector<Active> activeFormats;
};

// The SDK's five rungs, ceilings and floor.
class RungTable final : public VideoQualityTable {
 public:
  int64_t stepSize(int32_t rung) const override {
    static constexpr int64_t kSizes[5][2] = {
        {1280, 720}, {960, 540}, {640, 480}, {480, 360}, {352, 288}};
    if (rung < 0 || rung > 4) return 0;
    return (kSizes[rung][0] << 32) | kSizes[rung][1];
  }
  int32_t ceiling(int32_t w, int32_t h) const override {
    static constexpr int64_t kAreas[5] = {1280 * 720, 960 * 540, 640 * 480, 480 * 360, 352 * 288};
    static constexpr int32_t kCeilings[5] = {2000000, 700000, 450000, 250000, 120000};
    for (int i = 0; i < 5; ++i) {
      if (kAreas[i] <= static_cast<int64_t>(w) * h) return kCeilings[i];
    }
    return 120000;
  }
  int32_t floor() const override { return 60000; }
};

class ScriptedPort final : public VideoCallPort {
 public:
  struct Sent {
    uint32_t streamID;
    uint32_t ptsMs;
    bool keyframe;
    size_t bytes;
  };
  struct Range {
    int32_t floor, start, ceiling;
    friend bool operator==(const Range&, const Range&) = default;
  };

  int32_t sendVideoFrame(uint32_t streamID, uint32_t ptsMs, bool keyframe,
                         std::span<const uint8_t> bytes) override {
    std::lock_guard lk(mu);
    sent.push_back({streamID, ptsMs, keyframe, bytes.size()});
    if (codes.empty()) return 0;
    const int32_t c = codes.front();
    codes.pop_front();
    return c;
  }
  VideoTarget videoTarget() override {
    std::lock_guard lk(mu);
    ++targetReads;
    return target;
  }
  void setVideoBitrateRange(int32_t f, int32_t s, int32_t c) override {
    std::lock_guard lk(mu);
    ranges.push_back({f, s, c});
  }

  void setTarget(VideoTarget t) {
    std::lock_guard lk(mu);
    target = t;
  }
  std::vector<Sent> takeSent() {
    std::lock_guard lk(mu);
    return std::exchange(sent, {});
  }

  std::mutex mu;
  VideoTarget target;
  std::deque<int32_t> codes;
  std::vector<Sent> sent;
  std::vector<Range> ranges;
  int targetReads = 0;
};

}  // namespace kandro::media::testing
