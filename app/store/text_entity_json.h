// Reading the formatting entities a message keeps as JSON text: an array of
// objects with a string "type", integer "offset" and "length" and an optional
// string "url" (null counts as absent).
//
// Thread safety: pure, safe from any thread.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "app/store/row_types.h"

namespace kandro::store {

// The entities in list order; no value when the text is empty, is not JSON,
// is not an array or holds an element of another shape.
std::optional<std::vector<TextEntity>> decodeTextEntities(std::string_view json);

}  // namespace kandro::store
