#include "app/store/post_votes.h"

#include <algorithm>
#include <set>

namespace kandro::store {
namespace {

template <typename T>
bool holds(const std::vector<T>& list, const T& value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

template <typename T>
void eraseAll(std::vector<T>& list, const T& value) {
  list.erase(std::remove(list.begin(), list.end(), value), list.end());
}

void decrement(std::vector<std::int64_t>& counts, std::int64_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= counts.size()) return;
  auto& n = counts[static_cast<std::size_t>(index)];
  n = std::max<std::int64_t>(n - 1, 0);
}

bool inPoll(const PollPayload& poll, std::int64_t option) {
  return option >= 0 && static_cast<std::size_t>(option) < poll.options.size();
}

}  // namespace

bool applyOwnReaction(ReactionState& state, const std::string& emoji, bool remove) {
  if (!remove) {
    if (holds(state.mine, emoji)) return false;
    state.mine.push_back(emoji);
    ++state.counts[emoji];
    return true;
  }
  if (!holds(state.mine, emoji)) return false;
  eraseAll(state.mine, emoji);
  auto it = state.counts.find(emoji);
  const std::int64_t left =
      std::max<std::int64_t>((it == state.counts.end() ? 1 : it->second) - 1, 0);
  if (left == 0) {
    state.counts.erase(emoji);
  } else {
    it->second = left;
  }
  return true;
}

bool isSingleChoice(const PollPayload& poll) { return poll.quiz || poll.multiple != true; }

void extendCounts(VoteState& state, std::size_t optionCount) {
  if (state.counts.size() < optionCount) state.counts.resize(optionCount, 0);
}

bool applyOwnVote(const PollPayload& poll, VoteState& state, std::int64_t option, bool remove) {
  if (!inPoll(poll, option)) return false;
  extendCounts(state, poll.options.size());
  if (!remove) {
    if (holds(state.mine, option)) return false;
    if (isSingleChoice(poll)) {
      for (std::int64_t old : state.mine) decrement(state.counts, old);
      state.mine.clear();
    }
    state.mine.push_back(option);
    ++state.counts[static_cast<std::size_t>(option)];
    return true;
  }
  if (!holds(state.mine, option)) return false;
  eraseAll(state.mine, option);
  decrement(state.counts, option);
  return true;
}

bool applyOwnAnswer(const PollPayload& poll, VoteState& state, const PollAnswer& options) {
  if (!state.mine.empty()) return false;
  extendCounts(state, poll.options.size());
  std::set<std::int64_t> chosen;
  for (std::int64_t i : options) {
    if (inPoll(poll, i)) chosen.insert(i);
  }
  for (std::int64_t i : chosen) ++state.counts[static_cast<std::size_t>(i)];
  state.mine.assign(chosen.begin(), chosen.end());
  return true;
}

std::vector<std::int64_t> openPollChoice(const PollPayload& poll,
                                         const std::vector<std::int64_t>& current,
                                         const PollAction& action) {
  if (const auto* answer = std::get_if<PollAnswer>(&action)) return *answer;
  const PollVote& vote = std::get<PollVote>(action);
  if (poll.multiple == true) {
    std::vector<std::int64_t> next = current;
    if (vote.remove) {
      eraseAll(next, vote.option);
      return next;
    }
    std::set<std::int64_t> picked(next.begin(), next.end());
    picked.insert(vote.option);
    return {picked.begin(), picked.end()};
  }
  if (vote.remove) return {};
  return {vote.option};
}

}  // namespace kandro::store
