// `MediaPayload`: the media record of one picture, video, GIF, sticker, voice
// or video note, as carried in messages and in a channel post's media list.
//
// Decoding is strict like the rest of the app's record decoding: "file_id" and
// "type" must be texts, every other known key must have its type when present
// (null counts as absent), and one bad record fails the whole list.
//
// Thread safety: value types and pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "internal/errors/result.h"

namespace kandro::store {

struct MediaPayload {
  std::string fileId;
  std::string type;
  std::optional<std::string> mime;
  std::optional<std::int64_t> size;
  std::optional<std::int64_t> w;
  std::optional<std::int64_t> h;
  std::optional<std::int64_t> durationMs;
  std::optional<std::string> thumb;
  std::optional<std::int64_t> expiresAt;
  std::optional<std::string> store;
  std::optional<std::string> caption;
  std::optional<nlohmann::json> entities;
  std::optional<bool> spoiler;
  std::optional<std::string> key;
  std::optional<std::string> name;
};

Result<MediaPayload> decodeMediaPayload(const nlohmann::json& j);
// A JSON array text of media records.
Result<std::vector<MediaPayload>> decodeMediaList(std::string_view text);

// Standard base64 with padding; any character outside the alphabet (a line
// break included) fails the decoding.
std::optional<std::vector<std::uint8_t>> decodeBase64Strict(std::string_view text);

}  // namespace kandro::store
