#include "app/store/forwarded_message_payload.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "app/store/stored_json.h"
#include "internal/json/record_reader.h"

namespace kandro::store {

constexpr auto jsonFields(const ForwardedMeta*) {
  return std::tuple{
      kandro::json::required("original_message_id", &ForwardedMeta::originalMessageId),
      kandro::json::required("original_sender_id", &ForwardedMeta::originalSenderId),
      kandro::json::omitEmpty("original_sender_name", &ForwardedMeta::originalSenderName),
      kandro::json::omitEmpty("batch_id", &ForwardedMeta::batchId),
      kandro::json::omitEmpty("original_ts", &ForwardedMeta::originalTs)};
}
constexpr auto jsonRules(const ForwardedMeta*) { return kStoredJsonRules; }

namespace {

using nlohmann::json;

// {"forward":{...},"text":"..."}
struct ForwardedText {
  ForwardedMeta forward;
  std::string text;
  static constexpr auto kJsonRules = kStoredJsonRules;
  static constexpr auto jsonFields() {
    return std::tuple{kandro::json::required("forward", &ForwardedText::forward),
                      kandro::json::required("text", &ForwardedText::text)};
  }
};

}  // namespace

ForwardedMessagePayload::Unwrapped ForwardedMessagePayload::unwrap(const std::string& text) {
  Unwrapped plain{text, std::nullopt};
  const std::optional<json> j = markedStoredObject(text, "\"forward\"");
  if (!j) return plain;
  ForwardedText forwarded;
  if (kandro::json::rec::readValue(*j, forwarded)) return plain;
  return Unwrapped{std::move(forwarded.text), std::move(forwarded.forward)};
}

std::string ForwardedMessagePayload::jsonString() const {
  json fwd{{"original_message_id", forward.originalMessageId},
           {"original_sender_id", forward.originalSenderId}};
  if (forward.originalSenderName) fwd["original_sender_name"] = *forward.originalSenderName;
  if (forward.batchId) fwd["batch_id"] = *forward.batchId;
  if (forward.originalTs) fwd["original_ts"] = *forward.originalTs;
  return compactStoredJson(json{{"forward", std::move(fwd)}, {"text", text}}).value_or(text);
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
