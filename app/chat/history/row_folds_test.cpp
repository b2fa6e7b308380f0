// The reaction fold, open-poll tallies and the JSON decoders the builder
// relies on.
#include "app/chat/history/row_folds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>

namespace kandro::chat::rowfold {
namespace {

Vote vote(const char* voter, std::vector<std::int64_t> options, double at) {
  return {voter, std::move(options), store::dateFromSeconds(at)};
}

// One stored event: `at` in seconds, `sender` reacts on message "m" unless
// `target` says otherwise.
store::EventPtr reaction(const char* sender, const char* emoji, double at, const char* eventId,
                         bool remove = false, const char* target = "m",
                         const char* kind = "reaction") {
  return store::MessageEvent::make("peer", eventId, target, sender, kind, std::nullopt,
                                   std::string(emoji), remove, store::dateFromSeconds(at));
}

constexpr const char* kThumb = "\U0001F44D";
constexpr const char* kJoy = "\U0001F602";
constexpr const char* kHeart = "\u2764\uFE0F";
constexpr const char* kFire = "\U0001F525";
constexpr const char* kParty = "\U0001F389";

using Chips = std::vector<store::ReactionSummary>;

struct FoldCase {
  const char* name;
  std::vector<store::EventPtr> events;
  Chips chips;  // of message "m"; empty: no entry at all
};

TEST(ReactionFold, WhichReactionsCountAndInWhatOrder) {
  const std::array<FoldCase, 11> cases{{
      {"withdrawn by a later event: no entry",
       {reaction("bob", kThumb, 1, "e1"), reaction("bob", kThumb, 2, "e2", true)},
       {}},
      {"added again later counts again",
       {reaction("bob", kThumb, 1, "e1"), reaction("bob", kThumb, 2, "e2", true),
        reaction("bob", kThumb, 3, "e3")},
       {{kThumb, 1, false}}},
      {"a withdrawal read before the earlier add still wins",
       {reaction("bob", kThumb, 2, "e2", true), reaction("bob", kThumb, 1, "e1")},
       {}},
      {"equal times: the greater event id decides",
       {reaction("bob", kThumb, 1, "e2", true), reaction("bob", kThumb, 1, "e1")},
       {}},
      {"equal time and id: the first one seen stays",
       {reaction("bob", kThumb, 1, "e1"), reaction("bob", kThumb, 1, "e1", true)},
       {{kThumb, 1, false}}},
      {"a fourth reaction in force is not counted",
       {reaction("bob", kThumb, 1, "a"), reaction("bob", kJoy, 2, "b"),
        reaction("bob", kHeart, 3, "c"), reaction("bob", kFire, 4, "d")},
       {{kThumb, 1, false}, {kJoy, 1, false}, {kHeart, 1, false}}},
      {"withdrawing one of three lets the fourth count",
       {reaction("bob", kThumb, 1, "a"), reaction("bob", kJoy, 2, "b"),
        reaction("bob", kHeart, 3, "c"), reaction("bob", kFire, 4, "d"),
        reaction("bob", kJoy, 5, "e", true)},
       {{kThumb, 1, false}, {kHeart, 1, false}, {kFire, 1, false}}},
      {"ordered by the earliest counted reaction",
       {reaction("ann", kJoy, 600, "a"), reaction("bob", kThumb, 720, "b"),
        reaction("cy", kJoy, 900, "c")},
       {{kJoy, 2, false}, {kThumb, 1, false}}},
      {"equal earliest times: the smaller emoji text first",
       {reaction("ann", kJoy, 1, "a"), reaction("bob", kThumb, 1, "b")},
       {{kThumb, 1, false}, {kJoy, 1, false}}},
      {"mine only for a counted reaction of the own account",
       {reaction("me", kThumb, 1, "a"), reaction("me", kJoy, 2, "b"),
        reaction("me", kHeart, 3, "c"), reaction("me", kFire, 4, "d"),
        reaction("bob", kFire, 5, "e")},
       {{kThumb, 1, true}, {kJoy, 1, true}, {kHeart, 1, true}, {kFire, 1, false}}},
      {"other kinds, other messages and texts that are no single emoji are skipped",
       {reaction("bob", kThumb, 1, "a", false, "m", "receipt"),
        reaction("bob", kThumb, 1, "b", false, "m", "edit"), reaction("bob", "\u2764", 1, "c"),
        reaction("bob", "x", 1, "d"), reaction("bob", "\U0001F44D\U0001F44D", 1, "e"),
        reaction("bob", kParty, 1, "f", false, "other")},
       {}},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ReactionMap folded = reactionSummaries(c.events, "me");
    const auto it = folded.find("m");
    if (c.chips.empty()) {
      EXPECT_TRUE(it == folded.end());
    } else {
      ASSERT_TRUE(it != folded.end());
      EXPECT_EQ(it->second, c.chips);
    }
  }
}

TEST(ReactionFold, InputOrderDoesNotMatter) {
  std::vector<store::EventPtr> events{
      reaction("ann", kJoy, 10, "a"),         reaction("ann", kJoy, 20, "b", true),
      reaction("ann", kJoy, 30, "c"),         reaction("bob", kThumb, 15, "d"),
      reaction("bob", kHeart, 16, "e"),       reaction("bob", kFire, 17, "f"),
      reaction("bob", kParty, 18, "g"),       reaction("bob", kHeart, 19, "h", true),
      reaction("me", kThumb, 12, "i", false), reaction("me", kParty, 40, "j", false, "n"),
  };
  const ReactionMap expected = reactionSummaries(events, "me");
  EXPECT_EQ(expected.at("m"),
            (Chips{{kThumb, 2, true}, {kFire, 1, false}, {kParty, 1, false}, {kJoy, 1, false}}));
  EXPECT_EQ(expected.at("n"), (Chips{{kParty, 1, true}}));
  std::mt19937 shuffle(7);
  for (int round = 0; round < 20; ++round) {
    std::shuffle(events.begin(), events.end(), shuffle);
    EXPECT_EQ(reactionSummaries(events, "me"), expected);
  }
}

TEST(ReactionFold, SendersCompareCanonically) {
  // "é" composed in the events, decomposed in the own id: the same account.
  const std::vector<store::EventPtr> events{reaction("r\u00E9mi", kThumb, 1, "a"),
                                            reaction("re\u0301mi", kThumb, 2, "b", true)};
  EXPECT_TRUE(reactionSummaries(events, "me").empty());
  const std::vector<store::EventPtr> one{reaction("r\u00E9mi", kThumb, 1, "a")};
  EXPECT_EQ(reactionSummaries(one, "re\u0301mi").at("m"), (Chips{{kThumb, 1, true}}));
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
