// Whether a group counts as encrypted, the notice that its keys came, and
// outcomes handed to the app: all through the group part with a real key
// manager, and the notices in one order with the group's other callbacks.
#include <gtest/gtest.h>

#include <future>

#include "sdk/client/groups/groups_rig_for_test.h"
#include "sdk/client/keys/keys_fixture_for_test.h"

namespace kandro::client {
namespace {

using testsupport::GroupsRig;

class GroupNotices : public keystest::KeysHarness {
 protected:
  GroupNotices() {
    rig.keys = ready("alice");
    rig.listen();
    rig.groups.OnGroupKeys([this](const std::string& g) { record("keys:" + g); });
  }
  void record(std::string what) {
    std::lock_guard lk(rig.mu);
    seen.push_back(std::move(what));
    rig.cv.notify_all();
  }
  std::vector<std::string> seenAtLeast(size_t n) {
    std::unique_lock lk(rig.mu);
    EXPECT_TRUE(rig.cv.wait_for(lk, std::chrono::seconds(10), [&] { return seen.size() >= n; }));
    return seen;
  }

  GroupsRig rig;
  std::vector<std::string> seen;  // guarded by rig.mu
};

TEST_F(GroupNotices, EncryptedWhenMarkedOrWhenItsKeysAreHeld) {
  auto keys = rig.keys;
  ASSERT_TRUE(keys->groupEpochs().keyring().createGroupKeys("g-keys").ok());
  keys->groupEpochs().keyring().noteEncryptedGroup("g-marked", true);
  keys->groupEpochs().keyring().noteEncryptedGroup("g-plain", false);
  keys->groupEpochs().keyring().noteEncryptedGroup("g-keys",
                                                   false);  // keys held: never turned plain
  const struct {
    const char* group;
    bool want;
  } cases[] = {{"g-marked", true}, {"g-keys", true}, {"g-plain", false}, {"g-unknown", false}};
  for (const auto& c : cases) EXPECT_EQ(rig.groups.IsEncryptedGroup(c.group), c.want) << c.group;

  rig.keys = nullptr;  // without a key manager nothing is encrypted
  for (const auto& c : cases) EXPECT_FALSE(rig.groups.IsEncryptedGroup(c.group)) << c.group;
  EXPECT_FALSE(rig.groups.EncryptedGroupsSupported());
}

TEST_F(GroupNotices, KeysNoticeMarksTheGroupAndKeepsTheQueueOrder) {
  rig.groups.groupCalls().add("first", [this] { record("before"); });
  rig.groups.groupKeysCame("g-7");
  rig.groups.groupCalls().add("last", [this] { record("after"); });
  EXPECT_EQ(seenAtLeast(3), (std::vector<std::string>{"before", "keys:g-7", "after"}));
  EXPECT_TRUE(rig.groups.IsEncryptedGroup("g-7"));

  // Without a callback the group is still marked and nothing is called.
  rig.groups.OnGroupKeys(nullptr);
  rig.groups.groupKeysCame("g-8");
  rig.groups.groupCalls().add("marker", [this] { record("marker"); });
  EXPECT_EQ(seenAtLeast(4).back(), "marker");
  EXPECT_EQ(seen.size(), 4u);
  EXPECT_TRUE(rig.groups.IsEncryptedGroup("g-8"));
}

TEST_F(GroupNotices, DeliveredOutcomeGoesToTheAppNotToAWaitingCaller) {
  frame::GroupOpPayload req;
  req.Op = "info";
  req.RoomID = "g-1";
  auto waiting = std::async(std::launch::async, [&] {
    return rig.groups.groupOpWithin(req, std::chrono::milliseconds(300));
  });
  const std::string reqID = rig.requestAt(0)["req_id"];

  frame::GroupOpPayload outcome;
  outcome.Op = "create";
  outcome.ReqID = reqID;
  outcome.OK = true;
  rig.groups.DeliverGroupOpReply(outcome);
  // The wait ends at its limit on the hand-driven clock.
  while (waiting.wait_for(std::chrono::milliseconds(20)) != std::future_status::ready) {
    rig.clock.advance(std::chrono::seconds(1));
  }
  auto answer = waiting.get();
  EXPECT_FALSE(answer.err.ok()) << "the waiting caller must not take the delivered outcome";

  std::unique_lock lk(rig.mu);
  ASSERT_TRUE(
      rig.cv.wait_for(lk, std::chrono::seconds(10), [&] { return !rig.appReplies.empty(); }));
  EXPECT_EQ(rig.appReplies.front().ReqID, reqID);
  EXPECT_EQ(rig.appReplies.front().Op, "create");
}

}  // namespace
}  // namespace kandro::client
