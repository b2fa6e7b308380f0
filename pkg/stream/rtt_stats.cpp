#include "pkg/stream/rtt_stats.h"

namespace kandro::stream {
namespace {

// 128-bit intermediates: eight samples below 2^63 sum below 2^66, and a squared
// difference of two such samples stays below 2^126.
__extension__ typedef __int128 Wide;

struct PositiveSum {
  Wide sum = 0;
  int64_t count = 0;
};

PositiveSum sumPositive(std::span<const int64_t> samples) {
  PositiveSum out;
  for (int64_t s : samples) {
    if (s > 0) {
      out.sum += s;
      ++out.count;
    }
  }
  return out;
}

}  // namespace

int64_t rttMeanNanos(std::span<const int64_t> samples) {
  const PositiveSum p = sumPositive(samples);
  if (p.count == 0) return 0;
  // The mean of positive int64 values is itself a positive int64.
  return static_cast<int64_t>(p.sum / p.count);
}

bool rttIsSteady(std::span<const int64_t> samples) {
  const PositiveSum p = sumPositive(samples);
  if (p.count == 0) return false;
  const Wide mean = p.sum / p.count;
  Wide variance = 0;
  for (int64_t s : samples) {
    if (s <= 0) continue;
    const Wide d = s - mean;
    variance += d * d / p.count;
  }
  return variance < mean / 5;
}

}  // namespace kandro::stream
