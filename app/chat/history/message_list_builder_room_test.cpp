// The group and channel path of the message list builder, over a real store.
#include <gtest/gtest.h>

#include <array>

#include "app/chat/history/builder_test_support.h"
#include "app/store/post_attachment.h"

namespace kandro::chat {
namespace {

using namespace testing;
using store::ChatKind;
using store::DeliveryMark;

class RoomRowsTest : public BuilderTest {};

TEST_F(RoomRowsTest, SequencedMessagesFirstThenByDate) {
  useRoom("g-room", ChatKind::group);
  auto late = add(MK::text, 50, false, "late", "bob");
  late->setSeq(7);
  auto early = add(MK::text, 10, false, "early", "bob");
  early->setSeq(9);
  auto loose1 = add(MK::text, 30, false, "loose1", "bob");
  auto loose0 = add(MK::text, 20, false, "loose0", "bob");
  liveRows_ = {liveFile("live", 0)};  // rooms take no live rows

  EXPECT_EQ(ids(rows()),
            (std::vector<store::Uuid>{late->id(), early->id(), loose0->id(), loose1->id()}));
}

TEST_F(RoomRowsTest, EmptyRoomGivesNoRows) {
  useRoom("g-empty", ChatKind::channel);
  liveRows_ = {liveFile("live", 0)};
  EXPECT_TRUE(rows().empty());
}

TEST_F(RoomRowsTest, SenderNamesAndMarksInAGroup) {
  useRoom("g-room", ChatKind::group);
  contact("bob", "Bob");
  contact("dan", "Dan");
  contact("dan", "Daniel");  // a later contact with the same id wins
  auto fromBob = add(MK::text, 1, false, "a", "bob");
  auto fromDan = add(MK::text, 2, false, "b", "dan");
  auto fromStranger = add(MK::text, 3, false, "c", "zed");
  auto notice = add(MK::system, 4, false, "", "bob");
  notice->setBody("Bob joined");
  auto mine = add(MK::text, 5, true, "d");
  receipt("bob", "read", "d", 5);  // rooms never show delivered or read
  auto minePending = add(MK::media, 6, true, "e");
  minePending->setPendingSince(minePending->timestamp());
  auto mineFailed = add(MK::text, 7, true, "f");
  mineFailed->setSendFailure("rejected");
  auto myUpload = add(MK::fileNotif, 8, true);

  auto built = rows();
  EXPECT_EQ(rowOf(built, fromBob).senderName, "Bob");
  EXPECT_EQ(rowOf(built, fromDan).senderName, "Daniel");
  EXPECT_EQ(rowOf(built, fromStranger).senderName, "zed");
  EXPECT_FALSE(rowOf(built, notice).senderName);
  EXPECT_EQ(std::get<UIChatMessage::System>(rowOf(built, notice).kind).text, "Bob joined");
  EXPECT_FALSE(rowOf(built, mine).senderName);
  EXPECT_EQ(rowOf(built, mine).deliveryMark, DeliveryMark::sent);
  EXPECT_EQ(rowOf(built, minePending).deliveryMark, DeliveryMark::pending);
  EXPECT_EQ(rowOf(built, mineFailed).deliveryMark, DeliveryMark::sent);
  EXPECT_EQ(rowOf(built, mineFailed).sendFailure, "rejected");
  EXPECT_FALSE(rowOf(built, myUpload).deliveryMark);
  EXPECT_FALSE(rowOf(built, fromBob).deliveryMark);
}

TEST_F(RoomRowsTest, ModerationHidesMessagesByWireOrFileId) {
  useRoom("g-room", ChatKind::group);
  auto hidden = add(MK::text, 1, false, "h", "bob");
  event("reaction", "h", "bob", std::nullopt, 1, "👍");
  auto hiddenFile = add(MK::fileNotif, 2, false, "", "bob");
  hiddenFile->setFileId("file-h");
  auto shownAgain = add(MK::text, 3, false, "s", "bob");
  event("hidden", "h", "mod", std::nullopt, 10);
  event("hidden", "file-h", "mod", std::nullopt, 11);
  event("hidden", "s", "mod", std::nullopt, 12);
  event("shown", "s", "mod", std::nullopt, 13);
  env_.localize = [](const std::string& key) { return "[" + key + "]"; };

  auto built = rows();
  for (const auto& m : {hidden, hiddenFile}) {
    const auto& r = rowOf(built, m);
    EXPECT_EQ(std::get<UIChatMessage::System>(r.kind).text, "[Hidden by Kandro's moderation]");
    EXPECT_FALSE(r.senderName);
    EXPECT_TRUE(r.reactions.empty());
    EXPECT_FALSE(r.deliveryMark);
    EXPECT_FALSE(r.wireId);
    EXPECT_EQ(r.date, m->timestamp());
  }
  EXPECT_TRUE(std::holds_alternative<UIChatMessage::Text>(rowOf(built, shownAgain).kind));
}

TEST_F(RoomRowsTest, ChannelPostsCarryTitleReactionsAndAttachments) {
  useRoom("g-chan", ChatKind::channel, "News");
  auto post = add(MK::post, 1, false, "p1", "owner");
  post->setBody("launch");
  post->setReactionCountsJSON(R"({"👍":1,"🔥":3,"😀":1})");
  post->setMyReactionsJSON(R"(["😀","🎉"])");
  auto plain = add(MK::text, 2, false, "p2", "owner");
  plain->setReactionCountsJSON("not json");
  for (int i : {1, 0}) {
    auto a =
        store::PostAttachment::make(post->id(), "g-chan", "file-" + std::to_string(i), i, "photo");
    a->setStateRaw(i == 0 ? "done" : "bogus");
    ctx().insert(a);
  }

  auto built = rows();
  const auto& p = rowOf(built, post);
  EXPECT_EQ(p.senderName, "News");
  EXPECT_EQ(std::get<UIChatMessage::Text>(p.kind).body, "launch");
  EXPECT_EQ(p.reactions, (std::vector<store::ReactionSummary>{
                             {"🔥", 3, false}, {"👍", 1, false}, {"😀", 1, true}}));
  ASSERT_EQ(p.attachments.size(), 2u);
  EXPECT_EQ(p.attachments[0].fileId, "file-0");
  EXPECT_EQ(p.attachments[0].state, store::FileState::done);
  EXPECT_EQ(p.attachments[1].state, store::FileState::idle);
  EXPECT_TRUE(rowOf(built, plain).reactions.empty());
  EXPECT_EQ(rowOf(built, plain).senderName, "News");
}

struct PollCase {
  const char* name;
  ChatKind kind;
  bool managesChannel;
  bool outgoing;
  const char* wireId;  // empty: the post has none
  const char* pollJSON;
  const char* voteCounts;
  const char* myVotes;
  std::vector<std::int64_t> votes;
  std::set<std::int64_t> mine;
  bool seesResults;
};

TEST_F(RoomRowsTest, PollStateFromStoredCountsOrVoteEvents) {
  const char* closed = R"({"question":"Q","options":["a","b","c"]})";
  const char* open = R"({"question":"Q","options":["a","b","c"],"open":true})";
  const char* quiz =
      R"({"question":"Q","options":["a","b","c"],"open":true,"quiz":{"correct":[0]}})";
  const std::array<PollCase, 6> cases{{
      {"stored counts padded and clamped",
       ChatKind::channel,
       false,
       false,
       "p",
       closed,
       "[2,-1]",
       "[0]",
       {2, 0, 0},
       {0},
       false},
      {"channel manager sees results",
       ChatKind::channel,
       true,
       false,
       "p",
       closed,
       "bad",
       "bad",
       {0, 0, 0},
       {},
       true},
      {"own post in a group sees results",
       ChatKind::group,
       false,
       true,
       "p",
       closed,
       "[1,1,1]",
       "[]",
       {1, 1, 1},
       {},
       true},
      {"open poll counts each voter's latest vote",
       ChatKind::group,
       false,
       false,
       "p",
       open,
       "[9,9,9]",
       "[2]",
       {0, 1, 1},
       {1},
       false},
      {"open quiz keeps the first vote",
       ChatKind::group,
       false,
       false,
       "p",
       quiz,
       "[]",
       "[]",
       {1, 0, 1},
       {0},
       false},
      {"open poll without wire id uses stored counts",
       ChatKind::group,
       false,
       false,
       "",
       open,
       "[4,0,1]",
       "[2]",
       {4, 0, 1},
       {2},
       false},
  }};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    useRoom("g-poll-" + std::to_string(++n), c.kind);
    managesChannel_ = c.managesChannel;
    // Vote events are found by wire id alone, so each case has its own.
    const std::string wire = "p" + std::to_string(n);
    auto post = add(MK::post, 1, c.outgoing, *c.wireId ? wire : "", c.outgoing ? kSelf : "owner");
    post->setPollJSON(c.pollJSON);
    post->setVoteCountsJSON(c.voteCounts);
    post->setMyVotesJSON(c.myVotes);
    // Votes: mine first for option 0, then option 1; bob for option 2; a
    // vote with out-of-range and repeated options.
    event("vote", wire, kSelf, "[0]", 1);
    event("vote", wire, kSelf, "[1,1]", 2);
    event("vote", wire, "bob", "[2,7,-1]", 3);
    auto built = rows();
    ASSERT_EQ(built.size(), 1u);
    ASSERT_TRUE(built[0].poll);
    EXPECT_EQ(built[0].poll->votes, c.votes);
    EXPECT_EQ(built[0].poll->mine, c.mine);
    EXPECT_EQ(built[0].poll->seesResults, c.seesResults);
  }
}

TEST_F(RoomRowsTest, PostWithInvalidPollHasNone) {
  useRoom("g-room", ChatKind::channel);
  auto post = add(MK::post, 1, false, "p", "owner");
  post->setPollJSON("{\"question\":1}");
  EXPECT_FALSE(rows().at(0).poll);
}

}  // namespace
}  // namespace kandro::chat
