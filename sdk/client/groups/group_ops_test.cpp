// Group requests and replies, and the exact requests of the typed
// operations: waiters by request id, time limits by operation name, replies
// nobody waits for going to the app, and keys left out when empty.
#include <gtest/gtest.h>

#include "sdk/client/groups/groups_rig_for_test.h"

namespace kandro::client {
namespace {

using namespace std::chrono_literals;
using testsupport::GroupsRig;
using json = nlohmann::json;

TEST(GroupOps, WithoutGroupsNothingIsSent) {
  GroupsRig r;
  r.usable = false;
  EXPECT_TRUE(errors::is(r.groups.SendGroupOp({"list"}).err, ErrGroupsUnsupported));
  EXPECT_TRUE(errors::is(r.groups.ListGroups().err, ErrGroupsUnsupported));
  EXPECT_TRUE(errors::is(r.groups.SendGroupMessage("g-1", "hi").error(), ErrGroupsUnsupported));
  EXPECT_TRUE(errors::is(r.groups.SendGroupTyping("g-1", "typing"), ErrGroupsUnsupported));
  EXPECT_EQ(r.frameCount(), 0u);
}

TEST(GroupOps, ALateReplyAndARefusalSentWithoutWaitingReachTheApp) {
  GroupsRig r;
  r.listen();
  auto waiting = std::async(std::launch::async, [&] { return r.groups.LeaveGroup("g-1"); });
  const json req = r.requestAt(0);
  EXPECT_EQ(req.size(), 3u);  // op, req_id, room_id
  EXPECT_EQ(req["req_id"].get<std::string>().size(), 36u);
  ASSERT_TRUE(r.clock.waitForSleeperUntil(r.clock.now() + 15s));
  r.clock.advance(15s);
  EXPECT_EQ(waiting.get().message(), "group leave: no answer from the server");
  r.answer(0, {});

  auto sent = r.groups.SendGroupOp({"add"});
  ASSERT_TRUE(sent.err.ok());
  EXPECT_EQ(r.requestAt(1)["req_id"], sent.reqID);
  r.answer(1, {{"error", "not allowed"}});
  std::unique_lock lk(r.mu);
  ASSERT_TRUE(r.cv.wait_for(lk, 10s, [&] { return r.appReplies.size() == 2; }));
  EXPECT_EQ(r.appReplies[0].Op, "leave");
  EXPECT_TRUE(r.appReplies[0].OK);
  EXPECT_FALSE(r.appReplies[1].OK);
  EXPECT_EQ(r.appReplies[1].Error, "not allowed");
}

TEST(GroupOps, ARefusalReturnsTheReplyWithTheErrorAndASecondReplyIsDropped) {
  GroupsRig r;
  r.listen();
  auto waiting = std::async(std::launch::async, [&] { return r.groups.GroupInvite("g-1", false); });
  r.answer(0, {{"error", "not allowed"}, {"invite", "inv-9"}});
  r.answer(0, {{"invite", "inv-10"}});
  auto got = waiting.get();
  EXPECT_EQ(got.err.message(), "group invite refused: not allowed");
  EXPECT_EQ(got.value, "inv-9");
  // The second one reaches the app only when it came after the wait ended.
  std::lock_guard lk(r.mu);
  for (const auto& p : r.appReplies) EXPECT_EQ(p.Invite, "inv-10");
}

TEST(GroupOps, QueriesTakeTurnsOtherOperationsDoNot) {
  GroupsRig r;
  auto info = std::async(std::launch::async, [&] { return r.groups.GroupInfo({"g-1"}); });
  EXPECT_EQ(r.requestAt(0)["op"], "info");
  // A list, and an operation whose name differs from a query only in case,
  // go at once and wait 15 s.
  auto list = std::async(std::launch::async, [&] { return r.groups.ListGroups(); });
  EXPECT_EQ(r.requestAt(1)["op"], "list");
  frame::GroupOpPayload odd;
  odd.Op = "Info";
  auto other = std::async(std::launch::async, [&] { return r.groups.GroupOp(odd); });
  EXPECT_EQ(r.requestAt(2)["op"], "Info");
  auto members = std::async(std::launch::async, [&] { return r.groups.GroupMembers("g-1", 0, 0); });
  r.answer(1, {{"groups", {{{"room_id", "g-1"}, {"name", "walks"}}}}});
  auto listed = list.get();
  ASSERT_TRUE(listed.err.ok());
  EXPECT_EQ(listed.value.at(0).Name, "walks");
  ASSERT_TRUE(r.clock.waitForSleepers(4));  // info, Info, members, the timer thread
  r.clock.advance(15s);
  EXPECT_EQ(other.get().err.message(), "group Info: no answer from the server");
  EXPECT_EQ(r.frameCount(), 3u);  // members still waits for its turn

  r.answer(0, {{"error", "gone"}});  // a refusal ends the turn as well
  const json m = r.requestAt(3);
  EXPECT_EQ(m, json({{"op", "members"}, {"req_id", m["req_id"]}, {"room_id", "g-1"}}));
  r.answer(3, {{"member_list", {{{"user_id", "bob"}, {"role", "member"}}}}, {"after", 1}});
  auto page = members.get();
  ASSERT_TRUE(page.err.ok());
  EXPECT_EQ(page.value.After, 1u);
  EXPECT_EQ(page.value.Members.at(0).UserID, "bob");
  EXPECT_EQ(info.get().err.message(), "group info refused: gone");
}

// Each typed call's exact request and what it makes of the reply.
TEST(GroupOps, TypedRequestsLeaveEmptyKeysOut) {
  GroupsRig r;
  struct Case {
    const char* name;
    std::function<Status(Groups&)> call;
    json request;  // without req_id
    json reply;
  };
  const std::vector<Case> cases = {
      {"notify off",
       [](Groups& g) { return g.SetGroupNotifications("g-1", false); },
       {{"op", "notify"}, {"room_id", "g-1"}},
       json::object()},
      {"notify on",
       [](Groups& g) { return g.SetGroupNotifications("g-1", true); },
       {{"op", "notify"}, {"room_id", "g-1"}, {"on", true}},
       json::object()},
      {"invite kept",
       [](Groups& g) {
         auto r = g.GroupInvite("g-1", false);
         EXPECT_EQ(r.value, "inv-1");
         return r.err;
       },
       {{"op", "invite"}, {"room_id", "g-1"}},
       {{"invite", "inv-1"}}},
      {"remove",
       [](Groups& g) { return g.RemoveGroupMember("g-1", "bob"); },
       {{"op", "remove"}, {"room_id", "g-1"}, {"members", {"bob"}}},
       json::object()},
      {"settings",
       [](Groups& g) { return g.UpdateGroupSettings("g-1", "open", "", "off"); },
       {{"op", "meta"}, {"room_id", "g-1"}, {"access", "open"}, {"forward", "off"}},
       json::object()},
      {"peek without groups",
       [](Groups& g) {
         auto r = g.PeekGroup("g-1", "inv-1");
         EXPECT_EQ(r.value, frame::GroupInfo{});
         return r.err;
       },
       {{"op", "peek"}, {"room_id", "g-1"}, {"invite", "inv-1"}},
       json::object()},
      {"history without streams",
       [](Groups& g) {
         auto r = g.GroupHistory("g-1", frame::GroupCursor{7, 3, 0}, 20);
         EXPECT_EQ(r.value.Stream, 0);
         EXPECT_TRUE(r.value.More);
         EXPECT_EQ(r.value.Before->Seq, 2u);
         return r.err;
       },
       {{"op", "history"},
        {"room_id", "g-1"},
        {"before", {{"seq", 7}, {"stream_created", 3}}},
        {"limit", 20}},
       {{"more", true}, {"before", {{"seq", 2}, {"stream_created", 3}}}}},
      {"sync",
       [](Groups& g) {
         auto r = g.SyncGroups({{"g-1", frame::GroupCursor{5, 1, 0}}});
         EXPECT_EQ(r.value.Behind, std::vector<std::string>{"g-1"});
         EXPECT_EQ(r.value.Streams.at("g-1"), 1);
         return r.err;
       },
       {{"op", "sync"}, {"cursors", {{"g-1", {{"seq", 5}, {"stream_created", 1}}}}}},
       {{"behind", {"g-1"}}, {"streams", {{"g-1", 1}}}}},
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    auto done = std::async(std::launch::async, [&] { return cases[i].call(r.groups); });
    json req = r.requestAt(i);
    req.erase("req_id");
    EXPECT_EQ(req, cases[i].request);
    r.answer(i, cases[i].reply);
    EXPECT_TRUE(done.get().ok());
  }
}

TEST(GroupOps, ACreateStartsTheCatchUpAfterOneSecond) {
  GroupsRig r;
  auto created = std::async(std::launch::async,
                            [&] { return r.groups.CreateGroup("group", "walks", "", {"bob"}); });
  EXPECT_EQ(r.requestAt(0), json({{"op", "create"},
                                  {"req_id", r.requestAt(0)["req_id"]},
                                  {"type", "group"},
                                  {"name", "walks"},
                                  {"members", {"bob"}}}));
  r.answer(0, {{"room_id", "g-7"}});
  EXPECT_EQ(created.get().value, "g-7");
  ASSERT_TRUE(r.clock.waitForSleeperUntil(r.clock.now() + 1s));
  r.clock.advance(1s);
  EXPECT_EQ(r.requestAt(1), json({{"op", "history"},
                                  {"req_id", r.requestAt(1)["req_id"]},
                                  {"room_id", "g-7"},
                                  {"limit", 20}}));
  r.answer(1, json::object());  // no more history: the catch-up ends
}

}  // namespace
}  // namespace kandro::client
