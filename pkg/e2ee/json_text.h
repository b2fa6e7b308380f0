// Reading and writing the library's JSON records as text with Result errors.
//
// Records are written through nlohmann::ordered_json, so that their keys come
// out in each record's own order (to_json beside each type lists them), and
// read through nlohmann::json, which takes the keys in any order. A byte
// field that does not decode, a missing key or a value of the wrong type fails
// the whole record with "e2ee: malformed data", and so does text over the
// reader's limits.
// Thread safety: pure functions.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "internal/errors/result.h"
#include "internal/json/json_reader.h"
#include "pkg/e2ee/errors.h"

namespace kandro::e2ee {

template <typename T>
Result<T> fromJsonText(std::string_view text,
                       const kandro::json::Limits& limits = kandro::json::kDefaultLimits) {
  const auto doc = kandro::json::parse(text, limits);
  if (!doc) return ErrMalformed;
  try {
    return doc->get<T>();
  } catch (const nlohmann::json::exception&) {
    return ErrMalformed;
  }
}

// The record's JSON text, keys in the record's order. Use this (or
// nlohmann::ordered_json) to write any record of this library: a plain
// nlohmann::json does not take them, as it would sort the keys.
template <typename T>
std::string toJsonText(const T& value) {
  return nlohmann::ordered_json(value).dump();
}

}  // namespace kandro::e2ee
