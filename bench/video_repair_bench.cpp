// Cost per received video fragment of loss repair, receive admission and
// media feedback (the measure, and a report built whenever one is due, as in
// a call without audio) on top of reassembly, for a 2 Mbit/s stream at 30 frames per second (frames
// of 8,333 bytes, 7 fragments each), against reassembly alone measured in the same run on the same
// fragments. The time is simulated (one fragment every 4.8 ms) so that holds and the repair timer
// run as on a real call; with loss, the same fragments are dropped for both. Each case reports
// fragments per second and x_reassembly (how many fragments reassembly alone
// handles in the time the whole receive path handles one).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>
#include <random>
#include <vector>

#include "internal/logger/logger.h"
#include "sdk/client/calls/quality/media_feedback_peer.h"
#include "sdk/client/calls/quality/media_feedback_reporter.h"
#include "sdk/client/calls/quality/video_admission.h"
#include "sdk/client/calls/quality/video_repair.h"
#include "sdk/client/calls/video_reassembler.h"

namespace kandro::client {
namespace {

using concurrency::TimePoint;

constexpr uint32_t kStream = 9;
constexpr size_t kFrameBytes = 2'000'000 / 8 / 30;  // 8,333
constexpr size_t kFragmentBytes = 1200;
constexpr size_t kFramesInPattern = 300;
constexpr auto kFragmentEvery =
    std::chrono::nanoseconds(std::chrono::seconds(1)) / (30 * 7);  // 7 fragments a frame

struct Piece {
  uint32_t frameIndex;
  uint8_t ext;
  size_t size;
  bool dropped;
};

// The fragments of kFramesInPattern frames, in sending order, some marked
// dropped at `loss` (seeded).
std::vector<Piece> pattern(double loss) {
  std::mt19937 rng(42);
  std::bernoulli_distribution drop(loss);
  std::vector<Piece> out;
  const size_t n = (kFrameBytes + kFragmentBytes - 1) / kFragmentBytes;
  for (uint32_t f = 0; f < kFramesInPattern; ++f) {
    for (size_t i = 0; i < n; ++i) {
      const bool last = i + 1 == n;
      const uint8_t ext =
          static_cast<uint8_t>(i << 2 | (last ? 0x02 : 0) | (f % 90 == 0 ? 0x01 : 0));
      out.push_back(
          Piece{f, ext, last ? kFrameBytes - i * kFragmentBytes : kFragmentBytes, drop(rng)});
    }
  }
  return out;
}

// Runs `step` for fragments of the pattern (sequence numbers keep growing
// over rounds) until `minFragments` were handed over and 200 ms have passed;
// answers seconds per fragment.
template <typename Step>
double secondsPerFragment(const std::vector<Piece>& pieces, uint32_t& round, Step&& step,
                          size_t minFragments = 20'000) {
  const std::vector<uint8_t> payload(kFragmentBytes, 0x5A);
  size_t handed = 0;
  const auto start = std::chrono::steady_clock::now();
  double elapsed = 0;
  while (handed < minFragments || elapsed < 0.2) {
    for (const auto& p : pieces) {
      if (p.dropped) continue;
      const uint32_t seq = round * kFramesInPattern + p.frameIndex + 1;
      step(seq, p.ext, std::vector<uint8_t>(payload.begin(), payload.begin() + p.size));
      ++handed;
    }
    ++round;
    elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  return elapsed / static_cast<double>(handed);
}

double reassemblyAlone(const std::vector<Piece>& pieces) {
  VideoReassembler reassembler(std::make_shared<logger::SilentLogger>());
  size_t frames = 0;
  uint32_t round = 0;
  const double s =
      secondsPerFragment(pieces, round, [&](uint32_t seq, uint8_t ext, std::vector<uint8_t> bytes) {
        auto whole = reassembler.AddFragment(kStream, seq, ext, std::move(bytes));
        if (whole) ++frames;
        benchmark::DoNotOptimize(whole);
      });
  benchmark::DoNotOptimize(frames);
  return s;
}

void BM_ReceivePath(benchmark::State& state) {
  const double loss = static_cast<double>(state.range(0)) / 100;
  const auto pieces = pattern(loss);

  VideoReassembler reassembler(std::make_shared<logger::SilentLogger>());
  VideoReceives admission;
  TimePoint now = TimePoint() + std::chrono::hours(1);
  std::optional<TimePoint> due;
  size_t shown = 0;
  VideoRepair repair(VideoRepair::Hooks{
      [&](uint32_t stream, uint32_t seq) {
        const auto m = reassembler.missing(stream, seq);
        return frame::MediaNackFrame{seq, m.missing, m.from, m.whole};
      },
      [&](uint32_t stream, HeldVideoFrame f) {
        if (admission.admitVideoFrame(stream, f.h.Seq, f.keyframe, true, now).admit) ++shown;
        benchmark::DoNotOptimize(f.payload.data());
      },
      [&](concurrency::Duration d) { due = now + d; }});
  MediaFeedbackReporter feedback(nullptr, [&] {
    const auto c = admission.counts();
    return VideoFrameCounts{c.delivered, c.lost};
  });
  size_t nacks = 0, reports = 0;
  auto step = [&](uint32_t seq, uint8_t ext, std::vector<uint8_t> bytes) {
    now += kFragmentEvery;
    if (auto taken = feedback.onVideoFragment(kStream, seq, ext, bytes.size(), now)) {
      auto payload = feedbackPayload("room-bench", taken->stream, taken->report);
      benchmark::DoNotOptimize(payload);
      ++reports;
    }
    if (due && *due <= now) {
      due.reset();
      nacks += repair.timeout(now).frames.size();
    }
    auto whole = reassembler.AddFragment(kStream, seq, ext, std::move(bytes));
    std::optional<std::vector<uint8_t>> frame;
    bool keyframe = (ext & 0x01) != 0;
    if (whole) {
      keyframe = whole->keyframe;
      frame = std::move(whole->bytes);
    }
    nacks +=
        repair.fragment(RepairPath::Repair, kStream, seq, seq * 33, keyframe, std::move(frame), now)
            .frames.size();
  };

  // Both measured in each iteration, one after the other.
  double perFragment = 0, baseline = 0;
  uint32_t round = 0;
  for (auto _ : state) {
    baseline += reassemblyAlone(pieces);
    perFragment += secondsPerFragment(pieces, round, step);
  }
  perFragment /= static_cast<double>(state.iterations());
  baseline /= static_cast<double>(state.iterations());
  state.counters["fragments_per_s"] = 1 / perFragment;
  state.counters["ns_per_fragment"] = perFragment * 1e9;
  state.counters["reassembly_ns_per_fragment"] = baseline * 1e9;
  state.counters["x_reassembly"] = perFragment / baseline;
  state.counters["nack_entries"] = static_cast<double>(nacks);
  state.counters["reports"] = static_cast<double>(reports);
  benchmark::DoNotOptimize(shown);
}
BENCHMARK(BM_ReceivePath)->ArgName("loss_pct")->Arg(0)->Arg(5)->Iterations(3);

}  // namespace
}  // namespace kandro::client
