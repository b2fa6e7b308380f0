// Channel reactions: the batching and throttling of count requests on the
// manual clock, and how answers and own choices are written into the
// stored posts.
#include "app/groups/channel_reactions.h"

#include <algorithm>
#include <array>
#include <string>

#include "app/groups/group_service_fixture.h"
#include "app/store/store_changes_test_support.h"

namespace kandro::groups {
namespace {

using nlohmann::json;
using testing::GroupServiceFixture;
using Kind = store::KandroChatMessage::MessageKind;

class ChannelReactionsTest : public GroupServiceFixture {
 protected:
  ChannelReactions& reactions() { return service_->reactions(); }

  store::MessagePtr post(store::Chat& chat, const std::string& wireId,
                         std::optional<std::string> pollJSON = std::nullopt) {
    auto m = store::KandroChatMessage::make(
        store::Uuid::random(), chat.id(), Kind::post, chat.peerKandroId(), false,
        store::KandroChatMessage::FileState::idle, clock_.now());
    m->setMessageId(wireId);
    m->setPollJSON(std::move(pollJSON));
    context_->insert(m);
    return m;
  }

  std::vector<std::string> idsOf(std::size_t n) const {
    auto ids = sent_.at(n - 1).messageIds.value_or(std::vector<std::string>{});
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  store::testing::AnnouncedChats updates{storage_};
};

TEST_F(ChannelReactionsTest, APostIsAskedOnceAMinuteUnlessForced) {
  store::ChatPtr chat = roomChat("g-news", store::ChatKind::channel);
  post(*chat, "p1");
  reactions().want("g-news", "p1", false);
  EXPECT_TRUE(sent_.empty());
  clock_.advance(0.3);
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(sent_[0].op, "reactions");
  EXPECT_EQ(sent_[0].roomId, std::optional<std::string>("g-news"));
  EXPECT_EQ(idsOf(1), std::vector<std::string>{"p1"});
  EXPECT_FALSE(sent_[0].pollIds);
  answer(1, {{"ok", true}});

  clock_.advance(10);
  reactions().want("g-news", "p1", false);
  clock_.advance(0.3);
  EXPECT_EQ(sent_.size(), 1u);
  reactions().want("g-news", "p1", true);
  clock_.advance(0.3);
  EXPECT_EQ(sent_.size(), 2u);

  // A minute after the forced ask it may go again unforced.
  answer(2, {{"ok", true}});
  clock_.advance(60);
  reactions().want("g-news", "p1", false);
  clock_.advance(0.3);
  EXPECT_EQ(sent_.size(), 3u);
}

TEST_F(ChannelReactionsTest, WantsOfTwoRoomsWithinTheDelayGiveOneRequestPerRoom) {
  roomChat("g-a", store::ChatKind::channel);
  roomChat("g-b", store::ChatKind::channel);
  for (int i = 0; i < 10; ++i) {
    reactions().want(i % 2 == 0 ? "g-a" : "g-b", "p" + std::to_string(i), false);
    clock_.advance(0.02);
  }
  clock_.advance(0.3);
  // Chunks go one after the other: the second waits for the first answer.
  ASSERT_EQ(sent_.size(), 1u);
  answer(1, {{"ok", true}});
  ASSERT_EQ(sent_.size(), 2u);
  answer(2, {{"ok", true}});
  clock_.advance(1);
  EXPECT_EQ(sent_.size(), 2u);
  EXPECT_EQ(idsOf(1).size() + idsOf(2).size(), 10u);
  EXPECT_NE(sent_[0].roomId, sent_[1].roomId);
}

TEST_F(ChannelReactionsTest, ManyPostsGoInChunksOfFifty) {
  roomChat("g-news", store::ChatKind::channel);
  for (int i = 0; i < 120; ++i) reactions().want("g-news", "p" + std::to_string(i), false);
  clock_.advance(0.3);
  std::vector<std::size_t> sizes;
  for (std::size_t n = 1; n <= 3; ++n) {
    ASSERT_EQ(sent_.size(), n);
    sizes.push_back(idsOf(n).size());
    answer(n, {{"ok", true}});
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{50, 50, 20}));
  EXPECT_EQ(sent_.size(), 3u);
}

TEST_F(ChannelReactionsTest, AGroupIsAskedOnlyForItsClosedPolls) {
  store::ChatPtr group = roomChat("g-team", store::ChatKind::group);
  post(*group, "t1");
  post(*group, "t2", R"({"question":"Q","options":["a","b"],"open":true})");
  reactions().want("g-team", "t1", false);
  reactions().want("g-team", "t2", false);
  clock_.advance(0.3);
  EXPECT_TRUE(sent_.empty());

  post(*group, "t3", R"({"question":"Q","options":["a","b"]})");
  post(*group, "t4", R"({"question":1})");  // does not decode: no poll
  for (const char* id : {"t1", "t2", "t3", "t4"}) reactions().want("g-team", id, true);
  clock_.advance(0.3);
  ASSERT_EQ(sent_.size(), 1u);
  EXPECT_EQ(idsOf(1), (std::vector<std::string>{"t1", "t2", "t3", "t4"}));
  EXPECT_EQ(sent_[0].pollIds, std::optional(std::vector<std::string>{"t3"}));
}

TEST_F(ChannelReactionsTest, AFailedRequestClearsTheThrottle) {
  roomChat("g-news", store::ChatKind::channel);
  reactions().want("g-news", "p1", false);
  clock_.advance(0.3);
  ASSERT_EQ(sent_.size(), 1u);
  answer(1, {{"ok", false}, {"error", "busy"}});
  clock_.advance(5);
  reactions().want("g-news", "p1", false);
  clock_.advance(0.3);
  EXPECT_EQ(sent_.size(), 2u);

  // No answer within the channel's minute fails the same way.
  clock_.advance(61);
  reactions().want("g-news", "p1", false);
  clock_.advance(0.3);
  EXPECT_EQ(sent_.size(), 3u);
}

TEST_F(ChannelReactionsTest, AnswersWriteOnlyWhatChanged) {
  store::ChatPtr chat = roomChat("g-news", store::ChatKind::channel);
  updates.clear();  // the chat made
  auto plain = post(*chat, "p1");
  auto polled = post(*chat, "p2", R"({"question":"Q","options":["a","b"]})");
  auto absent = post(*chat, "p3");
  absent->setReactionCountsJSON(std::string(R"({"👍":1})"));
  absent->setMyReactionsJSON(std::string(R"(["👍"])"));
  const std::vector<std::string> ids{"p1", "p2", "p3"};

  reactions().apply({{"p1", std::map<std::string, std::int64_t>{{"👍", 2}, {"😀", 0}},
                      std::vector<std::string>{"👍"}, std::nullopt, std::nullopt},
                     {"p1", std::map<std::string, std::int64_t>{{"🔥", 9}}, std::nullopt,
                      std::nullopt, std::nullopt},
                     {"p2", std::nullopt, std::nullopt, std::vector<std::int64_t>{3, 1},
                      std::vector<std::int64_t>{0}}},
                    ids, "g-news");
  EXPECT_EQ(plain->reactionCountsJSON(), std::optional<std::string>(R"({"👍":2})"));
  EXPECT_EQ(plain->myReactionsJSON(), std::optional<std::string>(R"(["👍"])"));
  EXPECT_FALSE(plain->voteCountsJSON());
  EXPECT_FALSE(polled->reactionCountsJSON());
  EXPECT_EQ(polled->voteCountsJSON(), std::optional<std::string>("[3,1]"));
  EXPECT_EQ(polled->myVotesJSON(), std::optional<std::string>("[0]"));
  EXPECT_FALSE(absent->reactionCountsJSON());
  EXPECT_FALSE(absent->myReactionsJSON());
  ASSERT_EQ(updates.count(), 1);
  EXPECT_EQ(updates.at(0), chat->id().toString());
  EXPECT_FALSE(storage_.hasUnsavedChanges());

  // The same answer again changes nothing and tells no one.
  reactions().apply({{"p1", std::map<std::string, std::int64_t>{{"👍", 2}},
                      std::vector<std::string>{"👍"}, std::nullopt, std::nullopt},
                     {"p2", std::nullopt, std::nullopt, std::vector<std::int64_t>{3, 1},
                      std::vector<std::int64_t>{0}}},
                    ids, "g-news");
  EXPECT_EQ(updates.count(), 1);

  // A post the answer leaves out loses its vote fields too.
  reactions().apply({}, {"p2"}, "g-news");
  EXPECT_FALSE(polled->voteCountsJSON());
  EXPECT_FALSE(polled->myVotesJSON());
  EXPECT_EQ(updates.count(), 2);

  // A room without a stored chat changes nothing.
  reactions().apply({{"p1", std::nullopt, std::nullopt, std::nullopt, std::nullopt}}, {"p1"},
                    "g-elsewhere");
  EXPECT_EQ(updates.count(), 2);
}

TEST_F(ChannelReactionsTest, OldThrottleEntriesArePrunedPastTwoThousand) {
  // A group without closed polls is never asked, so the entries stay.
  roomChat("g-team", store::ChatKind::group);
  for (int i = 0; i < 1990; ++i) reactions().want("g-team", "old" + std::to_string(i), false);
  clock_.advance(0.3);
  EXPECT_EQ(reactions().askedCount(), 1990u);
  clock_.advance(61);
  for (int i = 0; i < 10; ++i) reactions().want("g-team", "new" + std::to_string(i), false);
  clock_.advance(0.3);
  EXPECT_EQ(reactions().askedCount(), 2000u);
  reactions().want("g-team", "new10", false);
  clock_.advance(0.3);
  EXPECT_EQ(reactions().askedCount(), 11u);
  EXPECT_TRUE(sent_.empty());
}

TEST_F(ChannelReactionsTest, OwnVotesAndReactionsShowAtOnce) {
  store::ChatPtr chat = roomChat("g-news", store::ChatKind::channel);
  updates.clear();  // the chat made
  auto p = post(*chat, "p1", R"({"question":"Q","options":["a","b","c"]})");
  p->setVoteCountsJSON(std::string("[2,5,0]"));
  p->setMyVotesJSON(std::string("[1]"));
  reactions().applyOwnVote("g-news", "p1", 2, false);
  EXPECT_EQ(p->voteCountsJSON(), std::optional<std::string>("[2,4,1]"));
  EXPECT_EQ(p->myVotesJSON(), std::optional<std::string>("[2]"));
  EXPECT_EQ(updates.count(), 1);
  reactions().applyOwnVote("g-news", "p1", 2, false);
  reactions().applyOwnAnswer("g-news", "p1", {0});
  EXPECT_EQ(updates.count(), 1);

  reactions().applyOwnReaction("g-news", "p1", "👍", false);
  EXPECT_EQ(p->reactionCountsJSON(), std::optional<std::string>(R"({"👍":1})"));
  reactions().applyOwnReaction("g-news", "p1", "👍", true);
  EXPECT_FALSE(p->reactionCountsJSON());
  EXPECT_FALSE(p->myReactionsJSON());
  EXPECT_EQ(updates.count(), 3);

  reactions().applyOwnReaction("g-news", "unknown", "👍", false);
  reactions().applyOwnVote("g-elsewhere", "p1", 0, false);
  EXPECT_EQ(updates.count(), 3);
}

}  // namespace
}  // namespace kandro::groups
