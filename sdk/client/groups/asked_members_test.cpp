// The group's keys after an "add": only users the request asked for and the
// reply lists get them, and only while the request is still pending (its
// reply came neither late nor for another group). The table of pending
// requests stays bounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <thread>

#include "sdk/client/groups/asked_members.h"
#include "sdk/client/groups/groups_rig_for_test.h"
#include "sdk/client/keys/keys_fixture_for_test.h"

namespace kandro::client {
namespace {

using json = nlohmann::json;
using namespace std::chrono_literals;
using testsupport::GroupsRig;

TEST(AskedMembers, ListedUsersAreKeptOnlyWhenAsked) {
  struct Case {
    const char* name;
    std::vector<std::string> asked, listed, want;
  };
  const Case cases[] = {
      {"all asked, in the reply's order", {"bob", "carol"}, {"carol", "bob"}, {"carol", "bob"}},
      {"a stranger left out", {"bob"}, {"bob", "mallory"}, {"bob"}},
      {"listed twice, kept once", {"bob"}, {"bob", "bob"}, {"bob"}},
      {"asked but not listed", {"bob", "carol"}, {"carol"}, {"carol"}},
      {"nothing asked", {}, {"mallory"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(askedAndListed(c.asked, c.listed), c.want);
  }
}

TEST(AskedMembers, KeepsAtMostTheNewestPendingRequests) {
  AskedMembers t;
  for (size_t i = 0; i <= AskedMembers::kMaxPending; ++i) {
    t.keep("r" + std::to_string(i), {"g-1", {"u" + std::to_string(i)}});
  }
  EXPECT_EQ(t.size(), AskedMembers::kMaxPending);
  EXPECT_FALSE(t.take("r0"));  // the oldest made room
  auto newest = t.take("r256");
  ASSERT_TRUE(newest);
  EXPECT_EQ(newest->members, std::vector<std::string>{"u256"});
  EXPECT_FALSE(t.take("r256"));  // taken once
  // Keeping an id again replaces its entry without growing the table.
  t.keep("r1", {"g-2", {"x"}});
  EXPECT_EQ(t.size(), AskedMembers::kMaxPending - 1);
  EXPECT_EQ(t.take("r1")->group, "g-2");
}

class HandOverToJoiners : public keystest::KeysHarness {
 protected:
  HandOverToJoiners() {
    rig.keys = ready("alice");
    for (const char* g : {"g-1", "g-2"})
      EXPECT_TRUE(rig.keys->groupEpochs().keyring().createGroupKeys(g).ok());
  }

  std::vector<std::string> membersOf(const std::string& group) {
    auto ids = rig.keys->membership().memberList(group).first;
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  // The users named in directory lookups so far: a user the keys are sealed
  // to without a known record is looked up.
  std::set<std::string> lookedUp() {
    std::set<std::string> out;
    for (const auto& r : sender->sent()) {
      for (const auto& [user, v] : r.Have) out.insert(user);
    }
    return out;
  }

  // The index of the k-th (0-based) request of `op` sent, waiting for it:
  // an add that succeeds also reads the newest page of the group's log.
  size_t nth(const std::string& op, size_t k) {
    for (size_t i = 0;; ++i) {
      const auto sent = rig.frameAt(i);
      if (sent.payload.empty()) return i;  // never sent: frameAt failed the test
      if (json::parse(sent.payload)["op"] == op && k-- == 0) return i;
    }
  }
  // Answers the k-th read of a group's log: no messages yet in its first
  // stream.
  void answerHistory(size_t k, const std::string& group) {
    rig.answer(nth("history", k), {{"more", false}, {"streams", {{group, 1}}}});
  }

  // Answers the k-th read of a group's member list with `users`.
  void answerMembers(size_t k, const std::vector<std::string>& users) {
    json list = json::array();
    for (const auto& u : users) list.push_back({{"user_id", u}, {"role", "member"}});
    rig.answer(nth("members", k), {{"member_list", list}, {"more", false}});
  }

  GroupsRig rig;
};

TEST_F(HandOverToJoiners, OnlyUsersTheAddAskedForWhileItWaits) {
  // An asked user and a stranger: only the asked one is entered and sealed to.
  auto add =
      std::async(std::launch::async, [&] { return rig.groups.AddGroupMembers("g-1", {"bob"}); });
  EXPECT_EQ(rig.requestAt(nth("add", 0))["members"], json({"bob"}));
  rig.answer(nth("add", 0), {{"room_id", "g-1"}, {"members", {"bob", "mallory"}}});
  ASSERT_TRUE(add.get().err.ok());
  EXPECT_EQ(membersOf("g-1"), std::vector<std::string>{"bob"});
  // The new epoch of the add starts where the log stands.
  answerHistory(0, "g-1");
  answerMembers(0, {"alice", "bob"});
  ASSERT_TRUE(sender->waitSent(3));  // own lookup, own record, then bob's
  EXPECT_EQ(lookedUp().count("bob"), 1u);
  EXPECT_EQ(rig.log->find("e2ee: group keys not handed to users the add did not ask for").size(),
            1u);

  // A reply naming another group whose keys are held: neither gets carol.
  add =
      std::async(std::launch::async, [&] { return rig.groups.AddGroupMembers("g-1", {"carol"}); });
  rig.answer(nth("add", 1), {{"room_id", "g-2"}, {"members", {"carol"}}});
  ASSERT_TRUE(add.get().err.ok());

  // A reply that comes after the caller stopped waiting.
  add = std::async(std::launch::async, [&] { return rig.groups.AddGroupMembers("g-1", {"dave"}); });
  (void)nth("add", 2);
  ASSERT_TRUE(rig.clock.waitForSleeperUntil(rig.clock.now() + 15s));
  rig.clock.advance(15s);
  EXPECT_EQ(add.get().err.message(), "group add: no answer from the server");
  rig.answer(nth("add", 2), {{"room_id", "g-1"}, {"members", {"dave"}}});

  // A reply to no request at all.
  rig.incoming(frame::FrameGroupOp, json{{"op", "add"},
                                         {"req_id", "never-sent"},
                                         {"ok", true},
                                         {"room_id", "g-1"},
                                         {"members", {"erin"}}}
                                        .dump());

  // The app's own request, answered through its callback, is kept the same way.
  auto sent = rig.groups.SendGroupOp([] {
    frame::GroupOpPayload req;
    req.Op = "add";
    req.RoomID = "g-2";
    req.Members = {"frank"};
    return req;
  }());
  ASSERT_TRUE(sent.err.ok());
  EXPECT_EQ(rig.groups.pendingAdds(), 1u);
  rig.answer(nth("add", 3), {{"room_id", "g-2"}, {"members", {"mallory", "frank"}}});
  answerHistory(1, "g-2");
  answerMembers(1, {"alice", "frank"});

  // The members the service listed when the adds' epochs were made, and
  // none of the strangers.
  EXPECT_EQ(membersOf("g-1"), (std::vector<std::string>{"alice", "bob"}));
  const std::vector<std::string> listed{"alice", "frank"};
  // The member list of g-2 is read by the hand-over on its own thread.
  for (int i = 0; i < 1000 && membersOf("g-2") != listed; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(membersOf("g-2"), listed);
  EXPECT_EQ(rig.groups.pendingAdds(), 0u);
  rig.cancel();
  rig.tasks.joinAll();
  for (const char* stranger : {"mallory", "carol", "dave", "erin"}) {
    EXPECT_EQ(lookedUp().count(stranger), 0u) << stranger;
  }
}

}  // namespace
}  // namespace kandro::client
