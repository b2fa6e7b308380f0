#include "app/store/text_entity_json.h"

#include <nlohmann/json.hpp>

#include "app/store/stored_json.h"

namespace kandro::store {

std::optional<std::vector<TextEntity>> decodeTextEntities(std::string_view text) {
  using nlohmann::json;
  if (text.empty()) return std::nullopt;
  const std::optional<json> arr = readStoredJson(text);
  if (!arr || !arr->is_array()) return std::nullopt;
  std::vector<TextEntity> out;
  out.reserve(arr->size());
  for (const auto& j : *arr) {
    if (!j.is_object()) return std::nullopt;
    const auto type = j.find("type");
    const auto offset = j.find("offset");
    const auto length = j.find("length");
    if (type == j.end() || !type->is_string()) return std::nullopt;
    if (offset == j.end() || !offset->is_number_integer()) return std::nullopt;
    if (length == j.end() || !length->is_number_integer()) return std::nullopt;
    TextEntity e;
    e.type = type->get<std::string>();
    e.offset = offset->get<std::int64_t>();
    e.length = length->get<std::int64_t>();
    if (const auto url = j.find("url"); url != j.end() && !url->is_null()) {
      if (!url->is_string()) return std::nullopt;
      e.url = url->get<std::string>();
    }
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace kandro::store
