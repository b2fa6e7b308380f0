// The records of channel posts and polls, and the texts in which a stored
// message keeps a post's poll, reaction counts, own reactions, vote counts
// and own votes.
//
// Decoding is strict: a required key that is missing, or a present value of
// the wrong JSON type, fails the whole record (null counts as absent). Keys a
// record does not name are skipped. A quiz's "correct" is read as one integer
// or as a list of integers, and always written as a list. Encoding leaves out
// members that are none and never writes null.
//
// The text writers give none for an absent or empty map or list, so an empty
// value is never stored as "{}" or "[]"; the readers turn any text that does
// not decode into none, an empty list or an empty map.
//
// Thread safety: pure functions and value types, safe from any thread; the
// message rows they read belong to the store's (main) thread.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/store/chat_message.h"
#include "app/store/media_payload.h"
#include "app/store/row_types.h"

namespace kandro::store {

// The body of one channel post; every member optional.
struct PostBody {
  std::optional<std::string> text;
  std::optional<std::vector<TextEntity>> entities;
  std::optional<std::vector<MediaPayload>> media;
  std::optional<PollPayload> poll;
};

std::optional<PollPayload> decodePoll(const nlohmann::json& j);
// The poll as JSON: "question", "options", then "multiple", "quiz" (with
// "correct" and "explanation") and "open" when present.
nlohmann::json pollJson(const PollPayload& poll);
// `pollJson` as compact UTF-8 text: the form of a message's `pollJSON` and
// of the poll handed to the SDK.
std::string pollText(const PollPayload& poll);
// The poll a stored text holds; none when absent or it does not decode.
std::optional<PollPayload> storedPoll(const std::optional<std::string>& text);

// The `post` of an incoming post's envelope {"post": {...}}; none when the
// text is not JSON, has no "post" or the post does not decode.
std::optional<PostBody> decodePostEnvelope(std::string_view text);

// Stored-text writers.
std::optional<std::string> reactionCountsText(
    const std::optional<std::map<std::string, std::int64_t>>& counts);
std::optional<std::string> listText(const std::optional<std::vector<std::string>>& list);
std::optional<std::string> listText(const std::optional<std::vector<std::int64_t>>& list);

// Stored-text readers.
std::optional<std::vector<std::int64_t>> storedIndexList(const std::optional<std::string>& text);
std::vector<std::string> storedMyReactions(const KandroChatMessage& message);
std::map<std::string, std::int64_t> storedReactionCounts(const KandroChatMessage& message);

}  // namespace kandro::store
