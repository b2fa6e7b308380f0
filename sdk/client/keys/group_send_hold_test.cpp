// Sends to encrypted groups held until the group's keys let them go: a group
// just come into holds them until its state is known (plain by the service's
// word, or an epoch from the entry on), gives them up when that does not come
// in time, and never lets one overtake another, also while epochs come and
// go on other threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "sdk/client/keys/keys_fixture_for_test.h"

namespace kandro::client {
namespace {

using keystest::KeysHarness;

class GroupSends : public KeysHarness {
 protected:
  GroupSends() {
    wire = [this](KeysWiring& w) {
      w.askGroupState = [this](const std::string& group) {
        std::lock_guard lk(mu);
        asked.push_back(group);
      };
      w.onGroupSendsExpired = [this](const std::vector<std::string>& ids) {
        std::lock_guard lk(mu);
        expired.insert(expired.end(), ids.begin(), ids.end());
      };
    };
    alice = ready("alice");
  }
  static frame::MessageHeader header(const std::string& group, const std::string& id) {
    frame::MessageHeader h;
    h.MessageID = id;
    h.SenderID = "alice";
    h.TargetID = group;
    h.Kind = "text";
    return h;
  }
  bool hold(const std::string& group, const std::string& id) {
    static const std::vector<uint8_t> body{'x'};
    auto held = alice->holdGroupSend(header(group, id), body);
    EXPECT_TRUE(held.ok());
    return held.ok() && *held;
  }
  static std::vector<std::string> ids(const std::vector<HeldSend>& sends) {
    std::vector<std::string> out;
    for (const auto& s : sends) out.push_back(s.header.MessageID);
    return out;
  }
  std::vector<std::string> askedNow() {
    std::lock_guard lk(mu);
    return asked;
  }
  std::vector<std::string> expiredNow() {
    std::lock_guard lk(mu);
    return expired;
  }

  std::mutex mu;
  std::vector<std::string> asked;
  std::vector<std::string> expired;
  std::shared_ptr<DeviceKeyManager> alice;
};

TEST_F(GroupSends, AGroupJustComeIntoHoldsItsSendsUntilItsStateIsKnown) {
  struct Case {
    const char* name;
    bool keysBefore;  // a key record of the group was held before the entry
    bool plain;       // the service tells the group is plain; else a new epoch comes
  };
  for (const Case& c : {Case{"told plain", false, true}, Case{"epoch from the entry", true, false},
                        Case{"first epoch after the entry", false, false}}) {
    SCOPED_TRACE(c.name);
    const std::string g = std::string("g-") + c.name;
    if (c.keysBefore) ASSERT_TRUE(alice->groupEpochs().keyring().createGroupKeys(g).ok());
    GroupSendHold& sends = alice->groupSends();
    sends.cameIntoGroup(g, {0, 3});
    EXPECT_TRUE(hold(g, "m-1"));
    EXPECT_TRUE(hold(g, "m-2"));
    // The state never told is asked for once, however often the sends ask.
    EXPECT_FALSE(sends.groupSendsMayGo(g));
    EXPECT_FALSE(sends.groupSendsMayGo(g));
    const auto askedSoFar = askedNow();
    EXPECT_EQ(std::count(askedSoFar.begin(), askedSoFar.end(), g), c.keysBefore ? 0 : 1);
    EXPECT_TRUE(sends.takeGroupSends(g).empty());

    if (c.plain) {
      alice->groupEpochs().keyring().noteEncryptedGroup(g, false);
    } else {
      if (!c.keysBefore) {
        // A card key alone (a join by link) does not let them go yet.
        ASSERT_TRUE(
            alice->groupEpochs().rotation().joinedByLink(g, std::vector<uint8_t>(32, 7)).ok());
        EXPECT_TRUE(sends.takeGroupSends(g).empty());
      }
      ASSERT_TRUE(alice->groupEpochs().rotation().newEpoch(g, {0, 3}).ok());
    }
    EXPECT_EQ(ids(sends.takeGroupSends(g)), (std::vector<std::string>{"m-1", "m-2"}));
    EXPECT_TRUE(sends.groupSendsMayGo(g));
    EXPECT_FALSE(hold(g, "m-3"));
  }
}

TEST_F(GroupSends, SendsAreGivenUpWhenTheEntryDoesNotSettleInTime) {
  GroupSendHold& sends = alice->groupSends();
  sends.cameIntoGroup("g-1", {0, 3});
  EXPECT_TRUE(hold("g-1", "m-1"));
  EXPECT_EQ(alice->pendingTimers(), 1u);  // the watch
  const auto start = clock.now();
  while (clock.now() - start < kHeldSendLimit) advanceTo(clock.now() + kWatchPeriod);
  for (int i = 0; i < 2000 && expiredNow().empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(expiredNow(), std::vector<std::string>{"m-1"});
  EXPECT_TRUE(sends.groupsWithHeldSends().empty());
  // Nothing waits any more: the watch ends.
  for (int i = 0; i < 2000 && alice->pendingTimers() != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(alice->pendingTimers(), 0u);
}

// The client sends under its encrypted-send lock: it takes what may go, then
// holds or sends the next message. Meanwhile removals make epochs due and new
// epochs end them on another thread; every message still goes exactly once,
// in order.
TEST_F(GroupSends, NoSendOvertakesAHeldOneWhileEpochsChange) {
  ASSERT_TRUE(alice->groupEpochs().keyring().createGroupKeys("g-1").ok());
  alice->membership().setGroupMembers("g-1", {{"alice", "owner", 1}, {"bob", "member", 1}},
                                      clock.now());
  constexpr int kMessages = 200;
  std::atomic<bool> done{false};
  std::thread epochs([&] {
    for (uint64_t seq = 10; !done.load(); seq += 2) {
      const e2ee::LogPos at = alice->membership().removedBySelf("g-1", {"bob"}, seq);
      std::this_thread::yield();
      ASSERT_TRUE(alice->groupEpochs().rotation().newEpoch("g-1", at).ok());
      alice->membership().addedBySelf("g-1", {"bob"});
    }
  });
  std::vector<std::string> sent;
  for (int i = 1; i <= kMessages; ++i) {
    for (auto& s : alice->groupSends().takeGroupSends("g-1")) sent.push_back(s.header.MessageID);
    const std::string id = "m-" + std::to_string(i);
    if (!hold("g-1", id)) sent.push_back(id);
  }
  done = true;
  epochs.join();
  for (auto& s : alice->groupSends().takeGroupSends("g-1")) sent.push_back(s.header.MessageID);
  ASSERT_EQ(sent.size(), static_cast<size_t>(kMessages));
  for (int i = 0; i < kMessages; ++i) EXPECT_EQ(sent[i], "m-" + std::to_string(i + 1));
}

}  // namespace
}  // namespace kandro::client
