// `MediaPayload`: the media record of one picture, video, GIF, sticker, voice
// or video note, as carried in messages and in a channel post's media list.
//
// Decoding is strict like the rest of the app's record decoding: "file_id" and
// "type" must be texts, every other known key must have its type when present
// (null counts as absent), and one bad record fails the whole list.
//
// Writing: `jsonString()` is the one writer of the record for the whole app
// (SDK requests, stored rows, forwards): compact, "file_id" and "type" always,
// each optional member only when present, never null.
//
// Thread safety: value types and pure functions; `applyMedia` changes the row
// given, on the thread of that row's context.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/store/chat_message.h"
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

  // The record as a JSON object, members as `jsonString()` writes them.
  nlohmann::json toJson() const;
  // The JSON text; text that is not valid UTF-8 is repaired, so there is
  // always a text in practice.
  std::optional<std::string> jsonString() const;

  // "video", "voice" and "video_note": the kinds that play for a time.
  static bool isTimedKind(const std::optional<std::string>& kind);

  friend bool operator==(const MediaPayload&, const MediaPayload&) = default;
};

Result<MediaPayload> decodeMediaPayload(const nlohmann::json& j);
// A JSON text of one media record (a stored row's, the SDK's answer to an
// upload).
Result<MediaPayload> decodeMediaPayloadText(std::string_view text);
// A JSON array text of media records.
Result<std::vector<MediaPayload>> decodeMediaList(std::string_view text);

// Copies the record's description onto a stored row, one observed change per
// field: kind, mime, size (only when the row has none yet), dimensions,
// duration, thumbnail (absent when not valid base64), expiry, store, spoiler,
// and a non-empty caption as the row's text with its entities (cleared when
// the caption has none). The file id, key and name are the caller's to keep.
void applyMedia(KandroChatMessage& row, const MediaPayload& media);

// Standard base64 with padding; any character outside the alphabet (a line
// break included) fails the decoding.
std::optional<std::vector<std::uint8_t>> decodeBase64Strict(std::string_view text);

}  // namespace kandro::store
