#include "app/media/view/clip_loop.h"

namespace kandro::media {

ClipLoop::ClipLoop(ClipRenderer& renderer, ClipClock* clock, std::function<bool()> lowPowerOn)
    : renderer_(renderer), clock_(clock), lowPowerOn_(std::move(lowPowerOn)) {}

ClipLoop::State ClipLoop::state() const {
  if (stopped_) return State::stopped;
  if (!frames_) return State::loading;
  if (feeding_) return State::playing;
  return still_ ? State::still : State::paused;
}

void ClipLoop::install(std::shared_ptr<const ClipFrames> frames) {
  if (stopped_ || !frames || frames->samples.empty()) return;
  frames_ = std::move(frames);
  startFeeding();
}

void ClipLoop::startFeeding() {
  if (!always_ && lowPowerOn_ && lowPowerOn_()) {
    renderer_.flush();
    renderer_.showStill(frames_->samples.front());
    still_ = true;
    return;
  }
  if (feeding_) return;
  restartFeeding();
}

void ClipLoop::restartFeeding(bool feedNow) {
  if (feeding_) return;
  feeding_ = true;
  still_ = false;
  renderer_.flush();
  next_ = 0;
  offsetUs_ = 0;
  pass_ = 1;
  if (clock_) {
    clock_->setTime(0);
    clock_->setRate(1.0);
  }
  if (feedNow) feed();
}

void ClipLoop::pauseFeeding() {
  if (!feeding_) return;
  feeding_ = false;
  if (clock_) clock_->setRate(0);
}

void ClipLoop::feed() {
  if (!frames_ || !feeding_) return;
  if (renderer_.failed()) {
    // Fed again from the first frame, without asking about low power, on
    // the renderer's next request: a renderer that stays failed is not fed
    // in a loop.
    feeding_ = false;
    restartFeeding(false);
    return;
  }
  const auto& samples = frames_->samples;
  while (feeding_ && renderer_.readyForMore()) {
    if (next_ == samples.size()) {
      next_ = 0;
      offsetUs_ += frames_->lengthUs;
      ++pass_;
    }
    const ClipSample& sample = samples[next_++];
    renderer_.enqueue(sample, sample.ptsUs + offsetUs_, sample.dtsUs + offsetUs_);
  }
}

void ClipLoop::setActive(bool active) {
  if (stopped_ || !frames_) return;
  if (active) {
    startFeeding();
  } else {
    pauseFeeding();
  }
}

void ClipLoop::powerChanged() {
  if (stopped_ || !frames_) return;
  pauseFeeding();
  startFeeding();
}

void ClipLoop::stop() {
  stopped_ = true;
  pauseFeeding();
  renderer_.flush();
  frames_.reset();
}

}  // namespace kandro::media
