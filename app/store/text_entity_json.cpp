#include "app/store/text_entity_json.h"

#include <nlohmann/json.hpp>

#include "app/store/stored_json.h"
#include "internal/json/record_reader.h"

namespace kandro::store {

std::optional<std::vector<TextEntity>> decodeTextEntities(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const std::optional<nlohmann::json> arr = readStoredJson(text);
  if (!arr || !arr->is_array()) return std::nullopt;
  std::vector<TextEntity> out;
  if (kandro::json::rec::readValue(*arr, out, kStoredJsonRules)) return std::nullopt;
  return out;
}

std::string encodeTextEntities(const std::vector<TextEntity>& entities) {
  using nlohmann::json;
  if (entities.empty()) return {};
  json out = json::array();
  for (const TextEntity& e : entities) {
    json item = json::object();
    item["type"] = e.type;
    item["offset"] = e.offset;
    item["length"] = e.length;
    if (e.url) item["url"] = *e.url;
    out.push_back(std::move(item));
  }
  // Objects come out with their keys sorted; the SDK reads keys by name.
  return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace kandro::store
