// Reading the formatting entities a message keeps as JSON text: an array of
// objects with a string "type", integer "offset" and "length" and an optional
// string "url" (null counts as absent).
//
// Thread safety: pure, safe from any thread.
#pragma once

#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/store/row_types.h"
#include "internal/json/json_record.h"

namespace kandro::store {

// The fields of one entity as the SDK's documents carry them, for the
// record reader (which reads them by the rules of what holds them).
constexpr auto jsonFields(const TextEntity*) {
  return std::tuple{kandro::json::required("type", &TextEntity::type),
                    kandro::json::required("offset", &TextEntity::offset),
                    kandro::json::required("length", &TextEntity::length),
                    kandro::json::omitEmpty("url", &TextEntity::url)};
}

// The entities in list order; no value when the text is empty, is not JSON,
// is not an array or holds an element of another shape.
std::optional<std::vector<TextEntity>> decodeTextEntities(std::string_view json);

}  // namespace kandro::store
