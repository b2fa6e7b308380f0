// Call signalling between three real clients over TLS WebSockets (so each
// call's signalling rides its own call connection): alice calls bob, who is
// signed in on two devices; both ring, the second answers (its salted stream
// id only in the frame header), the first hears "answered_elsewhere"; alice
// joins the media, asks for the call's state and hangs up; every side hears
// its call's events in order. A call the service times out ends on both
// sides, and so does one hung up straight after its join. The reports of a
// user's other calls leave the running call alone.
#include <gtest/gtest.h>

#include <set>

#include <nlohmann/json.hpp>

#include "sdk/client/calls/call_audio_heard_for_test.h"
#include "sdk/client/calls/call_video_seen_for_test.h"
#include "sdk/client/requests/profile_integration_fixture_for_test.h"

namespace kandro::client {
namespace {

using testsupport::audioBothWays;
using testsupport::Heard;
using testsupport::HeardAudio;
using testsupport::SeenVideo;

// Video frames each way in the calls below.
constexpr size_t kVideoFrames = 900;

struct Device {
  Heard<std::string> events;  // "<event> <call id>[ <extra>]"
  std::shared_ptr<Client> client;
};

std::string callOf(const frame::Frame& f) {
  auto j = nlohmann::json::parse(f.Payload.text(), nullptr, false);
  return j.is_object() ? j.value("call_id", "") : "";
}

class CallSignallingIntegration : public testsupport::UserFeaturesIntegration {
 protected:
  CallSignallingIntegration() {
    testing::ServiceOptions o;
    o.tokens = {{"tok-a", "alice"}, {"tok-b", "bob"}, {"tok-b2", "bob"}, {"tok-c", "carol"}};
    service = std::make_unique<testing::TestService>(o);
  }
  void join(Device& d, const std::string& token) {
    d.client = connect(token, [&d](Client& c) {
      auto add = [&d](const char* name) {
        return [&d, name](const frame::Frame& f) {
          std::string extra;
          auto j = nlohmann::json::parse(f.Payload.text(), nullptr, false);
          if (j.is_object() && j.contains("reason")) extra = " " + j.value("reason", "");
          d.events.add(std::string(name) + " " + callOf(f) + extra);
        };
      };
      c.hooks().onCallInvite.set(add("invite"));
      c.hooks().onCallInviteAck.set(add("ack"));
      c.hooks().onCallAnswered.set(add("answered"));
      c.hooks().onCallCancelled.set(add("cancelled"));
      c.hooks().onCallEnded.set(add("ended"));
      c.hooks().onCallTimeout.set(add("timeout"));
      c.hooks().onCallStatus.set([&d](const std::string& id, const std::string& state) {
        d.events.add("status " + id + " " + state);
      });
    });
  }
  static bool heard(Device& d, const std::string& e) {
    return d.events.waitFor([&](const std::string& x) { return x == e; }).has_value();
  }
  // The call id of the first invite `d` heard.
  static std::string rung(Device& d) {
    auto e = d.events.waitFor([](const std::string& x) { return x.rfind("invite ", 0) == 0; });
    return e ? e->substr(7) : "";
  }
  Device& device() { return listener<Device>(); }
};

TEST_F(CallSignallingIntegration, BothDevicesRingOneAnswersAndTheCallEndsInOrder) {
  Device& alice = device();
  Device& bob1 = device();
  Device& bob2 = device();
  auto& aliceSaw = listener<SeenVideo>();
  auto& bob1Saw = listener<SeenVideo>();
  auto& bob2Saw = listener<SeenVideo>();
  join(alice, "tok-a");
  join(bob1, "tok-b");
  join(bob2, "tok-b2");
  testsupport::watchVideo(*alice.client, aliceSaw);
  testsupport::watchVideo(*bob1.client, bob1Saw);
  testsupport::watchVideo(*bob2.client, bob2Saw);

  ASSERT_TRUE(alice.client->calls().startCall("bob", "room-ab", "audio").ok());
  const std::string id = rung(bob1);
  ASSERT_FALSE(id.empty());
  ASSERT_EQ(rung(bob2), id);
  ASSERT_TRUE(heard(alice, "ack " + id));

  constexpr uint32_t kBobStream = 42, kAliceStream = 7;
  ASSERT_TRUE(bob2.client->calls().answerCall(id, "room-ab", "audio", kBobStream).ok());
  ASSERT_TRUE(heard(alice, "answered " + id));
  ASSERT_TRUE(heard(bob1, "cancelled " + id + " answered_elsewhere"));
  const uint32_t bobWire = kBobStream ^ bob2.client->calls().streamSalt();
  EXPECT_TRUE(bob2.client->calls().sendsStream(bobWire));

  // The answer carries the salted stream id in its header, never in its body.
  ASSERT_TRUE(serviceGot("bob", frame::FrameStreamOpen));
  for (const auto& r : service->core().snapshot()) {
    for (const auto& f : r.frames) {
      if (f.type != frame::FrameStreamOpen) continue;
      EXPECT_EQ(f.streamId, bobWire);
      EXPECT_EQ(nlohmann::json::parse(f.payload),
                (nlohmann::json{{"call_id", id}, {"room_id", "room-ab"}, {"kind", "audio"}}));
    }
  }

  ASSERT_TRUE(alice.client->calls().joinCallMedia(id, "room-ab", kAliceStream).ok());
  ASSERT_TRUE(serviceGot("alice", frame::FrameJoinMedia));
  for (const auto& r : service->core().snapshot()) {
    const bool joined = std::any_of(r.frames.begin(), r.frames.end(),
                                    [](const auto& f) { return f.type == frame::FrameJoinMedia; });
    if (joined) {
      EXPECT_TRUE(r.mediaOnly) << "the join rides the call's own connection";
    }
  }
  // Clear video frames of 1 to 70 KB go each way whole and in order; the
  // device that did not answer sees none of them.
  testsupport::videoBothWays(*alice.client, kAliceStream, aliceSaw, *bob2.client, kBobStream,
                             bob2Saw, kVideoFrames);
  for (const auto& f : service->core().relayedMedia()) ASSERT_EQ(f.flags, 0);
  {
    std::lock_guard lk(bob1Saw.mu);
    EXPECT_TRUE(bob1Saw.frames.empty());
  }
  ASSERT_TRUE(alice.client->calls().queryCallStatus(id).ok());
  ASSERT_TRUE(heard(alice, "status " + id + " answered"));

  ASSERT_TRUE(alice.client->calls().hangUp(kAliceStream).ok());
  for (auto* d : {&alice, &bob1, &bob2}) ASSERT_TRUE(heard(*d, "ended " + id));
  EXPECT_FALSE(bob2.client->calls().sendsStream(bobWire));
  EXPECT_FALSE(alice.client->calls().onlyCallLeg());

  auto only = [](Device& d, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& e : d.events.all()) {
      if (e.find(prefix) != std::string::npos) out.push_back(e.substr(0, e.find(' ')));
    }
    return out;
  };
  EXPECT_EQ(only(alice, id), (std::vector<std::string>{"ack", "answered", "status", "ended"}));
  EXPECT_EQ(only(bob1, id), (std::vector<std::string>{"invite", "cancelled", "ended"}));
  // The service's echo of bob2's own winning answer raises nothing.
  EXPECT_EQ(only(bob2, id), (std::vector<std::string>{"invite", "ended"}));
}

// The service tells every device of a user about each of the user's calls:
// while bob's first device is in a call with alice, his second device takes
// carol's call, which then ends, and a third call times out. Those reports
// name other calls; the running call keeps its stream and its audio.
TEST_F(CallSignallingIntegration, ReportsOfOtherCallsLeaveTheRunningCallAlone) {
  Device& alice = device();
  Device& bob1 = device();
  Device& bob2 = device();
  Device& carol = device();
  auto& aliceHeard = listener<HeardAudio>();
  auto& bobHeard = listener<HeardAudio>();
  join(alice, "tok-a");
  join(bob1, "tok-b");
  join(bob2, "tok-b2");
  join(carol, "tok-c");
  testsupport::listenAudio(*alice.client, aliceHeard);
  testsupport::listenAudio(*bob1.client, bobHeard);

  ASSERT_TRUE(alice.client->calls().startCall("bob", "room-ab", "audio").ok());
  const std::string running = rung(bob1);
  constexpr uint32_t kBobStream = 42, kAliceStream = 7;
  ASSERT_TRUE(bob1.client->calls().answerCall(running, "room-ab", "audio", kBobStream).ok());
  ASSERT_TRUE(heard(alice, "answered " + running));
  ASSERT_TRUE(alice.client->calls().joinCallMedia(running, "room-ab", kAliceStream).ok());
  ASSERT_TRUE(serviceGot("alice", frame::FrameJoinMedia));
  const uint32_t bobWire = kBobStream ^ bob1.client->calls().streamSalt();
  const uint32_t aliceWire = kAliceStream ^ alice.client->calls().streamSalt();

  // carol's call, answered on bob's second device and hung up by carol.
  ASSERT_TRUE(carol.client->calls().startCall("bob", "room-cb", "audio").ok());
  auto other = bob1.events.waitFor(
      [&](const std::string& x) { return x.rfind("invite ", 0) == 0 && x != "invite " + running; });
  ASSERT_TRUE(other);
  const std::string ended = other->substr(7);
  ASSERT_TRUE(bob2.client->calls().answerCall(ended, "room-cb", "audio", 43).ok());
  ASSERT_TRUE(heard(bob1, "cancelled " + ended + " answered_elsewhere"));
  ASSERT_TRUE(heard(carol, "answered " + ended));
  ASSERT_TRUE(carol.client->calls().joinCallMedia(ended, "room-cb", 8).ok());
  ASSERT_TRUE(carol.client->calls().hangUp(8).ok());
  ASSERT_TRUE(heard(bob1, "ended " + ended));
  ASSERT_TRUE(heard(bob2, "ended " + ended));

  // A third call that rings on both devices until the service times it out.
  ASSERT_TRUE(carol.client->calls().startCall("bob", "room-cb2", "audio").ok());
  auto third = bob1.events.waitFor([&](const std::string& x) {
    return x.rfind("invite ", 0) == 0 && x != "invite " + running && x != "invite " + ended;
  });
  ASSERT_TRUE(third);
  const std::string timedOut = third->substr(7);
  ASSERT_TRUE(service->core().timeOutCall(timedOut));
  ASSERT_TRUE(heard(bob1, "timeout " + timedOut));

  EXPECT_TRUE(bob1.client->calls().sendsStream(bobWire));
  EXPECT_TRUE(alice.client->calls().sendsStream(aliceWire));
  audioBothWays(*alice.client, kAliceStream, aliceHeard, *bob1.client, kBobStream, bobHeard, 200);
  ASSERT_TRUE(alice.client->calls().hangUp(kAliceStream).ok());
  ASSERT_TRUE(heard(bob1, "ended " + running));
}

// A clear call's audio goes each way whole, in order and equal, over each
// side's own call connection and the service's relay.
TEST_F(CallSignallingIntegration, ClearAudioGoesBothWaysInOrder) {
  Device& alice = device();
  Device& bob = device();
  auto& aliceHeard = listener<HeardAudio>();
  auto& bobHeard = listener<HeardAudio>();
  join(alice, "tok-a");
  join(bob, "tok-b");
  testsupport::listenAudio(*alice.client, aliceHeard);
  testsupport::listenAudio(*bob.client, bobHeard);

  ASSERT_TRUE(alice.client->calls().startCall("bob", "room-ab", "audio").ok());
  const std::string id = rung(bob);
  constexpr uint32_t kBobStream = 3, kAliceStream = 4;
  ASSERT_TRUE(bob.client->calls().answerCall(id, "room-ab", "audio", kBobStream).ok());
  ASSERT_TRUE(heard(alice, "answered " + id));
  ASSERT_TRUE(alice.client->calls().joinCallMedia(id, "room-ab", kAliceStream).ok());
  ASSERT_TRUE(serviceGot("alice", frame::FrameJoinMedia));
  EXPECT_EQ(alice.client->calls().sendAudioFrame(kAliceStream, 0, {}).message(),
            "client: audio frame payload is empty");

  audioBothWays(*alice.client, kAliceStream, aliceHeard, *bob.client, kBobStream, bobHeard, 3000);
  // Every relayed unit was clear and rode a call connection.
  for (const auto& f : service->core().relayedMedia()) EXPECT_EQ(f.flags, 0);
  ASSERT_TRUE(alice.client->calls().hangUp(kAliceStream).ok());
  ASSERT_TRUE(heard(bob, "ended " + id));
}

TEST_F(CallSignallingIntegration, ATimedOutOrCancelledCallEndsOnBothSides) {
  Device& alice = device();
  Device& bob = device();
  join(alice, "tok-a");
  join(bob, "tok-b");

  ASSERT_TRUE(alice.client->calls().startCall("bob", "room-ab", "video").ok());
  const std::string first = rung(bob);
  ASSERT_TRUE(heard(alice, "ack " + first));
  ASSERT_TRUE(service->core().timeOutCall(first));
  ASSERT_TRUE(heard(alice, "timeout " + first));
  ASSERT_TRUE(heard(bob, "timeout " + first));

  ASSERT_TRUE(alice.client->calls().startCall("bob", "room-ab", "video").ok());
  auto second = bob.events.waitFor(
      [&](const std::string& x) { return x.rfind("invite ", 0) == 0 && x != "invite " + first; });
  ASSERT_TRUE(second);
  const std::string id = second->substr(7);
  ASSERT_TRUE(alice.client->calls().cancelCall(id, "room-ab", "cancelled_by_caller").ok());
  ASSERT_TRUE(heard(bob, "cancelled " + id + " cancelled_by_caller"));
  ASSERT_TRUE(bob.client->calls().queryCallStatus(id).ok());
  ASSERT_TRUE(heard(bob, "status " + id + " ended"));
}

// The join and a hang-up straight after it go out from tasks of their own;
// the hang-up still follows the join, so the side that answered hears the end.
TEST_F(CallSignallingIntegration, AHangUpRightAfterTheJoinEndsTheCallOnBothSides) {
  Device& alice = device();
  Device& bob = device();
  join(alice, "tok-a");
  join(bob, "tok-b");
  std::set<std::string> rungBefore;
  for (uint32_t round = 1; round <= 8; ++round) {
    SCOPED_TRACE(round);
    const std::string room = "room-" + std::to_string(round);
    ASSERT_TRUE(alice.client->calls().startCall("bob", room, "audio").ok());
    auto invite = bob.events.waitFor([&](const std::string& x) {
      return x.rfind("invite ", 0) == 0 && !rungBefore.contains(x.substr(7));
    });
    ASSERT_TRUE(invite);
    const std::string id = invite->substr(7);
    rungBefore.insert(id);
    ASSERT_TRUE(bob.client->calls().answerCall(id, room, "audio", 100 + round).ok());
    ASSERT_TRUE(heard(alice, "answered " + id));
    ASSERT_TRUE(alice.client->calls().joinCallMedia(id, room, round).ok());
    ASSERT_TRUE(alice.client->calls().hangUp(round).ok());
    ASSERT_TRUE(heard(bob, "ended " + id));
    ASSERT_TRUE(heard(alice, "ended " + id));
  }
}

}  // namespace
}  // namespace kandro::client
