#include "app/media/video/moving_bars_camera.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <thread>

namespace kandro::media::testing {

namespace {

constexpr uint8_t kDark = 16;
constexpr uint8_t kLight = 235;
// The counter band: the top eighth of the picture, 16 blocks across.
constexpr int kBandDivisor = 8;

int64_t monotonicUs() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

struct MovingBarsCamera::Runner {
  std::mutex mu;
  std::condition_variable cv;
  bool stopping = false;
  std::thread thread;
};

MovingBarsCamera::MovingBarsCamera() = default;

MovingBarsCamera::~MovingBarsCamera() { stopRunning(); }

CameraDevice MovingBarsCamera::device() {
  return CameraDevice{"moving-bars", {CameraFormat{kWidth, kHeight, {30.0}}}};
}

I420Frame MovingBarsCamera::draw(uint32_t counter) {
  I420Frame f = I420Frame::black(kWidth, kHeight);
  const int band = kHeight / kBandDivisor;
  const int barWidth = 40;
  const int shift = static_cast<int>(counter * 8 % (2 * barWidth));
  // Every row of a part is the same: draw one and copy it down.
  std::array<uint8_t, kWidth> bars;
  for (int col = 0; col < kWidth; ++col) bars[col] = ((col + shift) / barWidth) % 2 ? 200 : 60;
  std::array<uint8_t, kWidth> blocks;
  blocks.fill(kDark);
  const int block = kWidth / kCounterBits;
  for (int bit = 0; bit < kCounterBits; ++bit) {
    if (((counter >> (kCounterBits - 1 - bit)) & 1u) == 0) continue;
    std::fill(blocks.begin() + bit * block, blocks.begin() + (bit + 1) * block, kLight);
  }
  for (int row = 0; row < kHeight; ++row) {
    const std::array<uint8_t, kWidth>& line = row < band ? blocks : bars;
    std::memcpy(f.y() + static_cast<ptrdiff_t>(row) * f.strideY(), line.data(), line.size());
  }
  return f;
}

std::optional<uint32_t> MovingBarsCamera::readCounter(const I420Frame& picture) {
  if (!picture.valid()) return std::nullopt;
  const int band = picture.height / kBandDivisor;
  uint32_t value = 0;
  for (int bit = 0; bit < kCounterBits; ++bit) {
    // The middle half of each block, away from the edges the codec blurs.
    const int x0 = picture.width * (4 * bit + 1) / (4 * kCounterBits);
    const int x1 = picture.width * (4 * bit + 3) / (4 * kCounterBits);
    int64_t sum = 0, n = 0;
    for (int row = band / 4; row < band * 3 / 4; ++row) {
      const uint8_t* line = picture.y() + static_cast<ptrdiff_t>(row) * picture.strideY();
      for (int col = x0; col < x1; ++col, ++n) sum += line[col];
    }
    if (n == 0) return std::nullopt;
    const int64_t mean = sum / n;
    if (mean > 90 && mean < 160) return std::nullopt;
    value = value << 1 | (mean >= 160 ? 1u : 0u);
  }
  return value;
}

bool MovingBarsCamera::attach(const CameraDevice& device) {
  return device.uniqueID == MovingBarsCamera::device().uniqueID;
}

void MovingBarsCamera::detach() {}

std::optional<std::string> MovingBarsCamera::setActiveFormat(const CameraFormat& format, int32_t) {
  if (format.width != kWidth || format.height != kHeight) {
    return std::string("the moving-bars camera has one format");
  }
  return std::nullopt;
}

void MovingBarsCamera::setFrameSink(FrameSink sink) { sink_.set(std::move(sink)); }

bool MovingBarsCamera::hasFrameSink() const { return !sink_.empty(); }

void MovingBarsCamera::startRunning() {
  if (runner_) return;
  runner_ = std::make_unique<Runner>();
  Runner* r = runner_.get();
  r->thread = std::thread([this, r] {
    auto next = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lk(r->mu);
    while (!r->stopping) {
      lk.unlock();
      sink_.deliver([this]() -> std::optional<CapturedFrame> {
        const uint32_t counter = next_.fetch_add(1);
        return CapturedFrame{std::make_shared<const I420Frame>(draw(counter)), monotonicUs()};
      });
      lk.lock();
      next += std::chrono::milliseconds(50);
      r->cv.wait_until(lk, next, [r] { return r->stopping; });
    }
  });
}

void MovingBarsCamera::stopRunning() {
  if (!runner_) return;
  {
    std::lock_guard<std::mutex> g(runner_->mu);
    runner_->stopping = true;
  }
  runner_->cv.notify_all();
  runner_->thread.join();
  runner_.reset();
}

bool MovingBarsCamera::isRunning() const { return runner_ != nullptr; }

}  // namespace kandro::media::testing
