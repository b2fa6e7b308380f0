// The arithmetic behind the user's own reactions and votes on channel posts:
// how a reaction, a vote, a retraction or a whole answer changes the counts
// and own choices that a post shows before the service's counts arrive, and
// which options an open-poll vote sends.
//
// Every function changes only the values handed in and answers whether it
// changed anything; a refused action (a repeat, taking back what is not
// there, an option outside the poll, a second answer) leaves them as they
// were.
//
// Thread safety: pure functions over values, safe from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "app/store/row_types.h"

namespace kandro::store {

// A post's reaction counts (emoji -> count) and the own reaction emoji.
struct ReactionState {
  std::map<std::string, std::int64_t> counts;
  std::vector<std::string> mine;
};

// A poll's vote counts (one per option) and the own option indices.
struct VoteState {
  std::vector<std::int64_t> counts;
  std::vector<std::int64_t> mine;
};

// Adds the own reaction (once), or takes it back: its count drops by one,
// not below 0, and an emoji left at 0 leaves the map.
bool applyOwnReaction(ReactionState& state, const std::string& emoji, bool remove);

// One answer per voter: a quiz, or a poll whose `multiple` is not true.
bool isSingleChoice(const PollPayload& poll);

// Pads `counts` with zeros up to one entry per option; never shortens.
void extendCounts(VoteState& state, std::size_t optionCount);

// A vote for `option` (in a single-choice poll it replaces the own earlier
// choice), or its retraction. `state.counts` must already be extended.
bool applyOwnVote(const PollPayload& poll, VoteState& state, std::int64_t option, bool remove);

// A whole answer, once: the options inside the poll, each once, ascending,
// become the own choice and add one each. A voter with a choice already
// changes nothing.
bool applyOwnAnswer(const PollPayload& poll, VoteState& state, const PollAnswer& options);

// The options an open-poll vote sends, from the own standing choice
// (ascending, each once): an answer as given; in a multiple-choice poll the
// choice with the option added (sorted, once) or removed; otherwise the
// option alone, or nothing for a retraction.
std::vector<std::int64_t> openPollChoice(const PollPayload& poll,
                                         const std::vector<std::int64_t>& current,
                                         const PollAction& action);

}  // namespace kandro::store
