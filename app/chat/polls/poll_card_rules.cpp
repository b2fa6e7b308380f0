#include "app/chat/polls/poll_card_rules.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kandro::chat {

PollCardFacts pollCardFacts(const store::PollState& state, bool takesVotes) {
  PollCardFacts f;
  const bool quiz = state.poll.quiz.has_value();
  f.resultsVisible = !state.mine.empty() || state.seesResults;
  f.marking = quiz && state.mine.empty() && takesVotes;
  f.answeredQuiz = quiz && !state.mine.empty();
  f.total = std::accumulate(state.votes.begin(), state.votes.end(), std::int64_t{0});
  return f;
}

double pollShare(std::int64_t count, std::int64_t total) {
  if (total <= 0) return 0.0;
  return static_cast<double>(count) / static_cast<double>(total);
}

int pollPercentage(std::int64_t count, std::int64_t total) {
  // std::round takes halves away from zero.
  return static_cast<int>(std::round(pollShare(count, total) * 100.0));
}

PollMarker pollMarker(const store::PollState& state, const PollCardFacts& facts,
                      const PollMarks& marked, std::int64_t index) {
  const bool mine = state.mine.count(index) > 0;
  if (facts.answeredQuiz) {
    const auto& correct = state.poll.quiz->correct;
    if (std::find(correct.begin(), correct.end(), index) != correct.end()) {
      return {"checkmark.circle.fill", PollTone::green};
    }
    if (mine) return {"xmark.circle.fill", PollTone::red};
    return {"circle", PollTone::secondary};
  }
  if (facts.marking) {
    if (marked.count(index) > 0) return {"checkmark.square.fill", PollTone::accent};
    return {"square", PollTone::secondary};
  }
  if (mine) return {"checkmark.circle.fill", PollTone::accent};
  return {state.poll.multiple == true ? "square" : "circle", PollTone::secondary};
}

bool pollOptionEnabled(const store::PollState& state, const PollCardFacts& facts, bool takesVotes,
                       std::int64_t index) {
  return takesVotes && (facts.marking || state.action(index).has_value());
}

PollTap pollTap(const store::PollState& state, bool takesVotes, const PollMarks& marked,
                std::int64_t index) {
  PollTap tap{marked, std::nullopt};
  if (pollCardFacts(state, takesVotes).marking) {
    if (!tap.marked.erase(index)) tap.marked.insert(index);
    return tap;
  }
  if (takesVotes) tap.action = state.action(index);
  return tap;
}

std::optional<store::PollAction> pollAnswer(bool takesVotes, const PollMarks& marked) {
  if (!takesVotes || marked.empty()) return std::nullopt;
  return store::PollAction{store::PollAnswer(marked.begin(), marked.end())};
}

}  // namespace kandro::chat
