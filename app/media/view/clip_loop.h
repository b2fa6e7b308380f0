// The feeding of one looping clip to its renderer: the clip's samples again
// and again, pass k given k times the clip's length on top of its own
// times, so that each pass follows the last without a gap and the renderer
// is never flushed at the seam.
//
// States: loading (no frames), playing, still (the first frame only, while
// low-power mode is on and the view does not ask to play always), paused
// (the application hidden; the frame on screen stays) and stopped (final).
// Playing always starts at the first frame with the clock at zero.
//
// The renderer and the clock are handed in (the decoder and the picture
// sink in the app, recorders in tests), as is the low-power test.
//
// Thread safety: not thread-safe; one owner runs every call on one queue.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "app/media/view/clip_frame_cache.h"

namespace kandro::media {

// Where samples go. `enqueue` gets the sample and its presentation time with
// the pass's offset added.
class ClipRenderer {
 public:
  virtual ~ClipRenderer() = default;
  virtual void flush() = 0;
  virtual void enqueue(const ClipSample& sample, std::int64_t ptsUs, std::int64_t dtsUs) = 0;
  // The first frame, shown at once and held.
  virtual void showStill(const ClipSample& sample) = 0;
  // The renderer takes more samples now.
  virtual bool readyForMore() const = 0;
  virtual bool failed() const = 0;
};

// The time base the renderer presents against.
class ClipClock {
 public:
  virtual ~ClipClock() = default;
  virtual void setTime(std::int64_t us) = 0;
  virtual void setRate(double rate) = 0;
};

class ClipLoop {
 public:
  enum class State { loading, playing, still, paused, stopped };

  // `clock` may be null (no clock: times and rates are not set).
  ClipLoop(ClipRenderer& renderer, ClipClock* clock, std::function<bool()> lowPowerOn);

  void setAlways(bool always) { always_ = always; }
  // The loaded clip; ignored once stopped or for no clip.
  void install(std::shared_ptr<const ClipFrames> frames);
  // False pauses (application hidden), true plays again from the start.
  void setActive(bool active);
  // The low-power state may have changed: still or playing from the start.
  void powerChanged();
  void stop();
  // Called whenever the renderer wants data.
  void feed();

  State state() const;
  // How many passes have been started (1 during the first).
  std::int64_t pass() const { return pass_; }

 private:
  void startFeeding();
  void restartFeeding(bool feedNow = true);
  void pauseFeeding();

  ClipRenderer& renderer_;
  ClipClock* clock_;
  std::function<bool()> lowPowerOn_;
  std::shared_ptr<const ClipFrames> frames_;
  std::size_t next_ = 0;
  std::int64_t offsetUs_ = 0;
  std::int64_t pass_ = 0;
  bool stopped_ = false;
  bool feeding_ = false;
  bool still_ = false;
  bool always_ = false;
};

}  // namespace kandro::media
