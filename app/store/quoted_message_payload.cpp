#include "app/store/quoted_message_payload.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include <nlohmann/json.hpp>

namespace kandro::store {
namespace {

using nlohmann::json;

bool requiredString(const json& j, const char* key, std::string& out) {
  const auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

bool optionalString(const json& j, const char* key, std::optional<std::string>& out) {
  const auto it = j.find(key);
  if (it == j.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

// An integral number within 64 bits; 1.5, "5" and 2^63 are not.
bool optionalMillis(const json& j, const char* key, std::optional<std::int64_t>& out) {
  const auto it = j.find(key);
  if (it == j.end() || it->is_null()) return true;
  if (it->is_number_unsigned()) {
    const auto v = it->get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
    out = static_cast<std::int64_t>(v);
    return true;
  }
  if (it->is_number_integer()) {
    out = it->get<std::int64_t>();
    return true;
  }
  if (it->is_number_float()) {
    // 2.0 is integral; the range check keeps the conversion defined.
    const double v = it->get<double>();
    if (std::trunc(v) != v || v < -9.2233720368547758e18 || v >= 9.2233720368547758e18) {
      return false;
    }
    out = static_cast<std::int64_t>(v);
    return true;
  }
  return false;
}

std::optional<QuoteItem> decodeItem(const json& j) {
  if (!j.is_object()) return std::nullopt;
  QuoteItem item;
  if (!requiredString(j, "message_id", item.messageId) ||
      !requiredString(j, "sender_id", item.senderId) ||
      !optionalString(j, "sender_name", item.senderName) || !requiredString(j, "text", item.text) ||
      !optionalMillis(j, "ts", item.ts)) {
    return std::nullopt;
  }
  return item;
}

std::optional<std::vector<QuoteItem>> decodeItems(const json& arr) {
  if (!arr.is_array()) return std::nullopt;
  std::vector<QuoteItem> out;
  out.reserve(arr.size());
  for (const json& j : arr) {
    auto item = decodeItem(j);
    if (!item) return std::nullopt;
    out.push_back(std::move(*item));
  }
  return out;
}

// The keys in declaration order (json objects keep them sorted, which for
// these keys is the same order).
json encodeItem(const QuoteItem& q) {
  json j{{"message_id", q.messageId}, {"sender_id", q.senderId}};
  if (q.senderName) j["sender_name"] = *q.senderName;
  j["text"] = q.text;
  if (q.ts) j["ts"] = *q.ts;
  return j;
}

json encodeItems(const std::vector<QuoteItem>& items) {
  json arr = json::array();
  for (const QuoteItem& q : items) arr.push_back(encodeItem(q));
  return arr;
}

// Compact JSON; none when a text is not valid UTF-8.
std::optional<std::string> dump(const json& j) {
  try {
    return j.dump();
  } catch (const json::type_error&) {
    return std::nullopt;
  }
}

}  // namespace

std::optional<std::string> QuoteItem::encodeList(
    const std::optional<std::vector<QuoteItem>>& items) {
  if (!items || items->empty()) return std::nullopt;
  return dump(encodeItems(*items));
}

std::optional<std::vector<QuoteItem>> QuoteItem::decodeList(
    const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const json arr = json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (arr.is_discarded()) return std::nullopt;
  return decodeItems(arr);
}

QuotedMessagePayload::Parsed QuotedMessagePayload::parse(const std::string& text) {
  Parsed plain{text, std::nullopt};
  if (text.empty() || text.front() != '{' || text.find("\"quote\"") == std::string::npos) {
    return plain;
  }
  const json j = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded() || !j.is_object()) return plain;
  const auto quote = j.find("quote");
  std::string typed;
  if (quote == j.end() || !quote->is_object() || !requiredString(j, "text", typed)) return plain;
  const auto items = quote->find("items");
  if (items == quote->end()) return plain;
  auto decoded = decodeItems(*items);
  if (!decoded || decoded->empty()) return plain;
  return Parsed{std::move(typed), std::move(decoded)};
}

std::optional<std::string> QuotedMessagePayload::encode() const {
  return dump(json{{"quote", json{{"items", encodeItems(quote.items)}}}, {"text", text}});
}

}  // namespace kandro::store
