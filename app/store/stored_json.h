// The reader of the JSON that the chat store keeps in its rows and of the JSON
// texts that messages carry: media records and lists, formatting, quotes,
// forwards, posts, polls, action cards. All of it came in one message, whose
// frame is at most 10 MiB on any transport, or was written here from one.
//
// Thread safety: pure functions; safe from any thread.
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "internal/json/json_reader.h"

namespace kandro::store {

inline constexpr kandro::json::Limits kStoredJsonLimits = kandro::json::kDefaultLimits;

// `text` as one JSON value within kStoredJsonLimits; none when it is not one
// or is over them, and then it reads as malformed.
inline std::optional<nlohmann::json> readStoredJson(std::string_view text) {
  return kandro::json::parse(text, kStoredJsonLimits);
}

}  // namespace kandro::store
