// Byte-level helpers over JSON text: the exact text of each member of an
// object or element of an array, so that raw JSON fields keep the bytes they
// arrived with.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kandro::json {

// The members of the object whose text is `object` (which must be valid JSON
// and an object), as (decoded key, exact value text) in document order.
std::vector<std::pair<std::string, std::string_view>> jsonObjectMembers(std::string_view object);

// The exact text of each element of the valid JSON array `array`.
std::vector<std::string_view> jsonArrayElements(std::string_view array);

}  // namespace kandro::json
