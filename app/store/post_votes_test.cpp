// The own-choice arithmetic of posts: reactions, votes, answers and the
// options an open-poll vote sends.
#include "app/store/post_votes.h"

#include <gtest/gtest.h>

#include <array>

namespace kandro::store {
namespace {

using Ints = std::vector<std::int64_t>;
using Counts = std::map<std::string, std::int64_t>;

PollPayload pollOf(std::size_t options, std::optional<bool> multiple = std::nullopt,
                   bool quiz = false) {
  PollPayload p;
  p.question = "Q";
  for (std::size_t i = 0; i < options; ++i) p.options.push_back("o" + std::to_string(i));
  p.multiple = multiple;
  if (quiz) p.quiz = PollQuiz{{0}, std::nullopt};
  return p;
}

TEST(OwnReaction, AddsOnceAndTakesBackToZero) {
  struct Case {
    const char* name;
    ReactionState before;
    const char* emoji;
    bool remove;
    bool changed;
    ReactionState after;
  };
  const std::array<Case, 5> cases{{
      {"add", {{{"👍", 2}}, {}}, "👍", false, true, {{{"👍", 3}}, {"👍"}}},
      {"add what is mine already", {{{"👍", 2}}, {"👍"}}, "👍", false, false, {{{"👍", 2}}, {"👍"}}},
      {"take back the last one", {{{"👍", 1}}, {"👍"}}, "👍", true, true, {{}, {}}},
      {"take back without a count", {{{"😀", 4}}, {"👍", "😀"}}, "👍", true, true, {{{"😀", 4}}, {"😀"}}},
      {"take back what is not mine", {{{"👍", 2}}, {}}, "👍", true, false, {{{"👍", 2}}, {}}},
  }};
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(applyOwnReaction(c.before, c.emoji, c.remove), c.changed);
    EXPECT_EQ(c.before.counts, c.after.counts);
    EXPECT_EQ(c.before.mine, c.after.mine);
  }
}

TEST(OwnVote, CountsFollowTheOwnChoice) {
  struct Case {
    const char* name;
    PollPayload poll;
    VoteState before;
    std::int64_t option;
    bool remove;
    bool changed;
    VoteState after;
  };
  const std::array<Case, 8> cases{{
      {"single choice moves the vote",
       pollOf(3),
       {{2, 5, 0}, {1}},
       2,
       false,
       true,
       {{2, 4, 1}, {2}}},
      {"multiple choice adds",
       pollOf(3, true),
       {{2, 5, 0}, {1}},
       2,
       false,
       true,
       {{2, 5, 1}, {1, 2}}},
      {"a multiple-choice quiz is single choice",
       pollOf(3, true, true),
       {{2, 5, 0}, {1}},
       2,
       false,
       true,
       {{2, 4, 1}, {2}}},
      {"option outside the poll", pollOf(3), {{2, 5, 0}, {1}}, 3, false, false, {{2, 5, 0}, {1}}},
      {"negative option", pollOf(3), {{2, 5, 0}, {1}}, -1, false, false, {{2, 5, 0}, {1}}},
      {"the same option again", pollOf(3), {{2, 5, 0}, {1}}, 1, false, false, {{2, 5, 0}, {1}}},
      {"short counts are extended first",
       pollOf(4),
       {{1, 1}, {}},
       3,
       false,
       true,
       {{1, 1, 0, 1}, {3}}},
      {"take back, not below zero",
       pollOf(2, true),
       {{0, 0}, {1, 0}},
       1,
       true,
       true,
       {{0, 0}, {0}}},
  }};
  for (auto c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(applyOwnVote(c.poll, c.before, c.option, c.remove), c.changed);
    if (c.changed) {
      EXPECT_EQ(c.before.counts, c.after.counts);
      EXPECT_EQ(c.before.mine, c.after.mine);
    }
  }
}

TEST(OwnVote, SingleChoiceSkipsOldVotesOutsideTheCounts) {
  VoteState s{{1, 1}, {7}};
  ASSERT_TRUE(applyOwnVote(pollOf(2), s, 0, false));
  EXPECT_EQ(s.counts, (Ints{2, 1}));
  EXPECT_EQ(s.mine, (Ints{0}));
}

TEST(OwnAnswer, CountsEachOptionOnceAndOnlyOnce) {
  VoteState s{{0, 1}, {}};
  ASSERT_TRUE(applyOwnAnswer(pollOf(3), s, {2, 0, 2, 7}));
  EXPECT_EQ(s.counts, (Ints{1, 1, 1}));
  EXPECT_EQ(s.mine, (Ints{0, 2}));
  EXPECT_FALSE(applyOwnAnswer(pollOf(3), s, {1}));
  EXPECT_EQ(s.counts, (Ints{1, 1, 1}));

  VoteState none{{4}, {}};
  EXPECT_TRUE(applyOwnAnswer(pollOf(2), none, {9}));
  EXPECT_EQ(none.counts, (Ints{4, 0}));
  EXPECT_TRUE(none.mine.empty());
}

TEST(OpenPollChoice, WhatAVoteSends) {
  struct Case {
    const char* name;
    PollPayload poll;
    Ints current;
    PollAction action;
    Ints sends;
  };
  const std::array<Case, 7> cases{{
      {"single choice", pollOf(3), {}, PollVote{2, false}, {2}},
      {"single choice taken back", pollOf(3), {2}, PollVote{2, true}, {}},
      {"multiple: add in order", pollOf(3, true), {0, 2}, PollVote{1, false}, {0, 1, 2}},
      {"multiple: take back", pollOf(3, true), {0, 2}, PollVote{2, true}, {0}},
      {"multiple: the same option again", pollOf(3, true), {0, 2}, PollVote{0, false}, {0, 2}},
      {"an answer goes unsorted", pollOf(3, true), {1}, PollAnswer{2, 0}, {2, 0}},
      {"a quiz that is not multiple", pollOf(3, std::nullopt, true), {1}, PollVote{0, false}, {0}},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(openPollChoice(c.poll, c.current, c.action), c.sends);
  }
}

}  // namespace
}  // namespace kandro::store
