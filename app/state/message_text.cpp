#include "app/state/message_text.h"

#include <nlohmann/json.hpp>
#include <type_traits>

namespace kandro::state {
namespace {

using nlohmann::json;

// The body as a JSON object, only for a text that begins with "{".
std::optional<json> objectBody(const std::string& body) {
  if (body.empty() || body.front() != '{') return std::nullopt;
  json j = json::parse(body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return std::nullopt;
  return j;
}

std::optional<std::string> textWith(const std::string& body, const char* objectKey) {
  auto j = objectBody(body);
  if (!j) return std::nullopt;
  auto o = j->find(objectKey);
  auto t = j->find("text");
  if (o == j->end() || !o->is_object() || t == j->end() || !t->is_string()) return std::nullopt;
  return t->get<std::string>();
}

bool requiredString(const json& j, const char* key, std::string& out) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

// A missing or null key is absent; any other type fails.
template <typename T>
bool optionalValue(const json& j, const char* key, std::optional<T>& out) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return true;
  if constexpr (std::is_same_v<T, std::string>) {
    if (!it->is_string()) return false;
  } else {
    if (!it->is_number_integer()) return false;
  }
  out = it->get<T>();
  return true;
}

}  // namespace

std::optional<ActionCardText> actionCardText(const std::string& body) {
  auto j = objectBody(body);
  if (!j) return std::nullopt;
  auto a = j->find("actions");
  auto t = j->find("text");
  if (a == j->end() || !a->is_object() || t == j->end() || !t->is_string()) return std::nullopt;
  return ActionCardText{t->get<std::string>(), a->dump()};
}

std::optional<std::string> actionReplyText(const std::string& body) {
  return textWith(body, "action");
}

std::optional<std::string> reportCardText(const std::string& body) {
  return textWith(body, "report");
}

Unwrapped unwrapForwarded(const std::string& body) {
  Unwrapped none{std::nullopt, body};
  if (body.find("\"forward\"") == std::string::npos) return none;
  auto j = objectBody(body);
  if (!j) return none;
  auto f = j->find("forward");
  std::string text;
  if (f == j->end() || !f->is_object() || !requiredString(*j, "text", text)) return none;
  ForwardedMeta meta;
  if (!requiredString(*f, "original_message_id", meta.originalMessageId) ||
      !requiredString(*f, "original_sender_id", meta.originalSenderId) ||
      !optionalValue(*f, "original_sender_name", meta.originalSenderName) ||
      !optionalValue(*f, "batch_id", meta.batchId) ||
      !optionalValue(*f, "original_ts", meta.originalTs)) {
    return none;
  }
  return Unwrapped{std::move(meta), std::move(text)};
}

}  // namespace kandro::state
