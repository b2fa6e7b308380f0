#include <cstdlib>
#include <string>

#include <fmt/format.h>

#include "internal/errors/error.h"
#include "internal/logger/logger.h"

namespace kandro::logger {
namespace {

// `v` / `unit` as a decimal with trailing zeros of the fraction dropped.
std::string decimal(uint64_t v, uint64_t unit) {
  std::string out = std::to_string(v / unit);
  uint64_t frac = v % unit;
  if (frac == 0) return out;
  int digits = 0;
  for (uint64_t u = unit; u > 1; u /= 10) ++digits;
  std::string f = fmt::format("{:0{}}", frac, digits);
  while (!f.empty() && f.back() == '0') f.pop_back();
  return out + "." + f;
}

}  // namespace

std::string_view levelName(Level level) {
  switch (level) {
    case Level::Debug:
      return "debug";
    case Level::Info:
      return "info";
    case Level::Warn:
      return "warn";
    case Level::Error:
      return "error";
  }
  return "info";
}

Field str(std::string_view key, std::string_view value) {
  return {std::string(key), std::string(value)};
}
Field integer(std::string_view key, int64_t value) {
  return {std::string(key), std::to_string(value)};
}
Field uinteger(std::string_view key, uint64_t value) {
  return {std::string(key), std::to_string(value)};
}
Field boolean(std::string_view key, bool value) {
  return {std::string(key), value ? "true" : "false"};
}
Field duration(std::string_view key, std::chrono::nanoseconds value) {
  return {std::string(key), formatDuration(value)};
}
Field err(const Error& e) { return err("err", e); }
Field err(std::string_view key, const Error& e) {
  return {std::string(key), e.ok() ? std::string("<nil>") : e.message()};
}

std::string formatDuration(std::chrono::nanoseconds d) {
  int64_t n = d.count();
  if (n == 0) return "0s";
  std::string sign = n < 0 ? "-" : "";
  // Magnitude as unsigned so that the smallest value does not overflow.
  uint64_t u = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  constexpr uint64_t kUs = 1000, kMs = 1000000, kS = 1000000000;
  if (u < kUs) return sign + std::to_string(u) + "ns";
  if (u < kMs) return sign + decimal(u, kUs) + "\xC2\xB5s";
  if (u < kS) return sign + decimal(u, kMs) + "ms";
  uint64_t hours = u / (3600 * kS);
  u -= hours * 3600 * kS;
  uint64_t minutes = u / (60 * kS);
  u -= minutes * 60 * kS;
  std::string out = sign;
  if (hours > 0) out += std::to_string(hours) + "h";
  if (hours > 0 || minutes > 0) out += std::to_string(minutes) + "m";
  return out + decimal(u, kS) + "s";
}

}  // namespace kandro::logger
