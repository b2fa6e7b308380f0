// The client's hand-over of incoming keys frames: decoding, the optional
// listener and the key manager, in arrival order.
#include <gtest/gtest.h>

#include "pkg/frame/frame_types.h"
#include "sdk/client/dispatch/dispatch_fixture_for_test.h"
#include "sdk/client/keys/keys_manager.h"

namespace kandro::client {
namespace {

using testsupport::DispatchRig;
using testsupport::EventList;

TEST(KeysFrames, MalformedFrameIsLoggedOnceAndReachesNobody) {
  DispatchRig rig;
  EventList heard;
  rig.client->keys().OnKeysResponse([&](const frame::KeysResponse& r) { heard.add(r.ReqID); });
  rig.deliver(frame::FrameKeys, "not json");
  rig.deliver(frame::FrameKeys, R"({"op":"result","req_id":"k1"})");
  EXPECT_EQ(heard.waitFor(1), std::vector<std::string>{"k1"});
  rig.finish();
  EXPECT_EQ(rig.log->find("malformed keys frame").size(), 1u);
  EXPECT_EQ(heard.all().size(), 1u);
}

TEST(KeysFrames, FrameWithoutManagerOrListenerIsDroppedSilently) {
  DispatchRig rig;
  rig.deliver(frame::FrameKeys, R"({"op":"result","req_id":"k1"})");
  rig.finish();
  EXPECT_TRUE(rig.log->find("malformed keys frame").empty());
  EXPECT_EQ(rig.client->keys().E2EEState(), "");
}

TEST(KeysFrames, AnswersReachTheManagerThenTheListenerInArrivalOrder) {
  DispatchRig rig;
  auto store = std::make_shared<MemoryKeyStore>();
  ASSERT_TRUE(rig.client->keys().EnableE2EESession("alice", "s1", store).ok());
  EXPECT_EQ(rig.client->keys().E2EEState(), "starting");
  EventList heard;
  rig.client->keys().OnKeysResponse([&](const frame::KeysResponse& r) {
    // The manager has handled the answer before the listener hears it.
    heard.add(r.ReqID + ":" + rig.client->keys().E2EEState());
  });
  rig.client->keys().RefreshOwnKeys();  // asks for the own record: k1
  rig.deliver(frame::FrameKeys, R"({"op":"result","req_id":"k1","gone":["alice"]})");
  for (int i = 2; i <= 20; ++i) {
    rig.deliver(frame::FrameKeys, R"({"op":"result","req_id":"x)" + std::to_string(i) + "\"}");
  }
  const auto all = heard.waitFor(20);
  ASSERT_EQ(all.size(), 20u);
  EXPECT_EQ(all[0], "k1:starting");  // published, not yet answered
  for (int i = 2; i <= 20; ++i)
    EXPECT_EQ(all[i - 1].substr(0, all[i - 1].find(':')), "x" + std::to_string(i));
  EXPECT_EQ(rig.client->keys().deviceKeys()->directory().outstanding("put"), 1u);
}

}  // namespace
}  // namespace kandro::client
