#include "app/store/quoted_message_payload.h"

#include "app/store/json_fields.h"
#include "app/store/stored_json.h"

#include <nlohmann/json.hpp>

namespace kandro::store {
namespace {

using nlohmann::json;

using jsonfield::optionalString;
using jsonfield::requiredString;

std::optional<QuoteItem> decodeItem(const json& j) {
  if (!j.is_object()) return std::nullopt;
  QuoteItem item;
  if (!requiredString(j, "message_id", item.messageId) ||
      !requiredString(j, "sender_id", item.senderId) ||
      !optionalString(j, "sender_name", item.senderName) || !requiredString(j, "text", item.text) ||
      !jsonfield::optionalInt64(j, "ts", item.ts)) {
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

std::optional<std::string> dump(const json& j) { return jsonfield::compact(j); }

}  // namespace

std::optional<std::string> QuoteItem::encodeList(
    const std::optional<std::vector<QuoteItem>>& items) {
  if (!items || items->empty()) return std::nullopt;
  return dump(encodeItems(*items));
}

std::optional<std::vector<QuoteItem>> QuoteItem::decodeList(
    const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::optional<json> arr = readStoredJson(*text);
  if (!arr) return std::nullopt;
  return decodeItems(*arr);
}

QuotedMessagePayload::Parsed QuotedMessagePayload::parse(const std::string& text) {
  Parsed plain{text, std::nullopt};
  const std::optional<json> parsed = jsonfield::markedObject(text, "\"quote\"");
  if (!parsed) return plain;
  const json& j = *parsed;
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
