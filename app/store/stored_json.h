// The reader of the JSON that the chat store keeps in its rows and of the JSON
// texts that messages carry: media records and lists, formatting, quotes,
// forwards, posts, polls, action cards. All of it came in one message, whose
// frame is at most 10 MiB on any transport, or was written here from one.
//
// Thread safety: pure functions; safe from any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "internal/json/json_reader.h"
#include "internal/json/json_record.h"

namespace kandro::store {

inline constexpr kandro::json::Limits kStoredJsonLimits = kandro::json::kDefaultLimits;

// `text` as one JSON value within kStoredJsonLimits; none when it is not one
// or is over them, and then it reads as malformed.
inline std::optional<nlohmann::json> readStoredJson(std::string_view text) {
  return kandro::json::parse(text, kStoredJsonLimits);
}

// The rules the store's records read by: a key that must be there is
// neither missing nor null, an integer may be written as a whole number
// (2.0), and a list holds no nulls.
inline constexpr kandro::json::jsonfield::ReadRules kStoredJsonRules{.wholeNumbers = true,
                                                                     .nullElements = false};

// The text parsed as a JSON object, only when its very first character is
// "{" and it holds `quotedMarker` (the member name in double quotes) as a
// plain substring; those two cheap tests keep ordinary texts away from the
// parser.
std::optional<nlohmann::json> markedStoredObject(const std::string& text, const char* quotedMarker);

// Compact JSON; none when a string in it is not valid UTF-8.
std::optional<std::string> compactStoredJson(const nlohmann::json& j);

}  // namespace kandro::store
