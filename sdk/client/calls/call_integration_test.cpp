// Encrypted calls between two real clients on the loopback service over TLS
// WebSockets: each side's key travels as "e2e_call" messages and is adopted
// by the other, early or late; media sealed by one side opens on the other in
// order, also when it travels over each side's own call connection and the
// service's relay; a packet with a broken signature is refused; without
// "e2ee_call" in the server's HELLO every call is clear.
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <memory>
#include <thread>

#include <nlohmann/json.hpp>

#include "pkg/e2ee/json_text.h"
#include "pkg/frame/frame_types.h"
#include "sdk/client/calls/call_audio_heard_for_test.h"
#include "sdk/client/calls/call_video_seen_for_test.h"
#include "sdk/client/keys/keys_client_fixture_for_test.h"
#include "sdk/client/keys/keys_manager.h"
#include "sdk/client/requests/profile_integration_fixture_for_test.h"
#include "sdk/transport/testsupport/capturing_logger.h"
#include "testing/service/call_routes.h"
#include "testing/service/directory_routes.h"

namespace kandro::client {
namespace {

using namespace std::chrono_literals;
using testsupport::Heard;
using transport::testutil::CapturingLogger;

constexpr uint32_t kAliceWire = 0xA11CE;
constexpr uint32_t kBobWire = 0xB0B;

struct Side {
  std::shared_ptr<CapturingLogger> log = std::make_shared<CapturingLogger>();
  Heard<std::string> states;
  Heard<std::pair<std::string, std::string>> peers;
  std::shared_ptr<Client> client;
};

class CallKeysIntegration : public ::testing::Test {
 protected:
  void serve(std::vector<std::string> features) {
    testing::ServiceOptions o;
    o.tokens = {{"tok-a", "alice"}, {"tok-b", "bob"}};
    o.features = std::move(features);
    service = std::make_unique<testing::TestService>(o);
  }
  ~CallKeysIntegration() override {
    if (HasFailure()) {
      for (auto* s : {&alice, &bob}) {
        for (const auto& l : s->log->lines()) {
          if (l.find("e2ee") != std::string::npos || l.find("call") != std::string::npos) {
            std::fprintf(stderr, "%s: %s\n", s == &alice ? "alice" : "bob", l.c_str());
          }
        }
      }
    }
    for (auto* s : {&alice, &bob}) {
      if (s->client) (void)s->client->Close();
    }
  }
  void connect(Side& s, const std::string& token, const std::string& user) {
    s.client = keystest::connectKeysClient(
        *service, clock, token, user, "session-" + user, std::make_shared<MemoryKeyStore>(),
        [&s](Client& c) {
          // Direct messages (the call keys among them) are taken once the app listens.
          c.dispatch().AddOnMessage([](const ParsedMessage&) {});
          c.keys().OnE2EEState([&s](const std::string& st) { s.states.add(st); });
          c.keys().OnPeerKeys([&s](const std::string& u, const std::string& e) {
            s.peers.add({u, e});
          });
        },
        false, {WithLogger(s.log)});
    ASSERT_TRUE(s.client);
    ASSERT_TRUE(s.states.waitFor([](const std::string& st) { return st == "ready"; }));
  }
  // Both ready, each holding the other's record.
  void twoUsers(std::vector<std::string> features) {
    serve(std::move(features));
    connect(alice, "tok-a", "alice");
    connect(bob, "tok-b", "bob");
    alice.client->keys().RefreshPeerKeys({"bob"});
    bob.client->keys().RefreshPeerKeys({"alice"});
    for (auto [side, peer] : {std::pair{&alice, "bob"}, std::pair{&bob, "alice"}}) {
      ASSERT_TRUE(side->peers.waitFor([peer](const auto& p) { return p.first == peer; }));
    }
  }
  static CallCrypto& crypto(Side& s) { return s.client->calls().crypto(); }

  // Both calls encrypted: bob's key came early to alice, alice's late to bob.
  void encryptedCall(const std::string& callID) {
    bob.client->calls().startCallCrypto(callID, "alice", kBobWire);
    ASSERT_TRUE(alice.log->waitFor("e2ee: call key kept until its call begins"));
    alice.client->calls().startCallCrypto(callID, "bob", kAliceWire);
    ASSERT_TRUE(bob.log->waitFor("e2ee: call key taken"));
  }

  // `n` units of one kind sealed on `from`'s wire stream open on `to`, in
  // order and equal to what was sealed.
  static void mediaFlows(Side& from, uint32_t fromWire, Side& to, bool video, size_t n,
                         size_t size) {
    const uint16_t ftype = video ? e2ee::kVideoFrameType : e2ee::kAudioFrameType;
    for (uint32_t seq = 1; seq <= n; ++seq) {
      std::vector<uint8_t> plain(size, static_cast<uint8_t>(seq));
      plain[0] = static_cast<uint8_t>(seq >> 8);
      auto sealed = crypto(from).seal(fromWire, video, ftype, seq, seq * 20, plain);
      ASSERT_TRUE(sealed.ok());
      ASSERT_TRUE(sealed->sealed);
      ASSERT_NE(std::vector<uint8_t>(sealed->bytes.begin(), sealed->bytes.begin() + size), plain);
      MediaUnit u{fromWire, video, false, ftype, seq, seq * 20, sealed->bytes, {}};
      auto opened = crypto(to).open(std::move(u));
      ASSERT_EQ(opened.size(), 1u) << "unit " << seq;
      EXPECT_EQ(opened[0].data, plain);
      EXPECT_EQ(opened[0].video, video);
    }
  }

  concurrency::ManualClock clock;
  std::unique_ptr<testing::TestService> service;
  Side alice, bob;
};

TEST_F(CallKeysIntegration, KeysGoBothWaysEarlyAndLateAndMediaOpens) {
  twoUsers({"e2ee", "e2ee_call"});
  EXPECT_TRUE(alice.client->calls().encryptsCallTo("bob"));
  EXPECT_TRUE(bob.client->calls().encryptsCallTo("alice"));

  // bob answers first: his key reaches alice before her call begins.
  bob.client->calls().startCallCrypto("call-1", "alice", kBobWire);
  EXPECT_EQ(bob.client->calls().crypto().security(), "pending");
  ASSERT_TRUE(alice.log->waitFor("e2ee: call key kept until its call begins"));
  alice.client->calls().startCallCrypto("call-1", "bob", kAliceWire);
  EXPECT_EQ(alice.client->calls().crypto().security(), "encrypted");
  EXPECT_TRUE(alice.log->has("e2ee: call key that came early taken"));
  // alice's key reaches bob's running call.
  ASSERT_TRUE(bob.log->waitFor("e2ee: call key taken"));
  EXPECT_EQ(bob.client->calls().crypto().security(), "encrypted");
  // Her line about the send is written after the send, so bob may be faster.
  EXPECT_TRUE(alice.log->waitFor("e2ee: call key sent call_id=call-1 to=bob devices=1"));

  mediaFlows(alice, kAliceWire, bob, false, 500, 160);
  mediaFlows(bob, kBobWire, alice, false, 500, 160);
  mediaFlows(alice, kAliceWire, bob, true, 100, 30 * 1024);
  mediaFlows(bob, kBobWire, alice, true, 100, 30 * 1024);

  // The stream ends: no clear audio afterwards, and the call reads "clear".
  EXPECT_TRUE(crypto(alice).endStream(kAliceWire).found);
  EXPECT_EQ(alice.client->calls().crypto().security(), "clear");
  auto after = crypto(alice).seal(kAliceWire, false, e2ee::kAudioFrameType, 999, 1,
                                  std::vector<uint8_t>(160));
  EXPECT_FALSE(after.ok());
}

// A call placed, answered and joined through the client's operations is
// encrypted: 3,000 audio units each way are sealed on the wire (flag 0x20,
// never the plain unit) and open whole and in order on the other side.
TEST_F(CallKeysIntegration, ASignalledCallSealsItsAudioAndVideo) {
  twoUsers({"e2ee", "e2ee_call"});
  testsupport::HeardAudio atAlice, atBob;
  testsupport::listenAudio(*alice.client, atAlice);
  testsupport::listenAudio(*bob.client, atBob);
  testsupport::SeenVideo aliceSaw, bobSaw;
  testsupport::watchVideo(*alice.client, aliceSaw);
  testsupport::watchVideo(*bob.client, bobSaw);
  std::promise<std::string> invited;
  bob.client->hooks().onCallInvite.set([&invited](const frame::Frame& f) {
    auto j = nlohmann::json::parse(f.Payload.text());
    EXPECT_TRUE(j.value("e2e", false));
    invited.set_value(j.value("call_id", ""));
  });
  std::promise<void> answered;
  alice.client->hooks().onCallAnswered.set(
      [&answered](const frame::Frame&) { answered.set_value(); });

  ASSERT_TRUE(alice.client->calls().startCall("bob", "room-ab", "audio").ok());
  auto inviteSeen = invited.get_future();
  ASSERT_EQ(inviteSeen.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  const std::string id = inviteSeen.get();
  ASSERT_TRUE(bob.client->calls().answerCall(id, "room-ab", "audio", 3).ok());
  ASSERT_EQ(answered.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  ASSERT_TRUE(alice.client->calls().joinCallMedia(id, "room-ab", 4).ok());
  // Each side's key reaches the other through "e2e_call" messages.
  for (int i = 0; i < 400 && (alice.client->calls().crypto().securityOf(id) != "encrypted" ||
                              bob.client->calls().crypto().securityOf(id) != "encrypted");
       ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_EQ(alice.client->calls().crypto().securityOf(id), "encrypted");
  ASSERT_EQ(bob.client->calls().crypto().securityOf(id), "encrypted");

  testsupport::audioBothWays(*alice.client, 4, atAlice, *bob.client, 3, atBob, 3000);
  const auto relayed = service->core().relayedMedia();
  EXPECT_EQ(relayed.size(), 6000u);
  for (const auto& f : relayed) {
    ASSERT_EQ(f.flags, 0x20);
    ASSERT_EQ(f.payload.size(), 8 + 160 + 16);
  }

  // Video frames of 1 to 70 KB, each sealed whole and then cut: every
  // fragment is sealed-flagged, and each frame carries 16 bytes more.
  constexpr size_t kFrames = 900;
  testsupport::videoBothWays(*alice.client, 4, aliceSaw, *bob.client, 3, bobSaw, kFrames);
  const auto all = service->core().relayedMedia();
  std::map<std::pair<uint32_t, uint32_t>, size_t> frameBytes;  // (stream, seq) → body bytes
  for (size_t i = 6000; i < all.size(); ++i) {
    ASSERT_EQ(all[i].flags, 0x20);
    const std::string& p = all[i].payload;
    ASSERT_GT(p.size(), 8u);
    uint32_t seq = 0;
    for (int b = 0; b < 4; ++b) seq = seq << 8 | static_cast<uint8_t>(p[b]);
    frameBytes[{all[i].streamId, seq}] += p.size() - 8;
  }
  ASSERT_EQ(frameBytes.size(), 2 * kFrames);
  for (const auto& [key, bytes] : frameBytes) {
    ASSERT_EQ(bytes, testsupport::videoSize(key.second - 1) + 16) << key.second;
  }
  ASSERT_TRUE(alice.client->calls().hangUp(4).ok());
  (void)alice.client->Close();
  (void)bob.client->Close();
}

// The media of each side as its own call connection carries it: an 8-byte
// header (sequence, presentation time) before the sealed unit, flag 0x20.
struct Arrived {
  uint8_t flags = 0;
  MediaUnit unit;
};
using Arrivals = Heard<Arrived>;

frame::Frame mediaFrame(uint32_t wire, bool video, uint32_t seq, const SealedUnit& sealed) {
  frame::Frame f;
  f.Type = video ? frame::FrameVideo : frame::FrameAudio;
  f.Flags = sealed.sealed ? 0x20 : 0;
  f.StreamID = wire;
  std::vector<uint8_t> payload(8);
  for (int i = 0; i < 4; ++i) {
    payload[i] = static_cast<uint8_t>(seq >> (24 - 8 * i));
    payload[4 + i] = static_cast<uint8_t>((seq * 20) >> (24 - 8 * i));
  }
  payload.insert(payload.end(), sealed.bytes.begin(), sealed.bytes.end());
  f.Payload = frame::PayloadBytes::own(std::move(payload));
  return f;
}

MediaUnit unitOf(const frame::Frame& f) {
  const auto p = f.Payload.bytes();
  MediaUnit u;
  u.stream = f.StreamID;
  u.video = f.Type == frame::FrameVideo;
  u.ftype = f.Type;
  for (int i = 0; i < 4; ++i) {
    u.seq = u.seq << 8 | p[i];
    u.pts = u.pts << 8 | p[4 + i];
  }
  u.data.assign(p.begin() + 8, p.end());
  return u;
}

TEST_F(CallKeysIntegration, SealedMediaCrossesTheRelayOnEachSidesOwnConnection) {
  Arrivals atAlice, atBob;
  twoUsers({"e2ee", "e2ee_call"});
  alice.client->hooks().onMediaFrame.set([&](frame::FramePtr f) {
    atAlice.add(Arrived{f->Flags, unitOf(*f)});
  });
  bob.client->hooks().onMediaFrame.set([&](frame::FramePtr f) {
    atBob.add(Arrived{f->Flags, unitOf(*f)});
  });
  encryptedCall("call-9");
  ASSERT_EQ(alice.client->calls().crypto().security(), "encrypted");
  ASSERT_EQ(bob.client->calls().crypto().security(), "encrypted");

  // Each side's own connection, joined to the call's room on its stream.
  std::map<Side*, std::shared_ptr<EscalatedTransport>> own;
  for (auto [side, wire] : {std::pair{&alice, kAliceWire}, std::pair{&bob, kBobWire}}) {
    auto& ce = side->client->calls().escalations();
    ASSERT_TRUE(ce.route().needsEscalation);
    auto t = ce.reserve("room-9");
    ce.promote(wire, "room-9", t);
    frame::Frame join;
    join.Type = frame::FrameJoinMedia;
    join.StreamID = wire;
    join.Payload =
        frame::PayloadBytes::copyOf(std::string_view(R"({"call_id":"call-9","room_id":"room-9"})"));
    ce.sendEscalatedFrame(t, "room-9", join, "JoinCallMedia");
    ASSERT_EQ(t->mode(), "ws");
    own[side] = t;
  }
  ASSERT_TRUE(service->core().waitUntil([](const auto& records) {
    int joins = 0;
    for (const auto& r : records) {
      for (const auto& f : r.frames) joins += f.type == frame::FrameJoinMedia ? 1 : 0;
    }
    return joins == 2;
  }));

  std::vector<std::vector<uint8_t>> plains;
  auto flow = [&](Side& from, uint32_t wire, Arrivals& to, Side& receiver, bool video, size_t n,
                  size_t size) {
    for (uint32_t seq = 1; seq <= n; ++seq) {
      std::vector<uint8_t> plain(size, static_cast<uint8_t>(seq));
      plain[0] = static_cast<uint8_t>(seq >> 8);
      plains.push_back(plain);
      auto sealed = crypto(from).seal(
          wire, video, video ? e2ee::kVideoFrameType : e2ee::kAudioFrameType, seq, seq * 20, plain);
      ASSERT_TRUE(sealed.ok());
      ASSERT_TRUE(own[&from]->SendFrameMedia(mediaFrame(wire, video, seq, *sealed)).ok());
      auto got =
          to.waitFor([&](const Arrived& a) { return a.unit.seq == seq && a.unit.video == video; });
      ASSERT_TRUE(got) << "unit " << seq;
      EXPECT_EQ(got->flags & 0x20, 0x20);
      auto opened = crypto(receiver).open(got->unit);
      ASSERT_EQ(opened.size(), 1u);
      EXPECT_EQ(opened[0].seq, seq);
      EXPECT_EQ(opened[0].data, plain);
    }
  };
  flow(alice, kAliceWire, atBob, bob, false, 500, 160);
  flow(bob, kBobWire, atAlice, alice, false, 500, 160);
  flow(alice, kAliceWire, atBob, bob, true, 100, 30 * 1024);
  flow(bob, kBobWire, atAlice, alice, true, 100, 30 * 1024);

  // The relay saw sealed units only, none of them equal to its plain bytes.
  const auto relayed = service->core().relayedMedia();
  ASSERT_EQ(relayed.size(), 1200u);
  for (size_t i = 0; i < relayed.size(); ++i) {
    EXPECT_EQ(relayed[i].flags, 0x20);
    const std::string& p = relayed[i].payload;
    EXPECT_EQ(p.size(), 8 + plains[i].size() + 16);
    EXPECT_NE(p.substr(8, plains[i].size()), std::string(plains[i].begin(), plains[i].end()));
  }
}

TEST_F(CallKeysIntegration, APacketWithABrokenSignatureIsRefused) {
  twoUsers({"e2ee", "e2ee_call"});
  alice.client->calls().startCallCrypto("call-2", "bob", kAliceWire);
  // bob's own key, sealed properly to alice's device, then its signature broken.
  auto keys = bob.client->keys().deviceKeys();
  auto devices = keys->callKeys().callKeyDevices("alice");
  ASSERT_TRUE(devices);
  auto packets = keys->callKeys().sealCallKey("call-2", "alice", *devices, kBobWire,
                                              std::vector<uint8_t>(e2ee::kCallKeySize, 3));
  ASSERT_TRUE(packets.ok());
  ASSERT_EQ(packets->size(), 1u);
  auto bad = (*packets)[0];
  std::vector<uint8_t> sig = bad.Sig.vec();
  sig[0] ^= 1;
  bad.Sig = e2ee::Bytes(std::move(sig));
  const std::string body = e2ee::toJsonText(bad);
  ASSERT_TRUE(bob.client->messages()
                  .sendPlain("alice", "e2e_call",
                             {reinterpret_cast<const uint8_t*>(body.data()), body.size()})
                  .status.ok());
  ASSERT_TRUE(alice.log->waitFor("e2ee: call key refused from=bob"));
  EXPECT_EQ(alice.client->calls().crypto().security(), "pending");
}

// The own key while the peer's record is missing: six looks 300 ms apart (0
// to 1,500 ms), then one info line and nothing sent. A record that comes at
// 1 s brings the key to the peer's device once; the later looks send nothing.
TEST_F(CallKeysIntegration, TheOwnKeyWaitsForThePeersRecord) {
  serve({"e2ee", "e2ee_call"});
  connect(alice, "tok-a", "alice");
  connect(bob, "tok-b", "bob");
  bob.client->keys().RefreshPeerKeys({"alice"});
  ASSERT_TRUE(bob.peers.waitFor([](const auto& p) { return p.first == "alice"; }));
  service->core().directory().holdAnswers("alice", true);
  // Moves the clock onto each look due at t0 + 300 ms × from..to.
  auto looks = [&](concurrency::TimePoint t0, int from, int to) {
    for (int k = from; k <= to; ++k) {
      ASSERT_TRUE(clock.waitForSleeperUntil(t0 + k * 300ms)) << k;
      clock.advance(t0 + k * 300ms - clock.now());
    }
  };
  auto count = [](Side& s, const std::string& prefix) {
    size_t n = 0;
    for (const auto& l : s.log->lines()) n += l.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  };

  const std::string gaveUp = "e2ee: call key waits for the peer's record call_id=call-never";
  auto t0 = clock.now();
  alice.client->calls().startCallCrypto("call-never", "bob", kAliceWire);
  looks(t0, 1, 4);
  ASSERT_TRUE(clock.waitForSleeperUntil(t0 + 1500ms));  // the sixth look
  EXPECT_FALSE(alice.log->has(gaveUp));
  clock.advance(300ms);
  ASSERT_TRUE(alice.log->waitFor(gaveUp));
  EXPECT_FALSE(alice.log->has("e2ee: call key sent"));

  const std::string sent = "e2ee: call key sent call_id=call-late to=bob devices=1";
  t0 = clock.now();
  alice.client->calls().startCallCrypto("call-late", "bob", kAliceWire + 1);
  looks(t0, 1, 3);  // the looks at 0 to 900 ms find nothing
  ASSERT_TRUE(clock.waitForSleeperUntil(t0 + 1200ms));
  clock.advance(100ms);
  service->core().directory().holdAnswers("alice", false);
  alice.client->keys().RefreshPeerKeys({"bob"});
  ASSERT_TRUE(alice.log->waitFor(sent));
  const std::string kept = "e2ee: call key kept until its call begins call_id=call-late";
  ASSERT_TRUE(bob.log->waitFor(kept));
  clock.advance(500ms);  // the looks at 1,200 and 1,500 ms
  ASSERT_TRUE(alice.peers.waitFor([](const auto& p) { return p.first == "bob"; }));
  EXPECT_EQ(count(alice, sent), 1u);
  EXPECT_EQ(count(bob, kept), 1u);
  EXPECT_EQ(count(alice, gaveUp), 1u);
}

// A received key whose sender's record is missing is looked at again every
// 300 ms; a record that comes at 700 ms lets the third look (900 ms) take it.
TEST_F(CallKeysIntegration, AReceivedKeyWaitsForTheSendersRecord) {
  serve({"e2ee", "e2ee_call"});
  connect(alice, "tok-a", "alice");
  connect(bob, "tok-b", "bob");
  alice.client->keys().RefreshPeerKeys({"bob"});
  ASSERT_TRUE(alice.peers.waitFor([](const auto& p) { return p.first == "bob"; }));
  service->core().directory().holdAnswers("bob", true);

  const auto t0 = clock.now();
  alice.client->calls().startCallCrypto("call-7", "bob", kAliceWire);
  ASSERT_TRUE(bob.log->waitFor("e2ee: call key waits for the sender's record from=alice"));
  const std::string kept = "e2ee: call key kept until its call begins call_id=call-7";
  for (auto at : {300ms, 600ms}) {
    ASSERT_TRUE(clock.waitForSleeperUntil(t0 + at));
    clock.advance(t0 + at - clock.now());
  }
  ASSERT_TRUE(clock.waitForSleeperUntil(t0 + 900ms));  // the third look
  clock.advance(100ms);
  service->core().directory().holdAnswers("bob", false);
  bob.client->keys().RefreshPeerKeys({"alice"});
  ASSERT_TRUE(bob.peers.waitFor([](const auto& p) { return p.first == "alice"; }));
  EXPECT_FALSE(bob.log->has(kept));
  clock.advance(200ms);
  ASSERT_TRUE(bob.log->waitFor(kept));
}

TEST_F(CallKeysIntegration, WithoutCallEncryptionInHelloEveryCallIsClear) {
  twoUsers({"e2ee"});
  EXPECT_FALSE(alice.client->calls().encryptsCallTo("bob"));
  alice.client->calls().noteCallInvite("call-3", "bob", false);
  {
    const auto a = alice.client->calls().crypto().inviteEncrypted("call-3");
    EXPECT_EQ(std::make_pair(a.encrypted, a.known), std::make_pair(false, true));
  }
  {
    const auto a = alice.client->calls().crypto().inviteEncrypted("never");
    EXPECT_EQ(std::make_pair(a.encrypted, a.known), std::make_pair(false, false));
  }
  EXPECT_EQ(alice.client->calls().crypto().security(), "clear");
}

}  // namespace
}  // namespace kandro::client
