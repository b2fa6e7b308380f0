// What a tap on a poll option means, and when two poll states or actions
// are the same.
#include <gtest/gtest.h>

#include <array>

#include "app/store/row_types.h"

namespace kandro::store {
namespace {

PollState stateOf(std::optional<bool> multiple, bool quiz, std::set<std::int64_t> mine) {
  PollState s;
  s.poll.question = "Q";
  s.poll.options = {"a", "b", "c"};
  s.poll.multiple = multiple;
  if (quiz) s.poll.quiz = PollQuiz{{1}, std::string("because")};
  s.votes = {0, 0, 0};
  s.mine = std::move(mine);
  return s;
}

TEST(PollStateAction, WhatATapOnAnOptionMeans) {
  struct Case {
    const char* name;
    PollState state;
    std::int64_t index;
    std::optional<PollAction> expected;
  };
  const std::array<Case, 12> cases{{
      {"quiz, unanswered", stateOf(std::nullopt, true, {}), 0, std::nullopt},
      {"quiz, answered, own option", stateOf(std::nullopt, true, {2}), 2, std::nullopt},
      {"quiz, answered, other option", stateOf(true, true, {2}), 0, std::nullopt},
      {"nothing chosen, first", stateOf(std::nullopt, false, {}), 0, PollVote{0, false}},
      {"nothing chosen, last", stateOf(std::nullopt, false, {}), 2, PollVote{2, false}},
      {"single choice, own option", stateOf(false, false, {2}), 2, PollVote{2, true}},
      {"single choice, another option", stateOf(false, false, {2}), 0, PollVote{0, false}},
      {"multiple, own option", stateOf(true, false, {2}), 2, PollVote{2, true}},
      {"multiple, another option", stateOf(true, false, {2}), 0, PollVote{0, false}},
      {"multiple absent, own option", stateOf(std::nullopt, false, {2}), 2, PollVote{2, true}},
      // The index is not checked against the options.
      {"outside the options", stateOf(std::nullopt, false, {}), 7, PollVote{7, false}},
      {"negative", stateOf(std::nullopt, false, {}), -1, PollVote{-1, false}},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.state.action(c.index), c.expected);
  }
}

TEST(PollStateAction, ActionsAreEqualOnlyWithTheSameCaseAndPayload) {
  struct Case {
    const char* name;
    PollAction a;
    PollAction b;
    bool equal;
  };
  const std::array<Case, 6> cases{{
      {"same vote", PollVote{1, false}, PollVote{1, false}, true},
      {"vote and its withdrawal", PollVote{1, false}, PollVote{1, true}, false},
      {"votes for different options", PollVote{1, false}, PollVote{2, false}, false},
      {"same answer", PollAnswer{0, 2}, PollAnswer{0, 2}, true},
      {"answer in another order", PollAnswer{0, 2}, PollAnswer{2, 0}, false},
      {"a vote is no answer", PollVote{0, false}, PollAnswer{0}, false},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.a == c.b, c.equal);
  }
}

TEST(PollStateAction, StatesCompareEveryFieldAndTheOwnChoicesAsSets) {
  PollState base = stateOf(true, false, {});
  base.votes = {3, 1, 0};
  PollState a = base;
  a.mine.insert(2);
  a.mine.insert(0);
  PollState b = base;
  b.mine.insert(0);
  b.mine.insert(2);
  EXPECT_EQ(a, b) << "the order of choosing does not matter";

  PollState votes = a;
  votes.votes = {1, 3, 0};
  EXPECT_NE(a, votes);
  PollState sees = a;
  sees.seesResults = true;
  EXPECT_NE(a, sees);
  PollState poll = a;
  poll.poll.multiple = false;
  EXPECT_NE(a, poll);
  PollState mine = a;
  mine.mine.erase(2);
  EXPECT_NE(a, mine);
}

}  // namespace
}  // namespace kandro::store
