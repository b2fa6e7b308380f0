#include "internal/config/duration.h"

#include <cstdint>

namespace kandro::config {
namespace {

constexpr uint64_t kLimit = uint64_t{1} << 63;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the leading decimal integer of `s`; false on overflow.
bool leadingInt(std::string_view& s, uint64_t& out) {
  uint64_t x = 0;
  size_t i = 0;
  for (; i < s.size() && isDigit(s[i]); ++i) {
    if (x > kLimit / 10) return false;
    x = x * 10 + static_cast<uint64_t>(s[i] - '0');
    if (x > kLimit) return false;
  }
  out = x;
  s.remove_prefix(i);
  return true;
}

// Reads the leading digits of a fraction as an integer `x` and its `scale`
// (10 to the number of digits used). Digits past what fits are consumed and
// ignored: they cannot change the result at nanosecond precision.
void leadingFraction(std::string_view& s, uint64_t& x, double& scale) {
  x = 0;
  scale = 1;
  bool overflow = false;
  size_t i = 0;
  for (; i < s.size() && isDigit(s[i]); ++i) {
    if (overflow) continue;
    if (x > (kLimit - 1) / 10) {
      overflow = true;
      continue;
    }
    uint64_t y = x * 10 + static_cast<uint64_t>(s[i] - '0');
    if (y > kLimit) {
      overflow = true;
      continue;
    }
    x = y;
    scale *= 10;
  }
  s.remove_prefix(i);
}

// Nanoseconds per unit, or 0 for an unknown unit.
uint64_t unitNanos(std::string_view u) {
  if (u == "ns") return 1;
  // "us", the micro sign (U+00B5) and the Greek small letter mu (U+03BC).
  if (u == "us" || u == "\xC2\xB5s" || u == "\xCE\xBCs") return 1000;
  if (u == "ms") return 1000000;
  if (u == "s") return 1000000000;
  if (u == "m") return uint64_t{60} * 1000000000;
  if (u == "h") return uint64_t{3600} * 1000000000;
  return 0;
}

}  // namespace

std::optional<std::chrono::nanoseconds> ParseDuration(std::string_view s) {
  bool neg = false;
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
    neg = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s == "0") return std::chrono::nanoseconds(0);
  if (s.empty()) return std::nullopt;

  uint64_t total = 0;
  while (!s.empty()) {
    if (!(s[0] == '.' || isDigit(s[0]))) return std::nullopt;
    size_t before = s.size();
    uint64_t v = 0;
    if (!leadingInt(s, v)) return std::nullopt;
    bool pre = s.size() != before;

    uint64_t f = 0;
    double scale = 1;
    bool post = false;
    if (!s.empty() && s[0] == '.') {
      s.remove_prefix(1);
      size_t at = s.size();
      leadingFraction(s, f, scale);
      post = s.size() != at;
    }
    if (!pre && !post) return std::nullopt;  // "." or ".s"

    size_t i = 0;
    while (i < s.size() && s[i] != '.' && !isDigit(s[i])) ++i;
    if (i == 0) return std::nullopt;  // missing unit
    uint64_t unit = unitNanos(s.substr(0, i));
    if (unit == 0) return std::nullopt;
    s.remove_prefix(i);

    if (v > kLimit / unit) return std::nullopt;
    v *= unit;
    if (f > 0) {
      v += static_cast<uint64_t>(static_cast<double>(f) * (static_cast<double>(unit) / scale));
      if (v > kLimit) return std::nullopt;
    }
    if (v > kLimit - total) return std::nullopt;
    total += v;
  }
  if (neg) {
    // -2^63 fits; written as unsigned negation to avoid signed overflow.
    return std::chrono::nanoseconds(static_cast<int64_t>(0 - total));
  }
  if (total > kLimit - 1) return std::nullopt;
  return std::chrono::nanoseconds(static_cast<int64_t>(total));
}

}  // namespace kandro::config
