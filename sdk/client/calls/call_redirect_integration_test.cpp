// A call answered on one loopback service instance and redirected to the
// instance that owns it, between two real clients over TLS WebSockets: the
// answer goes there again on a connection of its own with the same stream id,
// and the media of both sides then travels through that instance whole and in
// order; closing the client drains that connection and closes it. A redirect
// to a host outside the service's domain is refused with the escalation-failed
// event, and one whose connection cannot open is reported once and leaves the
// stream's media on the main connection.
#include <gtest/gtest.h>

#include <set>

#include <nlohmann/json.hpp>

#include "internal/config/registry.h"
#include "sdk/client/calls/call_audio_heard_for_test.h"
#include "sdk/client/calls/call_video_seen_for_test.h"
#include "sdk/client/requests/profile_integration_fixture_for_test.h"
#include "sdk/transport/testsupport/capturing_logger.h"
#include "testing/service/quic_listener.h"

namespace kandro::client {
namespace {

using testsupport::audioBothWays;
using testsupport::Heard;
using testsupport::HeardAudio;
using testsupport::SeenVideo;
using transport::testutil::CapturingLogger;

constexpr uint32_t kBobStream = 42, kAliceStream = 7;
const std::string kRoom = "room-ab";

struct Device {
  Heard<std::string> events;  // "invite|answered <call id>", "failed <room> <operation> <error>"
  std::shared_ptr<CapturingLogger> log = std::make_shared<CapturingLogger>();
  std::shared_ptr<Client> client;
};

std::string callOf(const frame::Frame& f) {
  auto j = nlohmann::json::parse(f.Payload.text(), nullptr, false);
  return j.is_object() ? j.value("call_id", "") : "";
}

// The wire stream ids of a service's relayed media.
std::set<uint32_t> streamsOf(const std::vector<testing::ReceivedFrame>& frames) {
  std::set<uint32_t> out;
  for (const auto& f : frames) out.insert(f.streamId);
  return out;
}

// Bob's stream opens as one service saw them: (stream id, body, media-only).
struct Open {
  uint32_t stream;
  nlohmann::json body;
  bool mediaOnly;
};
std::vector<Open> bobsOpens(testing::TestService& s) {
  std::vector<Open> out;
  for (const auto& r : s.core().snapshot()) {
    if (r.user != "bob") continue;
    for (const auto& f : r.frames) {
      if (f.type == frame::FrameStreamOpen) {
        out.push_back({f.streamId, nlohmann::json::parse(f.payload), r.mediaOnly});
      }
    }
  }
  return out;
}

class CallRedirectIntegration : public testsupport::UserFeaturesIntegration {
 protected:
  CallRedirectIntegration() {
    testing::ServiceOptions o;
    o.tokens = {{"tok-a", "alice"}, {"tok-b", "bob"}};
    service = std::make_unique<testing::TestService>(o);
    owner = std::make_unique<testing::TestService>(o);
    // Media goes to the other side of the call only, never back.
    if (auto* quic = dynamic_cast<testing::QuicListener*>(owner->listener("quic"))) {
      quic->setEchoDatagrams(false);
    }
  }
  ~CallRedirectIntegration() override {
    // The two instances relay into each other: every client goes first.
    for (auto& c : clients) (void)c->Close();
    service->core().controls().redirectAnswers(std::nullopt);
  }
  Device& join(const std::string& token) {
    Device& d = listener<Device>();
    d.client =
        connect(token,
                [&d](Client& c) {
                  c.hooks().onCallInvite.set(
                      [&d](const frame::Frame& f) { d.events.add("invite " + callOf(f)); });
                  c.hooks().onCallAnswered.set(
                      [&d](const frame::Frame& f) { d.events.add("answered " + callOf(f)); });
                  c.calls().OnCallEscalationFailed(
                      [&d](const std::string& room, const std::string& op, const std::string& err) {
                        d.events.add("failed " + room + " " + op + " " + err);
                      });
                },
                {WithLogger(d.log)});
    return d;
  }
  static bool heard(Device& d, const std::string& e) {
    return d.events.waitFor([&](const std::string& x) { return x == e; }).has_value();
  }
  static std::optional<std::string> failure(Device& d) {
    return d.events.waitFor([](const std::string& x) { return x.rfind("failed ", 0) == 0; });
  }
  static size_t failures(Device& d) {
    size_t n = 0;
    for (const auto& e : d.events.all()) n += e.rfind("failed ", 0) == 0 ? 1 : 0;
    return n;
  }
  // alice calls bob, bob answers on kBobStream and alice hears it: the call id.
  std::string answeredCall(Device& alice, Device& bob) {
    EXPECT_TRUE(alice.client->calls().startCall("bob", kRoom, "video").ok());
    auto invite =
        bob.events.waitFor([](const std::string& x) { return x.rfind("invite ", 0) == 0; });
    if (!invite) return "";
    const std::string id = invite->substr(7);
    EXPECT_TRUE(bob.client->calls().answerCall(id, kRoom, "video", kBobStream).ok());
    EXPECT_TRUE(heard(alice, "answered " + id));
    return id;
  }
  uint32_t bobWire(Device& bob) { return kBobStream ^ bob.client->calls().streamSalt(); }

  std::unique_ptr<testing::TestService> owner;
};

TEST_F(CallRedirectIntegration, TheAnswerMovesToTheOwningInstanceAndTheMediaFollows) {
  Device& alice = join("tok-a");
  Device& bob = join("tok-b");
  auto& aliceHeard = listener<HeardAudio>();
  auto& bobHeard = listener<HeardAudio>();
  auto& aliceSaw = listener<SeenVideo>();
  auto& bobSaw = listener<SeenVideo>();
  testsupport::listenAudio(*alice.client, aliceHeard);
  testsupport::listenAudio(*bob.client, bobHeard);
  testsupport::watchVideo(*alice.client, aliceSaw);
  testsupport::watchVideo(*bob.client, bobSaw);
  service->core().controls().redirectAnswers(owner->callServer("127.0.0.1"));

  const std::string id = answeredCall(alice, bob);
  ASSERT_FALSE(id.empty());
  ASSERT_TRUE(bob.log->waitFor("resent OpenStream to owning server after cross-server redirect"));
  // The same answer, with the same stream id, on a connection of its own.
  const nlohmann::json body = {{"call_id", id}, {"room_id", kRoom}, {"kind", "video"}};
  // Logged once sent: the owner may not have read it yet.
  ASSERT_TRUE(owner->core().waitUntil([](const auto& records) {
    for (const auto& r : records) {
      if (r.user != "bob") continue;
      for (const auto& f : r.frames) {
        if (f.type == frame::FrameStreamOpen) return true;
      }
    }
    return false;
  }));
  const auto first = bobsOpens(*service);
  const auto again = bobsOpens(*owner);
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(again.size(), 1u);
  EXPECT_EQ(first[0].stream, bobWire(bob));
  EXPECT_EQ(again[0].stream, bobWire(bob));
  EXPECT_EQ(again[0].body, body);
  EXPECT_TRUE(again[0].mediaOnly);
  EXPECT_TRUE(bob.client->calls().sendsStream(bobWire(bob)));
  auto own = bob.client->calls().escalations().mediaTransport(bobWire(bob));
  ASSERT_TRUE(own);
  EXPECT_TRUE(own->IsConnected());
  EXPECT_EQ(own->mode(), "quic");  // the first mode, on the port the owner published
  // The connection that carried the first answer was replaced and closes.
  EXPECT_TRUE(service->core().waitUntil([](const auto& records) {
    for (const auto& r : records) {
      if (r.user == "bob" && r.mediaOnly && !r.closed) return false;
    }
    return true;
  }));

  ASSERT_TRUE(alice.client->calls().joinCallMedia(id, kRoom, kAliceStream).ok());
  ASSERT_TRUE(serviceGot("alice", frame::FrameJoinMedia));
  audioBothWays(*alice.client, kAliceStream, aliceHeard, *bob.client, kBobStream, bobHeard, 1000);
  testsupport::videoBothWays(*alice.client, kAliceStream, aliceSaw, *bob.client, kBobStream, bobSaw,
                             150);
  // Bob's media entered the owner only, alice's the instance she is on.
  EXPECT_EQ(streamsOf(owner->core().relayedMedia()), std::set<uint32_t>{bobWire(bob)});
  EXPECT_EQ(streamsOf(service->core().relayedMedia()),
            std::set<uint32_t>{kAliceStream ^ alice.client->calls().streamSalt()});
  EXPECT_EQ(failures(bob), 0u);

  // Closing bob drains his connection to the owner (the probe went out and
  // was answered) and closes it before Close returns.
  (void)bob.client->Close();
  EXPECT_FALSE(bob.client->calls().escalations().mediaTransport(bobWire(bob)));
  EXPECT_TRUE(owner->core().waitUntil([](const auto& records) {
    for (const auto& r : records) {
      if (r.user != "bob" || !r.mediaOnly) continue;
      const bool probed = std::any_of(r.frames.begin(), r.frames.end(), [](const auto& f) {
        return f.type == frame::FrameHeartbeat && f.flags == 1;
      });
      return probed && r.closed;
    }
    return false;
  }));
}

TEST_F(CallRedirectIntegration, ARedirectOutsideTheServicesDomainIsRefused) {
  Device& alice = join("tok-a");
  Device& bob = join("tok-b");
  auto& aliceHeard = listener<HeardAudio>();
  auto& bobHeard = listener<HeardAudio>();
  testsupport::listenAudio(*alice.client, aliceHeard);
  testsupport::listenAudio(*bob.client, bobHeard);
  // 127.0.0.2 would take the access token elsewhere; nothing takes the call
  // over, so it stays on the first instance.
  auto elsewhere = owner->callServer("127.0.0.2");
  elsewhere.owner = nullptr;
  service->core().controls().redirectAnswers(elsewhere);

  const std::string id = answeredCall(alice, bob);
  ASSERT_FALSE(id.empty());
  auto failed = failure(bob);
  ASSERT_TRUE(failed);
  EXPECT_EQ(*failed,
            "failed room-ab handleCallRedirect call redirect refused: host 127.0.0.2 is outside "
            "the service's domain");
  EXPECT_TRUE(bob.log->has("call redirect refused: its host is outside the service's domain"));
  // Nothing was dialled for the redirect: the answer's own connection to the
  // first instance still carries the stream.
  EXPECT_EQ(bob.log->linesStartingWith("call escalation: instance created").size(), 1u);
  auto own = bob.client->calls().escalations().mediaTransport(bobWire(bob));
  ASSERT_TRUE(own);
  EXPECT_EQ(own->mode(), "ws");

  ASSERT_TRUE(alice.client->calls().joinCallMedia(id, kRoom, kAliceStream).ok());
  ASSERT_TRUE(serviceGot("alice", frame::FrameJoinMedia));
  audioBothWays(*alice.client, kAliceStream, aliceHeard, *bob.client, kBobStream, bobHeard, 300);
  EXPECT_EQ(service->core().relayedMedia().size(), 600u);
  EXPECT_TRUE(owner->core().snapshot().empty());
  EXPECT_EQ(failures(bob), 1u);
}

TEST_F(CallRedirectIntegration, ARedirectWhoseConnectionFailsIsReportedOnceAndFallsBack) {
  config::Registry settings;
  settings.set("sdk.client.redirect_transport_timeout", "1s");
  config::ScopedRegistry scoped(std::move(settings));
  Device& alice = join("tok-a");
  Device& bob = join("tok-b");
  auto& aliceHeard = listener<HeardAudio>();
  testsupport::listenAudio(*alice.client, aliceHeard);
  // The service's own host, but nothing listens on the published ports.
  testing::CallRedirectTarget nowhere;
  nowhere.addr = "127.0.0.1:1";
  nowhere.host = "127.0.0.1";
  nowhere.wsPort = nowhere.grpcPort = nowhere.quicPort = nowhere.h3Port = 1;
  service->core().controls().redirectAnswers(nowhere);

  const std::string id = answeredCall(alice, bob);
  ASSERT_FALSE(id.empty());
  auto failed = failure(bob);
  ASSERT_TRUE(failed);
  EXPECT_EQ(
      failed->rfind(
          "failed room-ab handleCallRedirect call escalation: all transports failed: quic(", 0),
      0u)
      << *failed;
  // No dead connection is left for the stream: its media takes the main one.
  EXPECT_FALSE(bob.client->calls().escalations().mediaTransport(bobWire(bob)));
  ASSERT_TRUE(alice.client->calls().joinCallMedia(id, kRoom, kAliceStream).ok());
  ASSERT_TRUE(serviceGot("alice", frame::FrameJoinMedia));
  constexpr size_t kUnits = 200;
  for (size_t i = 0; i < kUnits; ++i) {
    ASSERT_TRUE(bob.client->calls()
                    .sendAudioFrame(kBobStream, static_cast<uint32_t>(i * 20),
                                    testsupport::audioUnit(i, 0xB))
                    .ok());
    if ((i + 1) % 50 == 0) {
      ASSERT_TRUE(aliceHeard.waitCount(i + 1)) << i;
    }
  }
  {
    std::lock_guard lk(aliceHeard.mu);
    ASSERT_EQ(aliceHeard.units.size(), kUnits);
    for (size_t i = 0; i < kUnits; ++i) {
      EXPECT_EQ(aliceHeard.units[i].stream, bobWire(bob));
      ASSERT_EQ(aliceHeard.units[i].data, testsupport::audioUnit(i, 0xB)) << i;
    }
  }
  // Bob's units rode his main connection to the service.
  size_t onMain = 0;
  for (const auto& r : service->core().snapshot()) {
    if (r.user != "bob" || r.mediaOnly) continue;
    for (const auto& f : r.frames) onMain += f.type == frame::FrameAudio ? 1 : 0;
  }
  EXPECT_EQ(onMain, kUnits);
  EXPECT_EQ(failures(bob), 1u);
}

}  // namespace
}  // namespace kandro::client
