#include "pkg/stream/rtt_stats.h"

#include <array>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace kandro::stream {
namespace {

constexpr int64_t kMs = 1'000'000;
constexpr int64_t kMax = std::numeric_limits<int64_t>::max();

struct Case {
  std::string_view name;
  std::vector<int64_t> samples;
  int64_t mean;
  bool steady;
};

TEST(RttStatsTest, MeanAndSteadiness) {
  const std::array cases = {
      Case{"empty ring", {0, 0, 0, 0, 0, 0, 0, 0}, 0, false},
      Case{"only non-positive slots", {0, -5, 0, -1}, 0, false},
      Case{"one sample", {40 * kMs, 0, 0, 0, 0, 0, 0, 0}, 40 * kMs, true},
      Case{"eight identical samples", std::vector<int64_t>(8, 40 * kMs), 40 * kMs, true},
      // Mean 50 ms: the limit is 10,000,000 ns², so samples 2 µs apart
      // (variance 1,000,000) pass and 8 µs apart (variance 16,000,000) do not.
      Case{"microseconds apart", {50 * kMs - 1000, 50 * kMs + 1000}, 50 * kMs, true},
      Case{"too far apart", {50 * kMs - 4000, 50 * kMs + 4000}, 50 * kMs, false},
      // Empty and negative slots take no part in the mean or the variance.
      Case{"empty slots ignored", {0, 20 * kMs, -7, 20 * kMs}, 20 * kMs, true},
      Case{"ten and thirty", {10 * kMs, 30 * kMs, 10 * kMs, 30 * kMs}, 20 * kMs, false},
      // Terms are divided before summing: (1² ÷ 2) + (1² ÷ 2) = 0 for 9 and 11,
      // and 0 < 10 ÷ 5.
      Case{"integer division term by term", {9, 11}, 10, true},
      // Mean 25, so the limit is 5. 23 and 27: 4 ÷ 2 + 4 ÷ 2 = 4, steady.
      Case{"just below the limit", {23, 27}, 25, true},
      // 21, 26, 26, 27: 16 ÷ 4 + 1 ÷ 4 + 1 ÷ 4 + 4 ÷ 4 = 5, not below 5.
      Case{"exactly at the limit", {21, 26, 26, 27}, 25, false},
      // 22 and 28: 9 ÷ 2 + 9 ÷ 2 = 8.
      Case{"above the limit", {22, 28}, 25, false},
      // Differences of seconds square past the 64-bit range; the answer must
      // still be "not steady", never a wrapped-around small variance.
      Case{"seconds apart", {1 * kMs, 10'000 * kMs}, 5'000'500'000, false},
      Case{"samples near the top of the range",
           {kMax, kMax, kMax, 1},
           6'917'529'027'641'081'855,
           false},
      Case{"identical huge samples", {kMax, kMax, kMax, kMax, kMax, kMax, kMax, kMax}, kMax, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(rttMeanNanos(c.samples), c.mean);
    EXPECT_EQ(rttIsSteady(c.samples), c.steady);
  }
}

}  // namespace
}  // namespace kandro::stream
