#include "app/chat/message_payloads.h"

#include "app/chat/messages/row_folds.h"

#include <nlohmann/json.hpp>

#include <QString>

namespace kandro::chat {
namespace {

using nlohmann::json;

template <typename T>
void putIf(json& j, const char* key, const std::optional<T>& v) {
  if (v) j[key] = *v;
}

json entityToJson(const TextEntity& e) {
  json j{{"type", e.type}, {"offset", e.offset}, {"length", e.length}};
  putIf(j, "url", e.url);
  return j;
}

json cardToJson(const ActionCard& card) {
  json items = json::array();
  for (const auto& item : card.items) {
    json i{{"id", item.id}, {"title", item.title}};
    putIf(i, "destructive", item.destructive);
    items.push_back(std::move(i));
  }
  return json{{"of", card.of}, {"items", std::move(items)}};
}

std::string dump(const json& j) {
  // Invalid UTF-8 in a user's text is replaced rather than failing the send.
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

std::string entitiesJSON(const std::vector<TextEntity>& entities) {
  if (entities.empty()) return "";
  json arr = json::array();
  for (const auto& e : entities) arr.push_back(entityToJson(e));
  return dump(arr);
}

std::optional<std::vector<TextEntity>> decodeEntities(const std::string& text) {
  return rowfold::decodeEntities(text);
}

std::string quotingWireText(const std::vector<QuoteItem>& quotes, const std::string& text) {
  if (quotes.empty()) return text;
  return QuotedMessagePayload{{quotes}, text}.encode().value_or(text);
}

std::string forwardedMessageJSON(const ForwardedMeta& meta, const std::string& text) {
  json fwd{{"original_message_id", meta.originalMessageId},
           {"original_sender_id", meta.originalSenderId}};
  putIf(fwd, "original_sender_name", meta.originalSenderName);
  putIf(fwd, "batch_id", meta.batchId);
  putIf(fwd, "original_ts", meta.originalTs);
  return dump(json{{"forward", std::move(fwd)}, {"text", text}});
}

std::string actionCardJSON(const ActionCard& card) { return dump(cardToJson(card)); }

std::optional<ActionCard> decodeActionCard(const std::optional<std::string>& text) {
  return rowfold::decodeActionCard(text);
}

std::string actionReplyJSON(const std::string& of, const std::string& itemId,
                            const std::string& title) {
  return dump(json{{"action", json{{"of", of}, {"id", itemId}}}, {"text", title}});
}

std::optional<std::string> actionReplyOfStoredCard(const std::optional<std::string>& actionsJSON) {
  const auto card = decodeActionCard(actionsJSON);
  if (!card || card->items.size() != 1) return std::nullopt;
  return actionReplyJSON(card->of, card->items[0].id, card->items[0].title);
}

std::string contentReportJSON(const ContentReport& r) {
  json j{{"target", r.target}, {"reason", r.reason}, {"forwards", r.forwards}};
  putIf(j, "user", r.user);
  putIf(j, "room", r.room);
  putIf(j, "message_id", r.messageId);
  putIf(j, "sent_at", r.sentAt);
  putIf(j, "comment", r.comment);
  putIf(j, "thumb", r.thumb);
  putIf(j, "app", r.app);
  return dump(j);
}

}  // namespace kandro::chat
