// The folds and decoders the message list builder runs over one chat's
// stored events and JSON fields: reaction chips, receipt watermarks, played
// sets, channel reaction counts, poll tallies and the JSON texts a stored
// message carries (text entities, action cards, polls, counts).
//
// A JSON text that is absent or does not decode gives no value (or an empty
// list); nothing here reports an error.
//
// Thread safety: pure functions and value types, safe from any thread; the
// store rows they read must be read on the store's (main) thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "app/store/row_types.h"
#include "app/store/storage_service.h"

namespace kandro::chat::rowfold {

using ReactionMap = std::map<std::string, std::vector<store::ReactionSummary>>;

// A sender's reactions in force on one message beyond this many (the later
// ones) are not counted.
inline constexpr std::size_t kCountedReactionsPerSender = 3;

// Folds "reaction" events (of any messages, in any order) into the chips of
// each target wire id. For each message, sender and emoji the event with the
// greatest (timestamp, event id) decides whether the reaction is on; of two
// events equal in both the first one seen stays. Each sender counts with at
// most their three earliest reactions in force. Chips come in the order of
// their earliest counted reaction, then by emoji text; `mine` is set when one
// of the counted senders is `selfId`. Events of other kinds and emojis that
// are not one single emoji are skipped; a message with nothing counted has no
// entry. Senders, emojis and ids compare in their canonical (NFC) forms.
ReactionMap reactionSummaries(const std::vector<store::EventPtr>& events,
                              const std::string& selfId);

// The chips of channel posts from their stored counts (emoji order) and the
// emojis the own account put on them; posts without a wire id are skipped.
ReactionMap channelReactionSummaries(std::span<const store::MessagePtr> messages);

// How far the peer's receipts reach: the latest target time of its
// "receipt" events, "played" receipts aside (`StoredEvents::receiptReach`).
// A read receipt also moves the delivered watermark.
struct Watermarks {
  std::optional<store::Date> deliveredUpTo;
  std::optional<store::Date> readUpTo;

  // `pending` picks pending over sent when no watermark covers the message.
  store::DeliveryMark mark(store::Date messageTime, bool pending, bool readReceipts) const;
};

// The wire ids that `peer` reported "played".
std::set<std::string> playedBy(const std::vector<store::EventPtr>& events, const std::string& peer);

// The wire ids that `sender` played ("played" receipts) or marked "heard":
// `StoredEvents::playedMessageIds` over events already fetched.
std::set<std::string> playedOrHeardBy(const std::vector<store::EventPtr>& events,
                                      const std::string& sender);

// Media kinds whose playing the peer reports: video, voice and video notes.
bool isTimedMedia(const std::optional<std::string>& mediaType);

std::optional<std::vector<store::TextEntity>> decodeEntities(
    const std::optional<std::string>& json);
std::optional<store::PollPayload> decodePoll(const std::optional<std::string>& json);
// A JSON array of integers; an empty list when absent or invalid.
std::vector<std::int64_t> decodeIntList(const std::optional<std::string>& json);

struct Vote {
  std::string voter;
  std::vector<std::int64_t> options;
  store::Date at;
};

struct Tally {
  std::vector<std::int64_t> counts;  // one entry per option
  std::vector<std::int64_t> mine;    // ascending, each once
};

// Counts open-poll votes per option. With `oneVotePerVoter` only each voter's
// first vote counts; otherwise each voter's latest vote is their choice.
// Option indexes outside the poll are ignored.
Tally tally(const std::vector<Vote>& votes, std::size_t optionCount, bool oneVotePerVoter,
            const std::string& selfId);

}  // namespace kandro::chat::rowfold
