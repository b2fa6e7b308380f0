// Shows a looping clip in time: the renderer and the clock of a `ClipLoop`
// made of a libavcodec decoder and a timeline that runs from zero while the
// clip plays. Each `tick` decodes every sample whose time has come, in
// order, and shows the last picture among them, turned upright.
//
// Thread safety: not thread-safe; `ClipPlayer` runs one on its worker thread.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include <QImage>

#include "app/media/view/clip_loop.h"

namespace kandro::media {

class ClipPresenter : public ClipRenderer, public ClipClock {
 public:
  using Show = std::function<void(const QImage&)>;

  ClipPresenter(Show show, std::function<bool()> lowPowerOn);
  ~ClipPresenter() override;

  // Starts the clip at host time `hostUs`; false when its codec cannot be
  // opened (nothing is shown then).
  bool start(std::shared_ptr<const ClipFrames> frames, bool always, std::int64_t hostUs);
  // Shows what is due at host time `hostUs` and tops up the queue.
  void tick(std::int64_t hostUs);
  ClipLoop& loop() { return loop_; }
  // The clip's time at the last tick.
  std::int64_t timelineUs() const { return timelineAt(lastHostUs_); }

  // ClipRenderer
  void flush() override;
  void enqueue(const ClipSample& sample, std::int64_t ptsUs, std::int64_t dtsUs) override;
  void showStill(const ClipSample& sample) override;
  bool readyForMore() const override;
  bool failed() const override { return failed_; }
  // ClipClock
  void setTime(std::int64_t us) override;
  void setRate(double rate) override;

 private:
  struct Queued {
    const ClipSample* sample;
    std::int64_t ptsUs;
  };
  struct Decoder;
  std::int64_t timelineAt(std::int64_t hostUs) const;
  // Decodes `sample`; the picture it completes, or a null one.
  QImage decode(const ClipSample& sample);

  Show show_;
  ClipLoop loop_;
  std::unique_ptr<Decoder> decoder_;
  std::shared_ptr<const ClipFrames> frames_;
  std::deque<Queued> queue_;
  std::int64_t baseUs_ = 0;
  std::int64_t anchorHostUs_ = 0;
  std::int64_t lastHostUs_ = 0;
  double rate_ = 0;
  bool failed_ = false;
};

}  // namespace kandro::media
