// How app/client reads the SDK's callback documents through the one record
// reader: the rules every record here reads by, media records through the
// store's own reader, and the reading of a whole document. Internal to
// app/client; each record lists its fields beside its decoder (the group
// records in group_records.h).
//
// Rules: text must be a JSON string and booleans JSON booleans; an integer
// must be whole and fit its declared width (a number written with a fraction
// or exponent passes only when it is whole and exact); a list holds no nulls;
// bytes are padded standard base64 without line breaks; a required member
// that is missing or null fails; an optional member that is missing or null
// stays absent; unknown members are ignored. A document must be an object.
//
// Thread safety: pure functions; safe from any thread.
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/client/callback_payloads.h"
#include "app/store/media_payload.h"
#include "internal/json/record_reader.h"

namespace kandro::app {

inline constexpr kandro::json::jsonfield::ReadRules kCallbackJsonRules{
    .wholeNumbers = true, .nullElements = false, .strictBase64 = true};

// `text` as one JSON object within kCallbackDocumentLimits; none when it is
// not one or is over the limits.
inline std::optional<nlohmann::json> parseCallbackObject(std::string_view text) {
  std::optional<nlohmann::json> doc = kandro::json::parse(text, kCallbackDocumentLimits);
  if (!doc || !doc->is_object()) return std::nullopt;
  return doc;
}

// The record `T` of a whole document; ErrPayloadDecode on any failure.
template <typename T>
Result<T> readCallbackDocument(std::string_view text) {
  const std::optional<nlohmann::json> doc = parseCallbackObject(text);
  if (!doc) return ErrPayloadDecode;
  T out{};
  if (kandro::json::rec::readValue(*doc, out, kCallbackJsonRules)) return ErrPayloadDecode;
  return out;
}

}  // namespace kandro::app

namespace kandro::json::rec {

// A media record reads by the store's reader of media records, wherever a
// callback document holds one.
template <>
struct Reader<store::MediaPayload> {
  static constexpr bool kNeedsRaw = false;
  static Outcome read(const Json& v, std::string_view, store::MediaPayload& out, const Rules&) {
    auto decoded = store::decodeMediaPayload(v);
    if (!decoded.ok()) return FieldError{"", "not a media record"};
    out = std::move(*decoded);
    return {};
  }
};

}  // namespace kandro::json::rec
