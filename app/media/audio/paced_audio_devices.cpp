#include "app/media/audio/paced_audio_devices.h"

#include <algorithm>
#include <cmath>

namespace kandro::media::testing {

void TenMillisecondPacer::start(std::function<void()> tick) {
  stop();
  {
    std::lock_guard<std::mutex> g(mu_);
    stopping_ = false;
  }
  thread_ = std::thread([this, tick = std::move(tick)] {
    auto next = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lk(mu_);
    while (!stopping_) {
      lk.unlock();
      tick();
      lk.lock();
      next += std::chrono::milliseconds(10);
      cv_.wait_until(lk, next, [this] { return stopping_; });
    }
  });
}

void TenMillisecondPacer::stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> g(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void PacedMicrophone::installTap(size_t, Tap tap) {
  removeTap();
  {
    std::lock_guard<std::mutex> g(mu_);
    tap_ = std::move(tap);
  }
  pacer_.start([this] { tick(); });
}

void PacedMicrophone::removeTap() {
  pacer_.stop();
  std::lock_guard<std::mutex> g(mu_);
  tap_ = nullptr;
}

std::optional<SteadyTime> PacedMicrophone::signalStartedAt() const {
  std::lock_guard<std::mutex> g(mu_);
  return startedAt_;
}

void PacedMicrophone::tick() {
  std::lock_guard<std::mutex> g(mu_);
  if (!tap_) return;
  if (!startedAt_) startedAt_ = std::chrono::steady_clock::now();
  std::fill(block_.begin(), block_.end(), 0.0f);
  const size_t n = std::min(kBlockFrames, signal_.size() - std::min(at_, signal_.size()));
  std::copy_n(signal_.begin() + static_cast<ptrdiff_t>(std::min(at_, signal_.size())), n,
              block_.begin());
  at_ += kBlockFrames;
  tap_(AudioBufferView{inputFormat(), block_.data(), kBlockFrames});
}

std::optional<std::string> RecordingSpeaker::start(Pull pull) {
  stop();
  {
    std::lock_guard<std::mutex> g(mu_);
    pull_ = std::move(pull);
  }
  pacer_.start([this] {
    std::vector<float> block(480);
    std::lock_guard<std::mutex> g(mu_);
    if (!pull_) return;
    pull_(block.data(), block.size());
    if (!startedAt_) startedAt_ = std::chrono::steady_clock::now();
    recording_.insert(recording_.end(), block.begin(), block.end());
  });
  return std::nullopt;
}

void RecordingSpeaker::stop() {
  pacer_.stop();
  std::lock_guard<std::mutex> g(mu_);
  pull_ = nullptr;
}

std::vector<float> RecordingSpeaker::recording() const {
  std::lock_guard<std::mutex> g(mu_);
  return recording_;
}

std::optional<SteadyTime> RecordingSpeaker::recordingStartedAt() const {
  std::lock_guard<std::mutex> g(mu_);
  return startedAt_;
}

Correlation crossCorrelate(const std::vector<float>& spoken, const std::vector<float>& heard,
                           size_t firstLag, size_t lastLag) {
  Correlation best;
  // Coarse search on every 4th lag over a decimated signal, then refined.
  const auto at = [&](size_t lag, size_t step) {
    double sum = 0, es = 0, eh = 0;
    for (size_t i = 0; i < spoken.size() && i + lag < heard.size(); i += step) {
      const double s = spoken[i], h = heard[i + lag];
      sum += s * h;
      es += s * s;
      eh += h * h;
    }
    return es > 0 && eh > 0 ? sum / std::sqrt(es * eh) : 0.0;
  };
  size_t coarse = firstLag;
  double coarsePeak = -2;
  for (size_t lag = firstLag; lag <= lastLag; lag += 4) {
    const double c = at(lag, 4);
    if (c > coarsePeak) {
      coarsePeak = c;
      coarse = lag;
    }
  }
  best.peak = -2;
  const size_t from = coarse >= firstLag + 8 ? coarse - 8 : firstLag;
  for (size_t lag = from; lag <= coarse + 8; ++lag) {
    const double c = at(lag, 1);
    if (c > best.peak) {
      best.peak = c;
      best.lagFrames = static_cast<ptrdiff_t>(lag);
    }
  }
  return best;
}

}  // namespace kandro::media::testing
