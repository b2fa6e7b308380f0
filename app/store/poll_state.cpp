#include "app/store/row_types.h"

namespace kandro::store {

std::optional<PollAction> PollState::action(std::int64_t index) const {
  if (poll.quiz) return std::nullopt;
  return PollAction{PollVote{index, mine.count(index) > 0}};
}

}  // namespace kandro::store
