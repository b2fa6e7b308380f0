#include "internal/config/config.h"

#include <charconv>
#include <limits>
#include <optional>

namespace kandro::config {
namespace {

using std::chrono::nanoseconds;
using std::chrono::seconds;

std::optional<int64_t> parseInt(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

int64_t positiveIntOr(std::string_view key, int64_t def) {
  if (!HasRegistry()) return def;
  int64_t v = GetInt(key);
  return v > 0 ? v : def;
}

}  // namespace

std::string GetString(std::string_view key) {
  auto reg = CurrentRegistry();
  const Registry::Value* v = reg ? reg->find(key) : nullptr;
  if (v == nullptr) return {};
  if (const auto* s = std::get_if<std::string>(v)) return *s;
  return std::to_string(std::get<int64_t>(*v));
}

int64_t GetInt(std::string_view key) {
  auto reg = CurrentRegistry();
  const Registry::Value* v = reg ? reg->find(key) : nullptr;
  if (v == nullptr) return 0;
  if (const auto* n = std::get_if<int64_t>(v)) return *n;
  return parseInt(std::get<std::string>(*v)).value_or(0);
}

nanoseconds GetDuration(std::string_view key, nanoseconds def) {
  if (!HasRegistry()) return def;
  std::string text = GetString(key);
  if (!text.empty()) {
    if (auto d = ParseDuration(text)) return *d;
  }
  int64_t n = GetInt(key);
  // A count of seconds too large for nanoseconds is malformed, not a wrap.
  constexpr int64_t kMaxSeconds = std::numeric_limits<int64_t>::max() / 1000000000;
  if (n > 0 && n <= kMaxSeconds) return seconds(n);
  return def;
}

nanoseconds QUICKeepAlivePeriod() {
  nanoseconds idle = GetDuration("transport.quic.max_idle_timeout", seconds(2));
  nanoseconds period = GetDuration("transport.quic.keepalive_period", seconds(1));
  nanoseconds half = idle / 2;  // toward zero
  if (period > half && idle > nanoseconds(0)) return half;
  return period;
}

nanoseconds SDKFileNotifResyncOverlap() {
  return GetDuration("sdk.client.file_notif_resync_overlap",
                     GetDuration("sdk.client.resync_overlap", seconds(15)));
}

int64_t SDKClientOutboxMaxMessages() {
  return positiveIntOr("sdk.client.outbox_max_messages", 1000);
}

int64_t SDKClientOutboxMaxBytes() { return positiveIntOr("sdk.client.outbox_max_bytes", 4194304); }

}  // namespace kandro::config
