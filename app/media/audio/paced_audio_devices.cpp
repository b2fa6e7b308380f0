#include "app/media/audio/paced_audio_devices.h"

#include <algorithm>
#include <cmath>

#include "app/media/audio/real_time_priority.h"

namespace kandro::media::testing {

void Pacer::start(std::chrono::microseconds period, std::function<void()> tick) {
  stop();
  {
    std::lock_guard<std::mutex> g(mu_);
    stopping_ = false;
  }
  thread_ = std::thread([this, period, tick = std::move(tick)] {
    // As a real device's thread: the speakers' and the microphones' threads
    // ask for it (PulseConnection, QtAudioOutput).
    (void)askForRealTimePriority();
    auto next = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lk(mu_);
    while (!stopping_) {
      lk.unlock();
      tick();
      lk.lock();
      next += period;
      cv_.wait_until(lk, next, [this] { return stopping_; });
    }
  });
}

void Pacer::stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> g(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void PacedMicrophone::installTap(size_t bufferFrames, Tap tap) {
  removeTap();
  const size_t frames = std::clamp(bufferFrames, kShortestBuffer, kLongestBuffer);
  {
    std::lock_guard<std::mutex> g(mu_);
    tap_ = std::move(tap);
    block_.assign(frames, 0.0f);
  }
  const auto period = std::chrono::microseconds(
      static_cast<int64_t>(static_cast<double>(frames) * 1e6 / inputFormat().sampleRate));
  pacer_.start(period, [this] { tick(); });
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
  const size_t n = std::min(block_.size(), signal_.size() - std::min(at_, signal_.size()));
  std::copy_n(signal_.begin() + static_cast<ptrdiff_t>(std::min(at_, signal_.size())), n,
              block_.begin());
  at_ += block_.size();
  tap_(AudioBufferView{inputFormat(), block_.data(), block_.size()});
}

std::optional<std::string> RecordingSpeaker::start(Pull pull) {
  stop();
  {
    std::lock_guard<std::mutex> g(mu_);
    pull_ = std::move(pull);
  }
  pacer_.start(std::chrono::milliseconds(10), [this] {
    std::vector<float> block(480);
    std::lock_guard<std::mutex> g(mu_);
    if (!pull_) return;
    pull_(block.data(), block.size());
    if (!startedAt_) startedAt_ = std::chrono::steady_clock::now();
    played_ += block.size();
    if (keep_) recording_.insert(recording_.end(), block.begin(), block.end());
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

size_t RecordingSpeaker::playedFrames() const {
  std::lock_guard<std::mutex> g(mu_);
  return played_;
}

std::optional<SteadyTime> RecordingSpeaker::recordingStartedAt() const {
  std::lock_guard<std::mutex> g(mu_);
  return startedAt_;
}

Correlation crossCorrelate(const std::vector<float>& spoken, const std::vector<float>& heard,
                           size_t firstLag, size_t lastLag, size_t from, size_t frames) {
  const size_t end = std::min(spoken.size(), frames == SIZE_MAX ? spoken.size() : from + frames);
  const auto at = [&](size_t lag, size_t step) {
    double sum = 0, es = 0, eh = 0;
    for (size_t i = from; i < end && i + lag < heard.size(); i += step) {
      const double s = spoken[i], h = heard[i + lag];
      sum += s * h;
      es += s * s;
      eh += h * h;
    }
    return es > 0 && eh > 0 ? sum / std::sqrt(es * eh) : 0.0;
  };
  // Every 4th lag over every 4th sample first, then the lags around the best.
  size_t coarse = firstLag;
  double coarsePeak = -2;
  for (size_t lag = firstLag; lag <= lastLag; lag += 4) {
    const double c = at(lag, 4);
    if (c > coarsePeak) {
      coarsePeak = c;
      coarse = lag;
    }
  }
  Correlation best;
  best.peak = -2;
  const size_t low = coarse >= firstLag + 8 ? coarse - 8 : firstLag;
  for (size_t lag = low; lag <= coarse + 8; ++lag) {
    const double c = at(lag, 1);
    if (c > best.peak) {
      best.peak = c;
      best.lagFrames = static_cast<std::ptrdiff_t>(lag);
    }
  }
  return best;
}

Correlation crossCorrelateByWindow(const std::vector<float>& spoken,
                                   const std::vector<float>& heard, size_t firstLag, size_t lastLag,
                                   size_t windowFrames) {
  double loudest = 0;
  std::vector<double> energies;
  for (size_t w = 0; w + windowFrames <= spoken.size(); w += windowFrames) {
    double e = 0;
    for (size_t i = w; i < w + windowFrames; ++i) e += static_cast<double>(spoken[i]) * spoken[i];
    energies.push_back(e);
    loudest = std::max(loudest, e);
  }
  std::vector<double> peaks;
  std::vector<std::ptrdiff_t> lags;
  for (size_t k = 0; k < energies.size(); ++k) {
    // Windows 20 dB below the loudest carry too little voice to line up.
    if (energies[k] < loudest / 100) continue;
    const Correlation c =
        crossCorrelate(spoken, heard, firstLag, lastLag, k * windowFrames, windowFrames);
    peaks.push_back(c.peak);
    lags.push_back(c.lagFrames);
  }
  Correlation out;
  if (peaks.empty()) return out;
  std::sort(peaks.begin(), peaks.end());
  std::sort(lags.begin(), lags.end());
  out.peak = peaks[peaks.size() / 2];
  out.lagFrames = lags[lags.size() / 2];
  return out;
}

}  // namespace kandro::media::testing
