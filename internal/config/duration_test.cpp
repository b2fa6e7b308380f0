#include "internal/config/duration.h"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>

#include <gtest/gtest.h>

namespace kandro::config {
namespace {

using std::chrono::nanoseconds;

struct Case {
  const char* text;
  std::optional<int64_t> wantNanos;  // nullopt: invalid
};

TEST(ParseDurationTest, Grammar) {
  constexpr int64_t kS = 1000000000;
  const std::array<Case, 32> cases = {{
      {"0", 0},
      {"-0", 0},
      {"+0", 0},
      {"0s", 0},
      {"1.5s", kS + kS / 2},
      {"-2s", -2 * kS},
      {"+5ms", 5000000},
      {"1h2m3.5s", 3723 * kS + kS / 2},
      {"300ms", 300000000},
      {"10us", 10000},
      {"10\xC2\xB5s", 10000},  // micro sign
      {"10\xCE\xBCs", 10000},  // Greek mu
      {"7ns", 7},
      {".5s", kS / 2},
      {"1.s", kS},
      {"1.0000000001s", kS},  // fraction below a nanosecond drops
      {"2562047h47m16.854775807s", std::numeric_limits<int64_t>::max()},
      {"-2562047h47m16.854775808s", std::numeric_limits<int64_t>::min()},
      {"2562047h47m16.854775808s", std::nullopt},  // one past the maximum
      {"9999999999999999999h", std::nullopt},
      {"18446744073709551616ns", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"15", std::nullopt},  // a number without unit
      {"-5", std::nullopt},
      {"1", std::nullopt},
      {"s", std::nullopt},
      {".s", std::nullopt},
      {"1x", std::nullopt},
      {"1s ", std::nullopt},
      {" 1s", std::nullopt},
      {"abc", std::nullopt},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::optional<nanoseconds> got = ParseDuration(c.text);
    ASSERT_EQ(got.has_value(), c.wantNanos.has_value());
    if (got) {
      EXPECT_EQ(got->count(), *c.wantNanos);
    }
  }
}

}  // namespace
}  // namespace kandro::config
