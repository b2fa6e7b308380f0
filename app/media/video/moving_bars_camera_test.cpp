// The stand-in camera's burned-in picture numbers: they read back from the
// picture as drawn, scaled, and after a trip through the H.264 codec. And
// taking its sink off waits for a picture on its way to the sink.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "app/media/video/h264_decoder.h"
#include "app/media/video/h264_encoder.h"
#include "app/media/video/moving_bars_camera.h"

namespace kandro::media {
namespace {

using testing::MovingBarsCamera;

TEST(MovingBarsCameraTest, NumbersReadBackAtAnySize) {
  struct Size {
    int width, height;
  };
  const std::array<uint32_t, 5> counters{0u, 1u, 0xA5A5u, 0x5A5Au, 0xFFFFu};
  for (const Size s : {Size{640, 480}, Size{320, 240}, Size{160, 120}, Size{426, 240}}) {
    for (uint32_t n : counters) {
      SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height) + " #" +
                   std::to_string(n));
      const I420Frame scaled = scaleI420(MovingBarsCamera::draw(n), s.width, s.height);
      EXPECT_EQ(MovingBarsCamera::readCounter(scaled), n);
    }
  }
  // A picture without the band is not misread.
  I420Frame grey = I420Frame::black(320, 240);
  std::fill(grey.y(), grey.y() + grey.sizeY(), 128);
  EXPECT_EQ(MovingBarsCamera::readCounter(grey), std::nullopt);
}

// The picture: the number's blocks in the top eighth, below it bars of 40
// columns, light (200) and dark (60), that move 8 columns per picture, the
// same on every row; grey chroma.
TEST(MovingBarsCameraTest, PictureIsTheBandOverMovingBars) {
  constexpr int kW = MovingBarsCamera::kWidth;
  constexpr int kH = MovingBarsCamera::kHeight;
  for (uint32_t n : {0u, 1u, 9u, 0x8001u}) {
    SCOPED_TRACE(n);
    const I420Frame f = MovingBarsCamera::draw(n);
    ASSERT_TRUE(f.valid());
    const int shift = static_cast<int>(n * 8 % 80);
    int wrong = 0;
    for (int row = 0; row < kH; ++row) {
      for (int col = 0; col < kW; ++col) {
        const int bit = col / (kW / MovingBarsCamera::kCounterBits);
        const bool on = (n >> (MovingBarsCamera::kCounterBits - 1 - bit)) & 1u;
        const uint8_t want = row < kH / 8 ? (on ? 235 : 16) : ((col + shift) / 40) % 2 ? 200 : 60;
        wrong += f.y()[row * f.strideY() + col] != want;
      }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(std::all_of(f.u(), f.v() + f.sizeUV(), [](uint8_t c) { return c == 128; }));
  }
}

TEST(MovingBarsCameraTest, NumbersSurviveTheCodec) {
  VideoConfig config;
  config.width = 320;
  config.height = 240;
  config.initialBitrateBps = 150000;
  H264Encoder encoder(config);
  H264Decoder decoder;
  std::mutex mu;
  std::vector<uint32_t> read;
  decoder.setOnDecodedFrame([&](std::shared_ptr<const I420Frame> picture, uint32_t) {
    std::lock_guard<std::mutex> g(mu);
    read.push_back(MovingBarsCamera::readCounter(*picture).value_or(0xFFFFFFFFu));
  });
  encoder.onEncodedFrame = [&decoder](std::vector<uint8_t> bytes, bool key, int64_t pts) {
    decoder.decode(std::move(bytes), key, static_cast<uint32_t>(pts / 1000));
  };
  std::vector<uint32_t> drawn;
  for (uint32_t n = 100; n < 140; ++n) {
    drawn.push_back(n);
    encoder.encode(std::make_shared<I420Frame>(scaleI420(MovingBarsCamera::draw(n), 320, 240)),
                   static_cast<int64_t>(n) * 50000);
  }
  encoder.waitIdle();
  decoder.waitIdle();
  std::lock_guard<std::mutex> g(mu);
  EXPECT_EQ(read, drawn);
}

// The capture engine takes its sink off as it goes away; a picture the
// camera's thread was handing over at that moment reached a freed engine.
TEST(MovingBarsCameraTest, TakingTheSinkOffWaitsForAPictureOnItsWay) {
  MovingBarsCamera camera;
  std::mutex mu;
  std::condition_variable changed;
  bool inSink = false;
  bool release = false;
  std::atomic<int> calls{0};
  std::atomic<int> callsWhenTakenOff{-1};
  std::atomic<bool> takenOff{false};
  camera.setFrameSink([&](CapturedFrame) {
    if (calls++ > 0) return;
    std::unique_lock lk(mu);
    inSink = true;
    changed.notify_all();
    changed.wait(lk, [&] { return release; });
  });
  camera.startRunning();
  {
    std::unique_lock lk(mu);
    ASSERT_TRUE(changed.wait_for(lk, std::chrono::seconds(10), [&] { return inSink; }));
  }
  std::thread taker([&] {
    camera.setFrameSink(nullptr);
    callsWhenTakenOff = calls.load();
    takenOff = true;
  });
  // Whatever the wait, it must not end while the sink still runs.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(takenOff);
  {
    std::lock_guard lk(mu);
    release = true;
  }
  changed.notify_all();
  taker.join();
  EXPECT_TRUE(takenOff);
  // Two more pictures' time: none reaches the old sink.
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  camera.stopRunning();
  EXPECT_EQ(calls, callsWhenTakenOff);
}

}  // namespace
}  // namespace kandro::media
