#include "app/store/structured_message_text.h"

#include <nlohmann/json.hpp>

#include "app/store/stored_json.h"
#include "internal/json/record_reader.h"

namespace kandro::store {

constexpr auto jsonFields(const ActionItem*) {
  return std::tuple{kandro::json::required("id", &ActionItem::id),
                    kandro::json::required("title", &ActionItem::title),
                    kandro::json::omitEmpty("destructive", &ActionItem::destructive)};
}
constexpr auto jsonRules(const ActionItem*) { return kStoredJsonRules; }

constexpr auto jsonFields(const ActionCard*) {
  return std::tuple{kandro::json::required("of", &ActionCard::of),
                    kandro::json::required("items", &ActionCard::items)};
}
constexpr auto jsonRules(const ActionCard*) { return kStoredJsonRules; }

namespace {

using nlohmann::json;

// The "text" string beside the marker object of a marked text.
struct MarkedTextBody {
  std::string text;
  static constexpr auto kJsonRules = kStoredJsonRules;
  static constexpr auto jsonFields() {
    return std::tuple{kandro::json::required("text", &MarkedTextBody::text)};
  }
};

// The marker object and the "text" string of a marked text.
std::optional<std::pair<json, std::string>> markedText(const std::string& text, const char* marker,
                                                       const char* quotedMarker) {
  std::optional<json> j = markedStoredObject(text, quotedMarker);
  if (!j) return std::nullopt;
  const auto m = j->find(marker);
  MarkedTextBody body;
  if (m == j->end() || !m->is_object() || kandro::json::rec::readValue(*j, body)) {
    return std::nullopt;
  }
  return std::pair{std::move(*m), std::move(body.text)};
}

}  // namespace

std::optional<ActionCard> ActionCard::decode(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::optional<json> parsed = readStoredJson(*text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  ActionCard card;
  if (kandro::json::rec::readValue(*parsed, card)) return std::nullopt;
  return card;
}

std::optional<std::string> ActionCard::jsonString() const {
  json arr = json::array();
  for (const ActionItem& item : items) {
    json i{{"id", item.id}, {"title", item.title}};
    if (item.destructive) i["destructive"] = *item.destructive;
    arr.push_back(std::move(i));
  }
  return compactStoredJson(json{{"of", of}, {"items", std::move(arr)}});
}

std::optional<ActionCardText> actionCardText(const std::string& text) {
  auto marked = markedText(text, "actions", "\"actions\"");
  if (!marked) return std::nullopt;
  auto actions = compactStoredJson(marked->first);
  if (!actions) return std::nullopt;
  return ActionCardText{std::move(marked->second), std::move(*actions)};
}
std::optional<std::string> actionReplyText(const std::string& text) {
  auto marked = markedText(text, "action", "\"action\"");
  if (!marked) return std::nullopt;
  return std::move(marked->second);
}

std::optional<std::string> reportCardText(const std::string& text) {
  auto marked = markedText(text, "report", "\"report\"");
  if (!marked) return std::nullopt;
  return std::move(marked->second);
}

std::optional<std::string> actionReplyJSON(const std::string& of, const std::string& id,
                                           const std::string& text) {
  return compactStoredJson(json{{"action", json{{"of", of}, {"id", id}}}, {"text", text}});
}

std::optional<std::string> actionReplyJSON(const std::optional<std::string>& cardJSON) {
  const auto card = ActionCard::decode(cardJSON);
  if (!card || card->items.size() != 1) return std::nullopt;
  return actionReplyJSON(card->of, card->items[0].id, card->items[0].title);
}

}  // namespace kandro::store
