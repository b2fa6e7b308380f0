// The formatting entities a message keeps as JSON text: an array of objects
// with a string "type", integer "offset" and "length" and an optional string
// "url" (null counts as absent). The store's write encodes a list once and
// its read decodes it once; the client's callback documents read their
// entity lists by the same field table.
//
// Thread safety: pure, safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/store/text_entity.h"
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

// The entities in list order, by the rules of the store's records (an
// integer may be written as a whole number such as 2.0; one beyond the
// signed 64-bit range is refused, as the callback documents refuse it); no
// value when the text is empty, is not JSON, is not an array or holds an
// element of another shape.
std::optional<std::vector<TextEntity>> decodeTextEntities(std::string_view json);

// The compact JSON array of the entities, keys in the order "length",
// "offset", "type", "url" (the url only when there is one), as the store
// keeps them and the SDK's formatted sends take them; "" for an empty list.
// Text that is not valid UTF-8 is replaced, never refused.
std::string encodeTextEntities(const std::vector<TextEntity>& entities);

}  // namespace kandro::store
