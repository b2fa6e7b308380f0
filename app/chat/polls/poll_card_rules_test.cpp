// The poll card's rules: results and percentages, markers, which options
// react, and what taps and "Answer" hand back.
#include "app/chat/polls/poll_card_rules.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace kandro::chat {
namespace {

using store::PollAction;
using store::PollAnswer;
using store::PollState;
using store::PollVote;

PollState pollOf(std::vector<std::int64_t> votes, std::set<std::int64_t> mine = {},
                 std::optional<bool> multiple = std::nullopt, bool seesResults = false) {
  PollState s;
  s.poll.question = "Which?";
  for (std::size_t i = 0; i < votes.size(); ++i) s.poll.options.push_back("o" + std::to_string(i));
  s.poll.multiple = multiple;
  s.votes = std::move(votes);
  s.mine = std::move(mine);
  s.seesResults = seesResults;
  return s;
}

PollState quizOf(std::set<std::int64_t> mine, std::vector<std::int64_t> correct = {1},
                 std::optional<bool> multiple = std::nullopt) {
  PollState s = pollOf({2, 3, 1, 0}, std::move(mine), multiple);
  s.poll.quiz = store::PollQuiz{std::move(correct), std::string("Because.")};
  return s;
}

TEST(PollCardRules, PercentagesRoundHalvesAwayFromZeroOptionByOption) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> counts;
    std::vector<int> percents;
  };
  const std::array<Case, 6> cases{{
      {"thirds", {1, 2}, {33, 67}},
      {"three equal thirds add up to 99", {1, 1, 1}, {33, 33, 33}},
      {"eighths: 12.5 up, 87.5 up", {1, 7}, {13, 88}},
      {"quarters", {3, 1}, {75, 25}},
      {"nobody voted", {0, 0, 0}, {0, 0, 0}},
      {"one option takes all", {0, 5}, {0, 100}},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::int64_t total = 0;
    for (auto n : c.counts) total += n;
    for (std::size_t i = 0; i < c.counts.size(); ++i) {
      EXPECT_EQ(pollPercentage(c.counts[i], total), c.percents[i]) << "option " << i;
    }
  }
  EXPECT_DOUBLE_EQ(pollShare(3, 4), 0.75) << "bars use the unrounded share";
  EXPECT_DOUBLE_EQ(pollShare(1, 3), 1.0 / 3.0);
  EXPECT_DOUBLE_EQ(pollShare(0, 0), 0.0);
}

TEST(PollCardRules, WhatTheCardDerivesFromItsState) {
  struct Case {
    const char* name;
    PollState state;
    bool takesVotes;
    PollCardFacts facts;
  };
  const std::array<Case, 6> cases{{
      {"not voted", pollOf({3, 1}), true, {false, false, false, 4}},
      {"not voted, results shown",
       pollOf({3, 1}, {}, std::nullopt, true),
       true,
       {true, false, false, 4}},
      {"voted", pollOf({3, 1}, {0}), true, {true, false, false, 4}},
      {"quiz being answered", quizOf({}), true, {false, true, false, 6}},
      {"quiz shown read-only", quizOf({}), false, {false, false, false, 6}},
      {"quiz answered", quizOf({0}), true, {true, false, true, 6}},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PollCardFacts f = pollCardFacts(c.state, c.takesVotes);
    EXPECT_EQ(f.resultsVisible, c.facts.resultsVisible);
    EXPECT_EQ(f.marking, c.facts.marking);
    EXPECT_EQ(f.answeredQuiz, c.facts.answeredQuiz);
    EXPECT_EQ(f.total, c.facts.total);
  }
}

TEST(PollCardRules, MarkersAndWhichOptionsReact) {
  using T = PollTone;
  struct Case {
    const char* name;
    PollState state;
    bool takesVotes;
    PollMarks marked;
    // Per option: the marker and whether it reacts.
    std::vector<PollMarker> markers;
    std::vector<bool> enabled;
  };
  const PollMarker tickAccent{"checkmark.circle.fill", T::accent};
  const PollMarker circle{"circle", T::secondary};
  const PollMarker square{"square", T::secondary};
  const std::array<Case, 7> cases{{
      {"single choice, second chosen",
       pollOf({1, 1, 0}, {1}),
       true,
       {},
       {circle, tickAccent, circle},
       {true, true, true}},
      {"multiple, first chosen",
       pollOf({1, 1, 0}, {0}, true),
       true,
       {},
       {tickAccent, square, square},
       {true, true, true}},
      {"read-only poll",
       pollOf({1, 1, 0}),
       false,
       {},
       {circle, circle, circle},
       {false, false, false}},
      {"read-only quiz",
       quizOf({}),
       false,
       {},
       {circle, circle, circle, circle},
       {false, false, false, false}},
      {"read-only multiple quiz",
       quizOf({}, {1}, true),
       false,
       {},
       {square, square, square, square},
       {false, false, false, false}},
      {"quiz being marked",
       quizOf({}),
       true,
       {2},
       {square, square, {"checkmark.square.fill", T::accent}, square},
       {true, true, true, true}},
      {"quiz answered wrongly",
       quizOf({0}),
       true,
       {2},
       {{"xmark.circle.fill", T::red}, {"checkmark.circle.fill", T::green}, circle, circle},
       {false, false, false, false}},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PollCardFacts facts = pollCardFacts(c.state, c.takesVotes);
    for (std::size_t i = 0; i < c.markers.size(); ++i) {
      const auto index = static_cast<std::int64_t>(i);
      const PollMarker m = pollMarker(c.state, facts, c.marked, index);
      EXPECT_EQ(std::string(m.symbol), c.markers[i].symbol) << "option " << i;
      EXPECT_EQ(m.tone, c.markers[i].tone) << "option " << i;
      EXPECT_EQ(pollOptionEnabled(c.state, facts, c.takesVotes, index), c.enabled[i])
          << "option " << i;
    }
  }
}

TEST(PollCardRules, TapsVoteOrMarkAndAnswerSendsTheMarksInOrder) {
  // An ordinary poll: a vote, or its withdrawal for the own option.
  const PollState single = pollOf({1, 0}, {0});
  EXPECT_EQ(pollTap(single, true, {}, 1).action, (PollAction{PollVote{1, false}}));
  EXPECT_EQ(pollTap(single, true, {}, 0).action, (PollAction{PollVote{0, true}}));
  EXPECT_FALSE(pollTap(single, false, {}, 1).action) << "a read-only card sends nothing";

  // A quiz: taps 2, 0, 2 leave only 0 marked and send nothing.
  const PollState quiz = quizOf({});
  PollMarks marks;
  for (std::int64_t i : {2, 0, 2}) {
    const PollTap tap = pollTap(quiz, true, marks, i);
    EXPECT_FALSE(tap.action);
    marks = tap.marked;
  }
  EXPECT_EQ(marks, PollMarks{0});
  EXPECT_EQ(pollAnswer(true, marks), (PollAction{PollAnswer{0}}));
  EXPECT_EQ(pollAnswer(true, {3, 1}), (PollAction{PollAnswer{1, 3}})) << "ascending";
  EXPECT_FALSE(pollAnswer(true, {})) << "an answer is never empty";
  EXPECT_FALSE(pollAnswer(false, {1})) << "a read-only card sends nothing";

  // Any number of marks, whatever `multiple` says; an answered quiz ignores taps.
  EXPECT_EQ(pollTap(quizOf({}, {1}, false), true, {0, 1}, 3).marked, (PollMarks{0, 1, 3}));
  const PollTap answered = pollTap(quizOf({0}), true, {}, 1);
  EXPECT_FALSE(answered.action);
  EXPECT_TRUE(answered.marked.empty());
}

}  // namespace
}  // namespace kandro::chat
