#include "app/chat/message_payloads.h"

#include "app/chat/history/row_folds.h"
#include "app/store/text_entity_json.h"

#include <nlohmann/json.hpp>

#include <QString>

namespace kandro::chat {
namespace {

using nlohmann::json;

template <typename T>
void putIf(json& j, const char* key, const std::optional<T>& v) {
  if (v) j[key] = *v;
}

std::string dump(const json& j) {
  // Invalid UTF-8 in a user's text is replaced rather than failing the send.
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace

std::string entitiesJSON(const std::vector<TextEntity>& entities) {
  return store::encodeTextEntities(entities);
}

std::optional<std::vector<TextEntity>> decodeEntities(const std::string& text) {
  return rowfold::decodeEntities(text);
}

std::string quotingWireText(const std::vector<QuoteItem>& quotes, const std::string& text) {
  if (quotes.empty()) return text;
  return QuotedMessagePayload{{quotes}, text}.encode().value_or(text);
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
