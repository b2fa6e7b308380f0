#include "app/store/forwarded_message_payload.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "app/store/json_fields.h"

namespace kandro::store {
namespace {

using nlohmann::json;

std::optional<ForwardedMeta> decodeMeta(const json& j) {
  if (!j.is_object()) return std::nullopt;
  ForwardedMeta meta;
  if (!jsonfield::requiredString(j, "original_message_id", meta.originalMessageId) ||
      !jsonfield::requiredString(j, "original_sender_id", meta.originalSenderId) ||
      !jsonfield::optionalString(j, "original_sender_name", meta.originalSenderName) ||
      !jsonfield::optionalString(j, "batch_id", meta.batchId) ||
      !jsonfield::optionalInt64(j, "original_ts", meta.originalTs)) {
    return std::nullopt;
  }
  return meta;
}

}  // namespace

ForwardedMessagePayload::Unwrapped ForwardedMessagePayload::unwrap(const std::string& text) {
  Unwrapped plain{text, std::nullopt};
  const std::optional<json> j = jsonfield::markedObject(text, "\"forward\"");
  if (!j) return plain;
  const auto f = j->find("forward");
  std::string inner;
  if (f == j->end() || !jsonfield::requiredString(*j, "text", inner)) return plain;
  auto meta = decodeMeta(*f);
  if (!meta) return plain;
  return Unwrapped{std::move(inner), std::move(meta)};
}

std::string ForwardedMessagePayload::jsonString() const {
  json fwd{{"original_message_id", forward.originalMessageId},
           {"original_sender_id", forward.originalSenderId}};
  if (forward.originalSenderName) fwd["original_sender_name"] = *forward.originalSenderName;
  if (forward.batchId) fwd["batch_id"] = *forward.batchId;
  if (forward.originalTs) fwd["original_ts"] = *forward.originalTs;
  return jsonfield::compact(json{{"forward", std::move(fwd)}, {"text", text}}).value_or(text);
}

std::int64_t millisSince1970(Date date) {
  const double ms = secondsSince1970(date) * 1000.0;
  if (std::isnan(ms)) return 0;
  if (ms >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (ms <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  // A stored 1700000000.123 s times 1000 may land a hair below ...123; that
  // is the double's rounding (a few units in its last place), not a fraction
  // of a millisecond to cut off.
  const double nearest = std::round(ms);
  const double slack = std::max(1e-3, std::abs(ms) * 1e-15);
  if (std::abs(ms - nearest) < slack) return static_cast<std::int64_t>(nearest);
  return static_cast<std::int64_t>(std::floor(ms));
}

Date dateFromMillis(std::int64_t millis) {
  const std::int64_t whole = millis / 1000;
  const std::int64_t rest = millis % 1000;
  return dateFromSeconds(static_cast<double>(whole) + static_cast<double>(rest) / 1000.0);
}

}  // namespace kandro::store
