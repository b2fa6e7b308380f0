// Synthetic pictures for the video tests and the benchmark: vertical bars
// that move a few pixels per frame, with the frame counter burned into the
// top-left of the luma plane as a row of 16 × 16 blocks (one bit each, most
// significant first), so a decoded picture says which frame it came from.
#pragma once

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/media/video/camera_picture.h"
#include "app/media/video/i420_frame.h"

namespace kandro::media::testing {

inline constexpr int kCounterBits = 16;
inline constexpr int kCounterBlock = 16;

inline I420Frame syntheticFrame(int width, int height, uint32_t counter) {
  I420Frame f = I420Frame::black(width, height);
  const int shift = static_cast<int>(counter * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int bar = ((x + shift) / 40) % 8;
      f.y()[y * f.strideY() + x] = static_cast<uint8_t>(40 + bar * 25 + (y * 20) / height);
    }
  }
  for (int y = 0; y < f.chromaHeight(); ++y) {
    for (int x = 0; x < f.strideUV(); ++x) {
      const int bar = ((2 * x + shift) / 40) % 8;
      f.u()[y * f.strideUV() + x] = static_cast<uint8_t>(90 + bar * 10);
      f.v()[y * f.strideUV() + x] = static_cast<uint8_t>(170 - bar * 10);
    }
  }
  for (int bit = 0; bit < kCounterBits; ++bit) {
    const bool on = ((counter >> (kCounterBits - 1 - bit)) & 1u) != 0;
    for (int y = 0; y < kCounterBlock && y < height; ++y) {
      for (int x = bit * kCounterBlock; x < (bit + 1) * kCounterBlock && x < width; ++x) {
        f.y()[y * f.strideY() + x] = on ? 235 : 16;
      }
    }
  }
  return f;
}

// The counter read back from the blocks' centres; none when a block is
// neither clearly on nor clearly off.
inline std::optional<uint32_t> readCounter(const I420Frame& f) {
  if (f.width < kCounterBits * kCounterBlock || f.height < kCounterBlock) return std::nullopt;
  uint32_t value = 0;
  for (int bit = 0; bit < kCounterBits; ++bit) {
    int sum = 0;
    for (int y = 4; y < 12; ++y) {
      for (int x = bit * kCounterBlock + 4; x < bit * kCounterBlock + 12; ++x) {
        sum += f.y()[y * f.strideY() + x];
      }
    }
    const int mean = sum / 64;
    if (mean > 170) {
      value = (value << 1) | 1u;
    } else if (mean < 80) {
      value <<= 1;
    } else {
      return std::nullopt;
    }
  }
  return value;
}

// PSNR of the luma planes of two frames of one size, in dB.
inline double lumaPsnr(const I420Frame& a, const I420Frame& b) {
  double se = 0;
  for (size_t i = 0; i < a.sizeY(); ++i) {
    const double d = static_cast<double>(a.y()[i]) - static_cast<double>(b.y()[i]);
    se += d * d;
  }
  const double mse = se / static_cast<double>(a.sizeY());
  if (mse <= 0) return 99.0;
  return 10.0 * std::log10(255.0 * 255.0 / mse);
}

// `f` laid out as a camera's semi-planar frame (NV12, or NV21 with V first
// in each pair), every row padded past the picture as cameras pad them.
class SemiPlanarPicture final : public CameraPicture {
 public:
  static constexpr int kPadding = 24;

  explicit SemiPlanarPicture(const I420Frame& f, bool vFirst = false)
      : width_(f.width),
        height_(f.height),
        strideY_(f.width + kPadding),
        strideUV_(2 * f.strideUV() + kPadding),
        vFirst_(vFirst),
        y_(static_cast<size_t>(strideY_) * static_cast<size_t>(f.height), 0xEE),
        uv_(static_cast<size_t>(strideUV_) * static_cast<size_t>(f.chromaHeight()), 0xEE) {
    for (int r = 0; r < f.height; ++r) {
      for (int c = 0; c < f.width; ++c) y_[r * strideY_ + c] = f.y()[r * f.strideY() + c];
    }
    for (int r = 0; r < f.chromaHeight(); ++r) {
      for (int c = 0; c < f.strideUV(); ++c) {
        const uint8_t u = f.u()[r * f.strideUV() + c], v = f.v()[r * f.strideUV() + c];
        uv_[r * strideUV_ + 2 * c] = vFirst ? v : u;
        uv_[r * strideUV_ + 2 * c + 1] = vFirst ? u : v;
      }
    }
  }

  SemiPlanarPlanes planes() const {
    return {y_.data(), strideY_, uv_.data(), strideUV_, width_, height_, vFirst_};
  }
  int width() const override { return width_; }
  int height() const override { return height_; }
  bool writeI420(int width, int height, I420Frame& dst) const override {
    return writeI420Scaled(planes(), width, height, dst);
  }

 private:
  int width_, height_, strideY_, strideUV_;
  bool vFirst_;
  std::vector<uint8_t> y_, uv_;
};

}  // namespace kandro::media::testing
