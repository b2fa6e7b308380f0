// Reading and writing the library's JSON records as text with Result errors.
//
// Records convert through nlohmann::json (to_json/from_json beside each type).
// A byte field that does not decode, a missing key or a value of the wrong type
// fails the whole record with "e2ee: malformed data".
// Thread safety: pure functions.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "internal/errors/result.h"
#include "pkg/e2ee/errors.h"

namespace kandro::e2ee {

template <typename T>
Result<T> fromJsonText(std::string_view text) {
  try {
    return nlohmann::json::parse(text).get<T>();
  } catch (const nlohmann::json::exception&) {
    return ErrMalformed;
  }
}

template <typename T>
std::string toJsonText(const T& value) {
  return nlohmann::json(value).dump();
}

}  // namespace kandro::e2ee
