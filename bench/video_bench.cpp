// Speed of the call video path: openh264 encoding (one thread) of synthetic
// camera frames at 1280×720 / 2 Mbit/s and 640×480 / 450 kbit/s, and decoding
// of what it produced, as multiples of real time at 20 fps (process CPU time
// against the frames' duration; the caller only waits meanwhile). Each also
// reports its cost against a plain copy of the same frames measured in the
// same run (x_memcpy: how many copies of the frames take as long).
// A third bench takes a 1280×720 NV12 camera frame to the 738×414 a session
// on the 640×480 rung encodes: converted and scaled in one pass into a kept
// buffer, against the conversion into a new camera-sized picture (as the
// camera source made one per frame) followed by the scaling, by turns in
// the same run.
#include <benchmark/benchmark.h>
#include <time.h>

#include <cstring>
#include <memory>
#include <vector>

#include "app/media/video/h264_decoder.h"
#include "app/media/video/h264_encoder.h"
#include "app/media/video/video_test_support.h"

namespace kandro::media {
namespace {

constexpr int kFrames = 40;  // two seconds at 20 fps
constexpr double kSeconds = kFrames / 20.0;

double cpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

VideoConfig configFor(int width) {
  return width == 1280 ? VideoConfig{1280, 720, 20, 30.0, 2000000}
                       : VideoConfig{640, 480, 20, 30.0, 450000};
}

const std::vector<std::shared_ptr<const I420Frame>>& framesOf(int width) {
  static std::vector<std::shared_ptr<const I420Frame>> hd, vga;
  auto& frames = width == 1280 ? hd : vga;
  if (frames.empty()) {
    const VideoConfig c = configFor(width);
    for (int i = 0; i < kFrames; ++i) {
      frames.push_back(std::make_shared<I420Frame>(
          testing::syntheticFrame(c.width, c.height, static_cast<uint32_t>(i))));
    }
  }
  return frames;
}

struct Unit {
  std::vector<uint8_t> bytes;
  bool keyframe;
};

std::vector<Unit> encodeAll(H264Encoder& enc, int width) {
  std::vector<Unit> units;
  enc.onEncodedFrame = [&units](std::vector<uint8_t> b, bool key, int64_t) {
    units.push_back({std::move(b), key});
  };
  int64_t pts = 0;
  for (const auto& f : framesOf(width)) enc.encode(f, pts += 50000);
  enc.waitIdle();
  return units;
}

// CPU seconds to copy every frame once.
double memcpySeconds(int width) {
  const auto& frames = framesOf(width);
  std::vector<uint8_t> dst(frames[0]->data.size());
  const double start = cpuSeconds();
  for (int pass = 0; pass < 20; ++pass) {
    for (const auto& f : frames) {
      std::memcpy(dst.data(), f->data.data(), dst.size());
      benchmark::ClobberMemory();
    }
  }
  return (cpuSeconds() - start) / 20;
}

void report(benchmark::State& state, double cpu, double copy) {
  const auto n = static_cast<double>(state.iterations());
  state.counters["x_realtime"] = kSeconds * n / cpu;
  state.counters["x_memcpy"] = cpu / copy;
}

void BM_Encode(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  (void)framesOf(width);
  double cpu = 0, copy = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    H264Encoder enc(configFor(width));
    const double start = cpuSeconds();
    const auto units = encodeAll(enc, width);
    cpu += cpuSeconds() - start;
    for (const auto& u : units) bytes += u.bytes.size();
    copy += memcpySeconds(width);
  }
  report(state, cpu, copy);
  state.counters["kbit_per_s"] =
      static_cast<double>(bytes) * 8 / 1000 / (kSeconds * static_cast<double>(state.iterations()));
}
BENCHMARK(BM_Encode)->Arg(1280)->Arg(640)->Unit(benchmark::kMillisecond);

void BM_Decode(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  H264Encoder enc(configFor(width));
  const auto units = encodeAll(enc, width);
  double cpu = 0, copy = 0;
  size_t pictures = 0;
  for (auto _ : state) {
    H264Decoder dec;
    dec.setOnDecodedFrame([&pictures](std::shared_ptr<const I420Frame>, uint32_t) { ++pictures; });
    const double start = cpuSeconds();
    uint32_t ts = 0;
    for (const auto& u : units) dec.decode(u.bytes, u.keyframe, ts += 50);
    dec.waitIdle();
    cpu += cpuSeconds() - start;
    copy += memcpySeconds(width);
  }
  if (pictures != units.size() * static_cast<size_t>(state.iterations())) {
    state.SkipWithError("pictures lost");
  }
  report(state, cpu, copy);
}
BENCHMARK(BM_Decode)->Arg(1280)->Arg(640)->Unit(benchmark::kMillisecond);

void BM_CameraFrameToSession(benchmark::State& state) {
  std::vector<std::unique_ptr<testing::SemiPlanarPicture>> camera;
  for (int i = 0; i < 4; ++i) {
    camera.push_back(std::make_unique<testing::SemiPlanarPicture>(
        testing::syntheticFrame(1280, 720, static_cast<uint32_t>(i))));
  }
  constexpr int kW = 738, kH = 414;
  I420Frame scaled, direct;
  double twoPass = 0, onePass = 0;
  int64_t frames = 0;
  for (auto _ : state) {
    for (int round = 0; round < 50; ++round) {
      const auto& picture = *camera[static_cast<size_t>(frames++ % 4)];
      double start = cpuSeconds();
      auto full = std::make_shared<I420Frame>(I420Frame::black(1280, 720));
      picture.writeI420(1280, 720, *full);
      scaleI420Into(*full, kW, kH, scaled);
      benchmark::DoNotOptimize(scaled.data.data());
      twoPass += cpuSeconds() - start;
      start = cpuSeconds();
      picture.writeI420(kW, kH, direct);
      benchmark::DoNotOptimize(direct.data.data());
      onePass += cpuSeconds() - start;
    }
  }
  const auto n = static_cast<double>(frames);
  state.counters["two_pass_us"] = twoPass / n * 1e6;
  state.counters["one_pass_us"] = onePass / n * 1e6;
  state.counters["one_over_two"] = onePass / twoPass;
}
BENCHMARK(BM_CameraFrameToSession)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kandro::media
