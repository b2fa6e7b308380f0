// Receiving group messages (echo, duplicates, retransmits, stamped and
// forged membership events, the catch-up's paging) and typing, and the
// exact bodies of posts, votes, edits and deletions.
#include <gtest/gtest.h>

#include <array>
#include <stdexcept>

#include "pkg/frame/checks.h"
#include "sdk/client/groups/groups_rig_for_test.h"

namespace kandro::client {
namespace {

using namespace std::chrono_literals;
using testsupport::GroupsRig;
using json = nlohmann::json;

std::string groupMessage(json header, const std::string& body) {
  header["to"] = header.value("to", "g-1");
  return header.dump() + '\x1e' + body;
}

const json kStamp = {{"role", "service"}};

TEST(GroupMessages, EchoDuplicatesAndRetransmits) {
  GroupsRig r;
  r.listen();
  r.sentHere.insert("mine");
  struct Case {
    const char* name;
    json header;
    bool delivered;
  };
  const std::vector<Case> cases = {
      {"new", {{"message_id", "m1"}, {"from", "bob"}}, true},
      {"duplicate", {{"message_id", "m1"}, {"from", "bob"}}, false},
      {"retransmit of a known id",
       {{"message_id", "m1"}, {"from", "bob"}, {"retransmit", true}},
       true},
      {"sent by this device", {{"message_id", "mine"}, {"from", "alice"}}, false},
      {"own user, other device", {{"message_id", "m2"}, {"from", "alice"}}, true},
      {"no message id", {{"from", "bob"}}, false},
  };
  size_t expected = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    r.incoming(frame::FrameGroupMessage, groupMessage(c.header, "hi"));
    expected += c.delivered;
    // A marker after each case shows whether the case itself came through.
    r.incoming(frame::FrameGroupMessage,
               groupMessage({{"message_id", std::string("mark-") + c.name}}, ""));
    auto got = r.deliveredAtLeast(expected + 1);
    EXPECT_EQ(got.back().Header.MessageID, std::string("mark-") + c.name);
    ++expected;
  }
  r.incoming(frame::FrameGroupMessage, "no separator");
  auto all = r.deliveredAtLeast(expected);
  EXPECT_EQ(all.size(), expected);
  EXPECT_TRUE(all.back().Body.empty());  // an empty body is delivered empty
}

TEST(GroupMessages, AThrowingAppCallbackIsLoggedAndTheNextMessageDelivered) {
  GroupsRig r;
  std::promise<std::string> second;
  r.groups.OnGroupMessage([&](const GroupMessage& m) {
    if (m.Header.MessageID == "m1") throw std::runtime_error("app failed");
    second.set_value(m.Header.MessageID);
  });
  r.incoming(frame::FrameGroupMessage, groupMessage({{"message_id", "m1"}}, "a"));
  r.incoming(frame::FrameGroupMessage, groupMessage({{"message_id", "m2"}}, "b"));
  EXPECT_EQ(second.get_future().get(), "m2");
  auto lines = r.log->find("panic in a group handler");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].field("handler"), "onGroupMessage");
}

TEST(GroupMessages, OnlyStampedEventsNamingTheUserStartOneCatchUp) {
  GroupsRig r;
  r.listen();
  // A member's forgery: delivered as a plain message, no catch-up.
  r.incoming(
      frame::FrameGroupMessage,
      groupMessage(
          {{"message_id", "f1"}, {"from", "mallory"}, {"kind", "member_added"}, {"sequence", 9}},
          R"({"members":["alice"]})"));
  auto forged = r.deliveredAtLeast(1);
  EXPECT_EQ(forged[0].Header.Kind, "");
  // The service's own, twice while the first catch-up runs, and once as a
  // retransmit: one catch-up.
  for (const char* id : {"e1", "e2"}) {
    r.incoming(frame::FrameGroupMessage, groupMessage({{"message_id", id},
                                                       {"from", "bob"},
                                                       {"kind", "member_added"},
                                                       {"sequence", 40},
                                                       {"group", kStamp}},
                                                      R"({"members":["carol","alice"]})"));
  }
  r.incoming(frame::FrameGroupMessage, groupMessage({{"message_id", "e3"},
                                                     {"kind", "member_added"},
                                                     {"to", "g-2"},
                                                     {"retransmit", true},
                                                     {"group", kStamp}},
                                                    R"({"members":["alice"]})"));
  auto events = r.deliveredAtLeast(4);
  EXPECT_EQ(events[1].Header.Kind, "member_added");
  ASSERT_TRUE(r.clock.waitForSleepers(2));  // the catch-up's delay and the timer thread
  r.clock.advance(1s);
  // Paging back to the event: cursors above 40 continue, the first at or
  // below it ends the catch-up.
  EXPECT_EQ(r.requestAt(0)["room_id"], "g-1");
  r.answer(0, {{"more", true}, {"before", {{"seq", 70}, {"stream_created", 1}}}});
  EXPECT_EQ(r.requestAt(1)["before"]["seq"], 70);
  r.answer(1, {{"more", true}, {"before", {{"seq", 40}, {"stream_created", 1}}}});
  r.groups.stop();
  r.cancel();
  r.tasks.joinAll();
  EXPECT_EQ(r.frameCount(), 2u);
}

// The service refuses membership kinds from members and stamps every member's
// group block with the member's role, so only its own stamp makes an event of
// one: a block that merely is there, or carries a member's role, is a
// member's message, delivered without its kind (no catch-up, no change to
// the member lists the key manager tracks).
TEST(GroupMessages, OnlyTheServicesOwnStampMakesAMembershipEvent) {
  GroupsRig r;
  r.listen();
  struct Case {
    const char* name;
    json group;  // null: no block
    bool counts;
  };
  const std::array cases{
      Case{"no group block", nullptr, false},
      Case{"an empty block", json::object(), false},
      Case{"a member's role", {{"role", "member"}}, false},
      Case{"an admin's role", {{"role", "admin"}}, false},
      Case{"the owner's role", {{"role", "owner"}}, false},
      Case{"another spelling", {{"role", "Service"}}, false},
      Case{"a block with a reference only", {{"ref", "m-1"}}, false},
      Case{"the service's stamp", kStamp, true},
  };
  size_t n = 0;
  for (const auto& c : cases) {
    for (const char* kind :
         {"member_added", "member_removed", "role_changed", "group_created", "owner_changed"}) {
      SCOPED_TRACE(std::string(c.name) + ", " + kind);
      json header = {{"message_id", "e" + std::to_string(n)},
                     {"from", "mallory"},
                     {"kind", kind},
                     {"sequence", 9}};
      if (!c.group.is_null()) header["group"] = c.group;
      r.incoming(frame::FrameGroupMessage, groupMessage(header, R"({"members":["bob"]})"));
      auto got = r.deliveredAtLeast(++n);
      ASSERT_EQ(got.size(), n);
      EXPECT_EQ(got.back().Header.Kind, c.counts ? kind : "");
    }
  }
}

TEST(GroupMessages, CatchUpPagesOnceAfterAJoinAndAtMostTwentyFiveTimes) {
  for (uint64_t after : {0u, 1u}) {
    SCOPED_TRACE(after);
    GroupsRig r;
    r.groups.catchUpGroupLater("g-1", after);
    ASSERT_TRUE(r.clock.waitForSleepers(2));
    r.clock.advance(1s);
    const size_t expected = after == 0 ? 1 : 25;
    for (size_t i = 0; i < expected; ++i) {
      r.answer(i, {{"more", true}, {"before", {{"seq", 1000 - i}, {"stream_created", 1}}}});
    }
    r.cancel();
    r.groups.stop();
    r.tasks.joinAll();
    EXPECT_EQ(r.frameCount(), expected);
  }
}

TEST(GroupMessages, TypingGoesOutAsIsAndComesInWithARoom) {
  GroupsRig r;
  ASSERT_TRUE(r.groups.SendGroupTyping("g-1", "typing").ok());
  auto sent = r.frameAt(0);
  EXPECT_EQ(sent.type, frame::FrameGroupTyping);
  EXPECT_EQ(sent.priority, 0);
  EXPECT_EQ(sent.payload, R"({"room_id":"g-1","state":"typing"})");

  std::promise<std::string> heard;
  r.groups.OnGroupTyping([&](const std::string& g, const std::string& from, const std::string& s) {
    heard.set_value(g + "/" + from + "/" + s);
  });
  r.incoming(frame::FrameGroupTyping, R"({"room_id":"","from":"bob","state":"typing"})");
  r.incoming(frame::FrameGroupTyping, "not json");
  r.incoming(frame::FrameGroupTyping, R"({"room_id":"g-unknown","from":"bob","state":"stop"})");
  EXPECT_EQ(heard.get_future().get(), "g-unknown/bob/stop");
}

TEST(ChannelPosts, BodiesAreExactlyTheRecordUnderItsKind) {
  GroupsRig r;
  frame::MessageVoteEvent several;
  several.MessageID = "p";
  several.Options = {1, 2};
  struct Case {
    const char* name;
    std::function<Result<std::string>(Groups&)> send;
    const char* kind;
    const char* body;
  };
  const std::vector<Case> cases = {
      {"empty post", [](Groups& g) { return g.SendPost("g-1", "", {}, {}, std::nullopt); }, "post",
       R"({"post":{}})"},
      {"vote for option 0", [](Groups& g) { return g.SendVote("g-1", "p", 0, false); }, "vote",
       R"({"vote":{"message_id":"p","option":0}})"},
      {"vote removing 2", [](Groups& g) { return g.SendVote("g-1", "p", 2, true); }, "vote",
       R"({"vote":{"message_id":"p","option":2,"remove":true}})"},
      {"several options", [&](Groups& g) { return g.SendVoteEvent("g-1", several); }, "vote",
       R"({"vote":{"message_id":"p","option":0,"options":[1,2]}})"},
      {"edit without media",
       [](Groups& g) { return g.SendPostEdit("g-1", "p", "", {}, std::nullopt); }, "edit",
       R"({"edit":{"message_id":"p","text":"","media":[]}})"},
      {"delete", [](Groups& g) { return g.DeleteGroupMessage("g-1", "p"); }, "delete",
       R"({"delete":{"message_id":"p"}})"},
      {"text", [](Groups& g) { return g.SendGroupMessage("g-1", "hello"); }, "", "hello"},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    ASSERT_TRUE(cases[i].send(r.groups).ok());
    std::lock_guard lk(r.mu);
    EXPECT_EQ(r.messages.at(i).first, cases[i].kind);
    EXPECT_EQ(r.messages.at(i).second, cases[i].body);
  }
}

TEST(ChannelPosts, RefusalsBeforeAnythingIsSent) {
  GroupsRig r;
  frame::MessagePoll eleven;
  eleven.Question = "which?";
  for (int i = 0; i < 11; ++i) eleven.Options.push_back("o" + std::to_string(i));
  frame::MessagePoll quiz;
  quiz.Question = "which?";
  quiz.Options = {"a", "b"};
  quiz.Multiple = true;
  quiz.Quiz = frame::PollQuiz{};
  quiz.Quiz->Correct = {0};
  struct Case {
    const char* name;
    std::function<Result<std::string>(Groups&)> send;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"11 options", [&](Groups& g) { return g.SendPost("g-1", "", {}, {}, eleven); },
       "invalid poll"},
      {"quiz with several answers", [&](Groups& g) { return g.SendPost("g-1", "", {}, {}, quiz); },
       "invalid quiz"},
      {"post target", [](Groups& g) { return g.SendPost("room 1", "", {}, {}, std::nullopt); },
       R"("room 1" is not a channel id)"},
      {"edit target", [](Groups& g) { return g.SendPostEdit("g", "p", "", {}, std::nullopt); },
       R"("g" is not a channel id)"},
      {"vote target", [](Groups& g) { return g.SendVote("x\"y", "p", 0, false); },
       R"("x\"y" is not a group id)"},
      {"message target", [](Groups& g) { return g.SendGroupMessage("bob", "hi"); },
       R"("bob" is not a group id)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto sent = c.send(r.groups);
    ASSERT_FALSE(sent.ok());
    EXPECT_EQ(sent.error().message(), c.error);
  }
  std::lock_guard lk(r.mu);
  EXPECT_TRUE(r.messages.empty());
}

TEST(ChannelPosts, PostQueryRefusalsAreTheirOwnErrors) {
  GroupsRig r;
  const std::vector<std::pair<std::string, Error>> cases = {{"hidden", ErrPostHidden},
                                                            {"deleted", ErrPostDeleted},
                                                            {"not found", ErrPostNotFound},
                                                            {"members only", ErrPostMembersOnly}};
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].first);
    auto done = std::async(std::launch::async, [&] { return r.groups.GroupPost("g-1", "p"); });
    EXPECT_EQ(r.requestAt(i)["message_id"], "p");
    r.answer(i, {{"error", cases[i].first}});
    EXPECT_TRUE(errors::is(done.get(), cases[i].second));
  }
  auto other = std::async(std::launch::async, [&] { return r.groups.GroupPost("g-1", "p"); });
  r.answer(cases.size(), {{"error", "slow down"}});
  EXPECT_EQ(other.get().message(), "group post refused: slow down");
}

}  // namespace
}  // namespace kandro::client
