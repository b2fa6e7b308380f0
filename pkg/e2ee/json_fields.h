// How the library's JSON records read through the one record reader
// (internal/json): the rules they read by, byte fields as base64url text, and
// the nlohmann hook every record's from_json goes through.
//
// Rules: every key a record names must be there; a text, number, boolean or
// nested record must not be null, while a byte field, a `to` map or a list
// may be (it reads as empty); numbers are integers of their declared width,
// never fractions; a list or map element of bytes may be null, a record in a
// list may not. Each reader throws nlohmann::json::other_error with the text
// "e2ee: malformed data" for anything else, which fromJsonText turns into
// ErrMalformed.
// Thread safety: pure functions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "internal/json/record_reader.h"
#include "pkg/e2ee/bytes.h"
#include "pkg/e2ee/errors.h"

namespace kandro::json::rec {

// Base64url text, with or without padding; null reads as no bytes.
template <>
struct Reader<e2ee::Bytes> {
  static constexpr bool kNeedsRaw = false;
  static Outcome read(const Json& v, std::string_view, e2ee::Bytes& out, const Rules&) {
    if (v.is_null()) return out = e2ee::Bytes(), Outcome{};
    if (!v.is_string()) return wrongType("a base64url string", v);
    if (!out.UnmarshalText(v.get_ref<const std::string&>()).ok()) {
      return FieldError{"", "illegal base64 data"};
    }
    return {};
  }
};

}  // namespace kandro::json::rec

namespace kandro::e2ee::jsonfield {

inline constexpr kandro::json::jsonfield::ReadRules kRecordRules{.nullRecords = false};

[[noreturn]] inline void malformed(const nlohmann::json& j) {
  throw nlohmann::json::other_error::create(501, ErrMalformed.message(), &j);
}

// The record `out` read from `j` (the body of its from_json).
template <typename T>
void readRecord(const nlohmann::json& j, T& out) {
  if (kandro::json::rec::readValue(j, out, kRecordRules)) malformed(j);
}

// One value that must not be null, for readers of documents that are not
// records of this library.
template <typename T>
T readPresent(const nlohmann::json& j) {
  T out{};
  if (j.is_null() || kandro::json::rec::readValue(j, out, kRecordRules)) malformed(j);
  return out;
}

inline uint64_t readU64(const nlohmann::json& j) { return readPresent<uint64_t>(j); }
inline int64_t readI64(const nlohmann::json& j) { return readPresent<int64_t>(j); }
inline std::string readString(const nlohmann::json& j) { return readPresent<std::string>(j); }

}  // namespace kandro::e2ee::jsonfield
