// The rules of a poll card: what it shows of a `PollState` (results,
// percentages, bars, the marker of each option, which options react) and
// what a tap or "Answer" hands back. A card that takes votes has a vote
// callback; one without it (a preview of a poll being written) is read-only.
// While a quiz is unanswered and takes votes, taps only mark options; the
// marks are the card's own and leave it as one answer.
//
// Thread safety: pure functions over values, safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <set>

#include "app/store/row_types.h"

namespace kandro::chat {

using PollMarks = std::set<std::int64_t>;

// What a card derives from its state each time it is drawn.
struct PollCardFacts {
  bool resultsVisible = false;  // the own choice is made, or results show anyway
  bool marking = false;         // an unanswered quiz on a card that takes votes
  bool answeredQuiz = false;
  std::int64_t total = 0;  // the sum of the counts
};

PollCardFacts pollCardFacts(const store::PollState& state, bool takesVotes);

// The share of all votes that `count` has, 0 when nobody voted.
double pollShare(std::int64_t count, std::int64_t total);
// The share in whole percent, halves rounded away from zero (12.5 gives 13).
// The options are rounded one by one and need not add up to 100.
int pollPercentage(std::int64_t count, std::int64_t total);

enum class PollTone { accent, green, red, secondary };

struct PollMarker {
  const char* symbol;
  PollTone tone;
  friend bool operator==(const PollMarker&, const PollMarker&) = default;
};

// The symbol in front of the option `index`: right and wrong choices of an
// answered quiz, ticked or empty squares while marking, and otherwise the
// own choices ticked and the others empty (squares when several answers
// are allowed).
PollMarker pollMarker(const store::PollState& state, const PollCardFacts& facts,
                      const PollMarks& marked, std::int64_t index);

// Whether the option `index` reacts to taps: never on a read-only card; while
// marking always; otherwise when a tap means an action.
bool pollOptionEnabled(const store::PollState& state, const PollCardFacts& facts, bool takesVotes,
                       std::int64_t index);

// A tap on the option `index`: while marking it toggles the mark and sends
// nothing; otherwise the action that the tap means, none on a read-only card.
struct PollTap {
  PollMarks marked;
  std::optional<store::PollAction> action;
};
PollTap pollTap(const store::PollState& state, bool takesVotes, const PollMarks& marked,
                std::int64_t index);

// "Answer": the marked options in ascending order, none on a read-only card
// or without marks (an answer is never empty). The card empties its marks
// either way.
std::optional<store::PollAction> pollAnswer(bool takesVotes, const PollMarks& marked);

}  // namespace kandro::chat
