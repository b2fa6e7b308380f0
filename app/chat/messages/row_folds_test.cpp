// Open-poll tallies and the JSON decoders the builder relies on.
#include "app/chat/messages/row_folds.h"

#include <gtest/gtest.h>

#include <array>

namespace kandro::chat::rowfold {
namespace {

Vote vote(const char* voter, std::vector<std::int64_t> options, double at) {
  return {voter, std::move(options), store::dateFromSeconds(at)};
}

struct TallyCase {
  const char* name;
  std::vector<Vote> votes;
  std::size_t optionCount;
  bool firstVote;
  std::vector<std::int64_t> counts;
  std::vector<std::int64_t> mine;
};

TEST(OpenPollTally, StandingVotesPerVoter) {
  const std::array<TallyCase, 8> cases{{
      {"no votes", {}, 3, false, {0, 0, 0}, {}},
      {"no options", {vote("me", {0}, 1)}, 0, false, {}, {}},
      {"latest vote stands", {vote("me", {1}, 2), vote("me", {0}, 1)}, 2, false, {0, 1}, {1}},
      {"quiz keeps the first vote", {vote("me", {1}, 2), vote("me", {0}, 1)}, 2, true, {1, 0}, {0}},
      {"empty vote retracts", {vote("me", {1}, 1), vote("me", {}, 2)}, 2, false, {0, 0}, {}},
      {"repeats and out-of-range indexes",
       {vote("me", {2, 0, 2, 7, -1}, 1)},
       4,
       false,
       {1, 0, 1, 0},
       {0, 2}},
      {"equal times: later in input stands",
       {vote("bob", {0}, 1), vote("bob", {1}, 1)},
       2,
       false,
       {0, 1},
       {}},
      {"equal times in a quiz: earlier stands",
       {vote("bob", {0}, 1), vote("bob", {1}, 1)},
       2,
       true,
       {1, 0},
       {}},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Tally t = tally(c.votes, c.optionCount, c.firstVote, "me");
    EXPECT_EQ(t.counts, c.counts);
    EXPECT_EQ(t.mine, c.mine);
  }
}

TEST(RowJson, IntListsAndPolls) {
  EXPECT_EQ(decodeIntList(std::string("[3,-1,0]")), (std::vector<std::int64_t>{3, -1, 0}));
  EXPECT_TRUE(decodeIntList(std::string("[1,\"x\"]")).empty());
  EXPECT_TRUE(decodeIntList(std::string("{}")).empty());
  EXPECT_TRUE(decodeIntList(std::nullopt).empty());

  auto poll = decodePoll(std::string(
      R"({"question":"Q","options":["a","b"],"multiple":true,"quiz":{"correct":[1],"explanation":"e"}})"));
  ASSERT_TRUE(poll);
  EXPECT_EQ(poll->options.size(), 2u);
  EXPECT_EQ(poll->multiple, true);
  ASSERT_TRUE(poll->quiz);
  EXPECT_EQ(poll->quiz->correct, (std::vector<std::int64_t>{1}));
  EXPECT_FALSE(decodePoll(std::string(R"({"options":["a"]})")));
  EXPECT_FALSE(decodePoll(std::string("")));
}

TEST(ChannelChips, OrderAndWhichPostsGetThem) {
  auto post = [](std::optional<std::string> wireId, std::optional<std::string> counts,
                 std::optional<std::string> mine = std::nullopt) {
    auto m = std::make_shared<store::KandroChatMessage>();
    m->setMessageId(std::move(wireId));
    m->setReactionCountsJSON(std::move(counts));
    m->setMyReactionsJSON(std::move(mine));
    return m;
  };
  const std::vector<store::MessagePtr> messages{
      post("p1", R"({"b":1,"a":1,"🔥":3})", R"(["a","🎉"])"),
      post(std::nullopt, R"({"x":9})"),
      post("p2", "not json"),
      post("p3", R"({"x":"2"})"),
      post("p4", R"({"old":1})"),
      post("p4", R"({"new":2})"),
  };
  const ReactionMap chips = channelReactionSummaries(messages);
  using C = store::ReactionSummary;
  EXPECT_EQ(chips.at("p1"), (std::vector<C>{{"🔥", 3, false}, {"a", 1, true}, {"b", 1, false}}));
  EXPECT_EQ(chips.at("p4"), (std::vector<C>{{"new", 2, false}}));
  EXPECT_EQ(chips.size(), 2u);
}

}  // namespace
}  // namespace kandro::chat::rowfold
