#include "app/store/structured_message_text.h"

#include <nlohmann/json.hpp>

#include "app/store/json_fields.h"
#include "app/store/stored_json.h"

namespace kandro::store {
namespace {

using nlohmann::json;

// The marker object and the "text" string of a marked text.
std::optional<std::pair<json, std::string>> markedText(const std::string& text, const char* marker,
                                                       const char* quotedMarker) {
  std::optional<json> j = jsonfield::markedObject(text, quotedMarker);
  if (!j) return std::nullopt;
  const auto m = j->find(marker);
  std::string shown;
  if (m == j->end() || !m->is_object() || !jsonfield::requiredString(*j, "text", shown)) {
    return std::nullopt;
  }
  return std::pair{std::move(*m), std::move(shown)};
}

std::optional<ActionItem> decodeItem(const json& j) {
  if (!j.is_object()) return std::nullopt;
  ActionItem item;
  if (!jsonfield::requiredString(j, "id", item.id) ||
      !jsonfield::requiredString(j, "title", item.title) ||
      !jsonfield::optionalBool(j, "destructive", item.destructive)) {
    return std::nullopt;
  }
  return item;
}

}  // namespace

std::optional<ActionCard> ActionCard::decode(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  const std::optional<json> parsed = readStoredJson(*text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const json& j = *parsed;
  ActionCard card;
  const auto items = j.find("items");
  if (!jsonfield::requiredString(j, "of", card.of) || items == j.end() || !items->is_array()) {
    return std::nullopt;
  }
  for (const json& i : *items) {
    auto item = decodeItem(i);
    if (!item) return std::nullopt;
    card.items.push_back(std::move(*item));
  }
  return card;
}

std::optional<std::string> ActionCard::jsonString() const {
  json arr = json::array();
  for (const ActionItem& item : items) {
    json i{{"id", item.id}, {"title", item.title}};
    if (item.destructive) i["destructive"] = *item.destructive;
    arr.push_back(std::move(i));
  }
  return jsonfield::compact(json{{"of", of}, {"items", std::move(arr)}});
}

std::optional<ActionCardText> actionCardText(const std::string& text) {
  auto marked = markedText(text, "actions", "\"actions\"");
  if (!marked) return std::nullopt;
  auto actions = jsonfield::compact(marked->first);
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
  return jsonfield::compact(json{{"action", json{{"of", of}, {"id", id}}}, {"text", text}});
}

std::optional<std::string> actionReplyJSON(const std::optional<std::string>& cardJSON) {
  const auto card = ActionCard::decode(cardJSON);
  if (!card || card->items.size() != 1) return std::nullopt;
  return actionReplyJSON(card->of, card->items[0].id, card->items[0].title);
}

}  // namespace kandro::store
