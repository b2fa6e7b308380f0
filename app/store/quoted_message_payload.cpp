#include "app/store/quoted_message_payload.h"

#include <nlohmann/json.hpp>

#include "app/store/stored_json.h"
#include "internal/json/record_reader.h"

namespace kandro::store {

constexpr auto jsonFields(const QuoteItem*) {
  return std::tuple{kandro::json::required("message_id", &QuoteItem::messageId),
                    kandro::json::required("sender_id", &QuoteItem::senderId),
                    kandro::json::omitEmpty("sender_name", &QuoteItem::senderName),
                    kandro::json::required("text", &QuoteItem::text),
                    kandro::json::omitEmpty("ts", &QuoteItem::ts)};
}
constexpr auto jsonRules(const QuoteItem*) { return kStoredJsonRules; }

namespace {

using nlohmann::json;

// {"quote":{"items":[...]},"text":"..."}
struct QuoteBlock {
  std::vector<QuoteItem> items;
  static constexpr auto kJsonRules = kStoredJsonRules;
  static constexpr auto jsonFields() {
    return std::tuple{kandro::json::required("items", &QuoteBlock::items)};
  }
};

struct QuotedText {
  QuoteBlock quote;
  std::string text;
  static constexpr auto kJsonRules = kStoredJsonRules;
  static constexpr auto jsonFields() {
    return std::tuple{kandro::json::required("quote", &QuotedText::quote),
                      kandro::json::required("text", &QuotedText::text)};
  }
};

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

}  // namespace

std::optional<std::string> QuoteItem::encodeList(
    const std::optional<std::vector<QuoteItem>>& items) {
  if (!items || items->empty()) return std::nullopt;
  return compactStoredJson(encodeItems(*items));
}

std::optional<std::vector<QuoteItem>> QuoteItem::decodeList(
    const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::optional<json> arr = readStoredJson(*text);
  if (!arr || !arr->is_array()) return std::nullopt;
  std::vector<QuoteItem> items;
  if (kandro::json::rec::readValue(*arr, items, kStoredJsonRules)) return std::nullopt;
  return items;
}

QuotedMessagePayload::Parsed QuotedMessagePayload::parse(const std::string& text) {
  Parsed plain{text, std::nullopt};
  const std::optional<json> parsed = markedStoredObject(text, "\"quote\"");
  if (!parsed) return plain;
  QuotedText quoted;
  if (kandro::json::rec::readValue(*parsed, quoted) || quoted.quote.items.empty()) return plain;
  return Parsed{std::move(quoted.text), std::move(quoted.quote.items)};
}

std::optional<std::string> QuotedMessagePayload::encode() const {
  return compactStoredJson(
      json{{"quote", json{{"items", encodeItems(quote.items)}}}, {"text", text}});
}

}  // namespace kandro::store
