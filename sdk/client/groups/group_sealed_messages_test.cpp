// Sealed group messages on the way in: dropped without a key manager, held
// while the sender's record is missing (at most 512, the oldest pushed out),
// and delivered in the order held once it arrives.
#include <gtest/gtest.h>

#include "pkg/e2ee/group_keys.h"
#include "sdk/client/groups/groups_rig_for_test.h"
#include "sdk/client/keys/keys_fixture_for_test.h"

namespace kandro::client {
namespace {

using testsupport::GroupsRig;

// A group message of carol's, sealed by hand at `iteration` of her chain.
std::string fromCarol(const e2ee::EpochKey& epoch, uint32_t iteration, const std::string& text) {
  const e2ee::Device device = keystest::testDevice(1);
  auto signer = *e2ee::SigningKeyFromSeed(std::vector<uint8_t>(32, 9));
  auto chain = *e2ee::GroupSenderKey(epoch, "carol", device.ID);
  chain.Next = e2ee::ChainAt(chain.Next, iteration);
  frame::MessageHeader h;
  h.MessageID = "c" + std::to_string(iteration);
  h.SenderID = "carol";
  h.TargetID = "g-1";
  auto sealed = chain.Seal(device.ID, {"carol", "g-1", h.MessageID, ""}, {},
                           {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, &signer);
  EXPECT_TRUE(sealed.ok());
  h.E2E = sealed->envelope.String();
  std::string payload = *frame::encodeJson(h);
  payload += '\x1e';
  payload.append(sealed->sealed.begin(), sealed->sealed.end());
  return payload;
}

TEST(SealedGroupMessages, WithoutAKeyManagerSealedOnesAreNotDelivered) {
  GroupsRig rig;
  rig.listen();
  e2ee::EpochKey epoch = *e2ee::NewEpochKey({});
  rig.incoming(frame::FrameGroupMessage, fromCarol(epoch, 0, "sealed"));
  rig.incoming(frame::FrameGroupMessage,
               R"({"message_id":"p1","from":"carol","to":"g-1"})" + std::string("\x1e") + "plain");
  auto got = rig.deliveredAtLeast(1);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].Header.MessageID, "p1");
}

TEST(SealedGroupMessages, HeldUntilTheRecordComesAndThe513thPushesOutTheOldest) {
  concurrency::ManualClock clock;  // outlives the key manager the rig holds
  GroupsRig rig;
  rig.listen();
  auto sender = std::make_shared<keystest::RecordingSender>();
  auto made = DeviceKeyManager::create("alice", "s1", std::make_shared<MemoryKeyStore>(), sender,
                                       clock, nullptr, KeysWiring{});
  ASSERT_TRUE(made.ok());
  rig.keys = *made;
  auto keys = rig.keys->groupEpochs().keyring().createGroupKeys("g-1");
  ASSERT_TRUE(keys.ok());

  for (uint32_t i = 0; i < 513; ++i) {
    rig.incoming(frame::FrameGroupMessage, fromCarol(*keys->current(), i, "m" + std::to_string(i)));
  }
  EXPECT_EQ(rig.groups.heldGroupMessages(), 512u);
  EXPECT_EQ(rig.keys->groupEpochs().keyring().encryptedGroup("g-1"), true);

  // carol's record arrives: the held messages open, oldest first.
  const keystest::TestAccount carol("carol", 31);
  rig.keys->directory().refreshPeers({"carol"});
  rig.keys->handle(
      keystest::answer(sender->last().ReqID, {carol.record(1, 1, {keystest::testDevice(1)})}));
  rig.groups.retryGroupHeld();
  auto got = rig.deliveredAtLeast(512);
  ASSERT_EQ(got.size(), 512u);
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(std::string(got[i].Body.begin(), got[i].Body.end()), "m" + std::to_string(i + 1));
  }
  EXPECT_EQ(rig.groups.heldGroupMessages(), 0u);

  // A message that does not open (its body changed on the way) is dropped
  // and logged; one under an epoch of another group is held for it.
  std::string changed = fromCarol(*keys->current(), 600, "changed");
  changed.back() ^= 1;
  rig.incoming(frame::FrameGroupMessage, changed);
  EXPECT_EQ(rig.groups.heldGroupMessages(), 0u);
  std::string moved = fromCarol(*keys->current(), 601, "moved");
  moved.replace(moved.find("\"g-1\""), 5, "\"g-2\"");
  ASSERT_TRUE(rig.keys->groupEpochs().keyring().createGroupKeys("g-2").ok());
  rig.incoming(frame::FrameGroupMessage, moved);
  EXPECT_EQ(rig.groups.heldGroupMessages(), 1u);
  EXPECT_EQ(rig.keys->groupEpochs().wants().wantedEpochs("g-2"),
            std::vector<std::string>{keys->current()->KeyID.String()});
  auto lines = rig.log->find("e2ee: group message not opened");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].field("message"), "c600");
  EXPECT_EQ(lines[0].field("group"), "g-1");
}

}  // namespace
}  // namespace kandro::client
