#include "sdk/client/calls/quality/send_rate_loss_history.h"

#include <algorithm>
#include <cstddef>
#include <limits>

namespace kandro::client {
namespace {

constexpr int64_t kLossWindowMs = 2000;
constexpr int64_t kRateWindowMs = 1000;

double lossOf(uint64_t expected, uint64_t got, double fallback) {
  if (expected == 0) return fallback;
  return static_cast<double>(expected - std::min(got, expected)) / static_cast<double>(expected);
}

}  // namespace

SmoothedReport LossHistory::smooth(const PeerReport& rep) {
  if (rep.videoExpected == 0 && rep.audioExpected == 0 && rep.videoBytes == 0) {
    return {rep.rateBps, rep.videoLoss, rep.audioLoss};
  }
  past_.push_back({std::max(rep.intervalMs, 1), rep.videoExpected, rep.videoGot, rep.audioExpected,
                   rep.audioGot, rep.videoBytes});

  // Keep the newest samples up to and including the one that crosses 2 s.
  int64_t summed = 0;
  size_t keep = past_.size();
  while (keep > 0 && summed < kLossWindowMs) summed += past_[--keep].ms;
  past_.erase(past_.begin(), past_.begin() + static_cast<std::ptrdiff_t>(keep));

  uint64_t videoExpected = 0, videoGot = 0, audioExpected = 0, audioGot = 0;
  for (const auto& s : past_) {
    videoExpected += s.videoExpected;
    videoGot += s.videoGot;
    audioExpected += s.audioExpected;
    audioGot += s.audioGot;
  }
  SmoothedReport out;
  out.videoLoss = lossOf(videoExpected, videoGot, rep.videoLoss);
  out.audioLoss = lossOf(audioExpected, audioGot, rep.audioLoss);

  int64_t bytes = 0, ms = 0;
  for (auto it = past_.rbegin(); it != past_.rend() && ms < kRateWindowMs; ++it) {
    bytes += it->videoBytes;
    ms += it->ms;
  }
  if (bytes > 0 && ms > 0) {
    out.rateBps =
        static_cast<int>(std::min<int64_t>(bytes * 8000 / ms, std::numeric_limits<int>::max()));
  } else {
    out.rateBps = rep.rateBps;
  }
  return out;
}

}  // namespace kandro::client
