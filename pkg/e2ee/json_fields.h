// Strict readers of the integer members of the library's JSON records.
//
// nlohmann's own conversions wrap out-of-range numbers and turn floats into
// integers; a record from the wire must instead fail whole. Each reader throws
// nlohmann::json::other_error with the text "e2ee: malformed data" for a value
// of the wrong type or range, which fromJsonText turns into ErrMalformed.
// Thread safety: pure functions.
#pragma once

#include <cstdint>
#include <limits>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "pkg/e2ee/bytes.h"
#include "pkg/e2ee/errors.h"

namespace kandro::e2ee::jsonfield {

[[noreturn]] inline void malformed(const nlohmann::json& j) {
  throw nlohmann::json::other_error::create(501, ErrMalformed.message(), &j);
}

inline uint64_t readU64(const nlohmann::json& j) {
  if (!j.is_number_unsigned()) malformed(j);
  return j.get<uint64_t>();
}

inline uint32_t readU32(const nlohmann::json& j) {
  const uint64_t v = readU64(j);
  if (v > std::numeric_limits<uint32_t>::max()) malformed(j);
  return static_cast<uint32_t>(v);
}

inline int64_t readI64(const nlohmann::json& j) {
  if (j.is_number_unsigned()) {
    if (j.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      malformed(j);
    }
    return static_cast<int64_t>(j.get<uint64_t>());
  }
  if (!j.is_number_integer()) malformed(j);
  return j.get<int64_t>();
}

inline std::string readString(const nlohmann::json& j) {
  if (!j.is_string()) malformed(j);
  return j.get<std::string>();
}

inline bool readBool(const nlohmann::json& j) {
  if (!j.is_boolean()) malformed(j);
  return j.get<bool>();
}

// A `to` map of sealed entries: an object of texts; null reads as empty.
inline std::map<std::string, Bytes> readEntries(const nlohmann::json& j) {
  if (j.is_null()) return {};
  if (!j.is_object()) malformed(j);
  return j.get<std::map<std::string, Bytes>>();
}

}  // namespace kandro::e2ee::jsonfield
