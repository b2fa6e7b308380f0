// The QML forms of a poll card's state and actions: what the rows hand the
// card and what the card hands back.
#include "app/chat/polls/poll_maps.h"

#include <gtest/gtest.h>

#include <array>

#include <QStringList>
#include <QVariantList>

namespace kandro::chat {
namespace {

using store::PollAction;
using store::PollAnswer;
using store::PollVote;

TEST(PollMaps, StatesGoThereAndBackWithAbsentFlagsLeftOut) {
  store::PollState quiz;
  quiz.poll.question = "Capital?";
  quiz.poll.options = {"Paris", "Rome", "Oslo"};
  quiz.poll.multiple = true;
  quiz.poll.quiz = store::PollQuiz{{0, 2}, std::string("Both.")};
  quiz.votes = {4, 0, 1};
  quiz.mine = {2};
  quiz.seesResults = true;
  EXPECT_EQ(pollStateOf(pollStateMap(quiz)), quiz);

  store::PollState plain;
  plain.poll.question = "Lunch?";
  plain.poll.options = {"yes", "no"};
  plain.votes = {0, 0};
  const QVariantMap map = pollStateMap(plain);
  EXPECT_FALSE(map.contains("multiple"));
  EXPECT_FALSE(map.contains("quiz"));
  EXPECT_FALSE(map.contains("open"));
  EXPECT_EQ(pollStateOf(map), plain);
}

TEST(PollMaps, CountsAreOnePerOptionAndNeverNegative) {
  const QVariantMap map{{"question", "Q"},
                        {"options", QStringList{"a", "b", "c"}},
                        {"votes", QVariantList{5, -2}},
                        {"mine", QVariantList{1}}};
  const auto state = pollStateOf(map);
  ASSERT_TRUE(state);
  EXPECT_EQ(state->votes, (std::vector<std::int64_t>{5, 0, 0}));
  EXPECT_FALSE(pollStateOf(QVariantMap{{"question", "Q"}})) << "no options";
  EXPECT_FALSE(pollStateOf(QVariantMap{})) << "an empty map (a row without a poll)";
}

TEST(PollMaps, ActionsGoThereAndBackAndBadOnesAreRefused) {
  for (const PollAction& a : {PollAction{PollVote{1, false}}, PollAction{PollVote{0, true}},
                              PollAction{PollAnswer{0, 3}}}) {
    EXPECT_EQ(pollActionOf(pollActionMap(a)), a);
  }
  struct Case {
    const char* name;
    QVariantMap map;
    std::optional<PollAction> expected;
  };
  const std::array<Case, 5> cases{{
      {"answer out of order, repeated",
       {{"kind", "answer"}, {"options", QVariantList{3, 1, 3}}},
       PollAnswer{1, 3}},
      {"empty answer", {{"kind", "answer"}, {"options", QVariantList{}}}, std::nullopt},
      {"vote without option", {{"kind", "vote"}, {"remove", true}}, std::nullopt},
      {"vote with a word for an option", {{"kind", "vote"}, {"option", "two"}}, std::nullopt},
      {"unknown kind", {{"kind", "retract"}, {"option", 1}}, std::nullopt},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(pollActionOf(c.map), c.expected);
  }
}

}  // namespace
}  // namespace kandro::chat
