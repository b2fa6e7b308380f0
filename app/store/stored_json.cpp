#include "app/store/stored_json.h"

namespace kandro::store {

using nlohmann::json;

std::optional<json> markedStoredObject(const std::string& text, const char* quotedMarker) {
  if (text.empty() || text.front() != '{' || text.find(quotedMarker) == std::string::npos) {
    return std::nullopt;
  }
  std::optional<json> j = readStoredJson(text);
  if (!j || !j->is_object()) return std::nullopt;
  return j;
}

std::optional<std::string> compactStoredJson(const json& j) {
  try {
    return j.dump();
  } catch (const json::type_error&) {
    return std::nullopt;
  }
}

}  // namespace kandro::store
