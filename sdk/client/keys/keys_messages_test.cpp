// The key manager's direct-message work on its own, over a manual clock and an
// in-memory store: chat key records, held sends, the own key's life, key
// requests and answers, and the security verdicts.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include <nlohmann/json.hpp>
#include <thread>

#include "pkg/e2ee/envelope.h"
#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/history_packet.h"
#include "pkg/e2ee/json_text.h"
#include "pkg/e2ee/key_packet.h"
#include "pkg/frame/frame_types.h"
#include "sdk/client/core/message_payload.h"
#include "sdk/client/keys/byte_views.h"
#include "sdk/client/keys/keys_fixture_for_test.h"
#include "sdk/client/keys/sealed_head.h"

namespace kandro::client {
namespace {

using namespace std::chrono_literals;
using keystest::answer;
using keystest::KeysHarness;
using keystest::TestAccount;
using keystest::testDevice;

// A message frame from carol to alice.
frame::Frame carolsFrame(const std::string& id, const std::string& kind, const std::string& e2e,
                         std::span<const uint8_t> body) {
  frame::MessageHeader h;
  h.MessageID = id;
  h.SenderID = "carol";
  h.TargetID = "alice";
  h.Kind = kind;
  h.E2E = e2e;
  frame::Frame f;
  f.Type = frame::FrameData;
  f.Payload = frame::PayloadBytes::own(*buildPayload(h, body));
  return f;
}

TEST(ChatKeysRecord, KeyNamesAndStoredForm) {
  const e2ee::Bytes device(std::vector<uint8_t>(8, 1));
  const e2ee::Bytes key(std::vector<uint8_t>(8, 2));
  const std::string name = keyName("carol", device, key);
  ASSERT_EQ(name.size(), std::string("carol/").size() + 11 + 1 + 11);
  EXPECT_EQ(name.substr(0, 6), "carol/");
  EXPECT_EQ(name[17], '/');

  ChatKeys k;
  k.Device = device;
  k.Own = OwnKey{*e2ee::NewSenderKey(), {"carol/AQEBAQEBAQE"}, 1700000000000, 7};
  k.Past.push_back(*e2ee::NewSenderKey());
  k.Received.emplace(name, *e2ee::NewSenderKey());
  k.reservedTo = 99;
  k.savedAt[name] = 3;
  const std::string text = encodeChatKeys(k);
  const auto j = nlohmann::json::parse(text);
  EXPECT_EQ(j["own"]["count"], 7);
  EXPECT_FALSE(j.contains("reservedTo") || j.contains("saved_at"));
  auto back = decodeChatKeys(text);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->Own->SentTo, k.Own->SentTo);
  EXPECT_EQ(back->Received.at(name).KeyID, k.Received.at(name).KeyID);
  EXPECT_EQ(back->reservedTo, 0u);
  EXPECT_EQ(encodeChatKeys(ChatKeys{}), "{}");
  EXPECT_FALSE(decodeChatKeys("[1]").ok());
  EXPECT_FALSE(decodeChatKeys(R"({"own":{"key":5}})").ok());
}

TEST(SealedHead, EntityChecks) {
  auto entities = [](size_t n, std::string type, std::string url) {
    return std::vector<frame::TextEntity>(n, frame::TextEntity{type, 0, 1, url});
  };
  struct Case {
    const char* name;
    std::vector<frame::TextEntity> sent;
    bool kept;
  };
  const Case cases[] = {
      {"none", {}, true},
      {"1000 entities", entities(1000, "bold", ""), true},
      {"1001 entities", entities(1001, "bold", ""), false},
      {"a link with its url", entities(1, "link", "https://example.org/"), true},
      {"a url on a bold range", entities(1, "bold", "https://example.org/"), false},
      {"a url of 2048 bytes", entities(1, "link", std::string(2048, 'a')), true},
      {"a url of 2049 bytes", entities(1, "link", std::string(2049, 'a')), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto head = encodeSealedHead(c.sent);
    ASSERT_TRUE(head.ok());
    auto got = decodeSealedHead(*head);
    ASSERT_EQ(got.has_value(), c.kept);
    if (c.kept) {
      EXPECT_EQ(*got, c.sent);
    }
  }
  EXPECT_FALSE(decodeSealedHead("not json").has_value());
}

// A ready manager of alice that knows carol's record (one device) and sends
// its control messages into `plain`.
class DirectMessages : public KeysHarness {
 protected:
  DirectMessages() {
    wire = [this](KeysWiring& w) {
      w.helloSeen = [this] { return hello.load(); };
      w.serverE2EE = [this] { return serverE2EE.load(); };
      w.sendPlain = [this](const std::string& target, const std::string& kind,
                           std::span<const uint8_t> body) {
        std::lock_guard lk(mu);
        if (failPlain > 0) {
          --failPlain;
          return keystest::ErrQueueFull;
        }
        plain.push_back({target, kind, std::string(body.begin(), body.end())});
        return okStatus();
      };
      w.onPending = [this](const frame::MessageHeader& h, const std::vector<uint8_t>&) {
        std::lock_guard lk(mu);
        pending.push_back(h.MessageID);
      };
      w.deliver = [this](std::vector<uint8_t> payload) {
        std::lock_guard lk(mu);
        delivered.emplace_back(payload.begin(), payload.end());
      };
      w.onLost = [this](const std::string& user, const std::string& id) {
        std::lock_guard lk(mu);
        lost.push_back(user + "/" + id);
      };
      w.onHeldExpired = [this](const std::vector<std::string>& ids) {
        std::lock_guard lk(mu);
        expired.insert(expired.end(), ids.begin(), ids.end());
        cv.notify_all();
      };
      w.onDecidable = [this] { ++decidable; };
    };
  }

  void SetUp() override {
    km = ready();
    ASSERT_TRUE(km);
    peers({carol.record(1, 1)}, {"erin"}, {"carol", "erin"});
  }

  // Answers one peers ask for `users` with these records and gone names.
  void peers(std::vector<std::string> records, std::vector<std::string> gone,
             std::vector<std::string> users) {
    const size_t before = sender->sent().size();
    km->directory().refreshPeers(users);
    ASSERT_TRUE(sender->waitSent(before + 1));
    km->handle(answer(sender->last().ReqID, std::move(records), std::move(gone)));
  }

  frame::MessageHeader header(const std::string& id, const std::string& to = "carol") {
    frame::MessageHeader h;
    h.MessageID = id;
    h.SenderID = "alice";
    h.TargetID = to;
    return h;
  }

  size_t sentOf(const std::string& kind) {
    std::lock_guard lk(mu);
    return static_cast<size_t>(
        std::count_if(plain.begin(), plain.end(), [&](const auto& p) { return p.kind == kind; }));
  }

  // The payload of carol's undecryptable message sealed by her device 1 with
  // key `key` at iteration `iter`.
  static std::vector<uint8_t> fromCarol(const std::string& id, uint8_t key, uint32_t iter) {
    e2ee::Envelope env;
    env.Device = testDevice(1).ID;
    env.KeyID = e2ee::Bytes(std::vector<uint8_t>(8, key));
    env.Iter = iter;
    frame::MessageHeader h;
    h.MessageID = id;
    h.SenderID = "carol";
    h.TargetID = "alice";
    h.Sequence = 1;
    h.E2E = env.String();
    return *buildPayload(h, std::vector<uint8_t>(48, 7));
  }
  bool deliverFromCarol(const std::string& id, uint8_t key, uint32_t iter) {
    frame::Frame f;
    f.Type = frame::FrameData;
    f.Payload = frame::PayloadBytes::own(fromCarol(id, key, iter));
    return km->e2eeIncoming(f);
  }
  // The number of devices each key packet sent so far was sealed to.
  std::vector<size_t> packetSizes() {
    std::lock_guard lk(mu);
    std::vector<size_t> out;
    for (const auto& p : plain) {
      if (p.kind == "e2e_key") out.push_back(nlohmann::json::parse(p.body)["to"].size());
    }
    return out;
  }

  struct Plain {
    std::string target, kind, body;
  };
  std::atomic<bool> hello{true}, serverE2EE{true};
  std::mutex mu;
  std::condition_variable cv;
  std::vector<Plain> plain;
  std::vector<std::string> pending, expired, lost, delivered;
  int failPlain = 0;              // guarded by mu
  std::atomic<int> decidable{0};  // held sends that may go now
  TestAccount carol{"carol", 31};
  std::shared_ptr<DeviceKeyManager> km;
};

TEST_F(DirectMessages, HeldSendsAreBoundedAndGivenUpAfter45Seconds) {
  hello = false;
  const auto t0 = clock.now();
  auto first = header("m0");
  auto held = km->e2eeSeal(first, bytesOf("hi"));
  ASSERT_TRUE(held.ok());
  EXPECT_TRUE(held->held);
  clock.advance(5s);
  for (int i = 1; i < 256; ++i) {
    auto h = header("m" + std::to_string(i));
    ASSERT_TRUE(km->e2eeSeal(h, bytesOf("hi"))->held);
  }
  auto over = header("m256");
  auto refused = km->e2eeSeal(over, bytesOf("hi"));
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(errors::is(refused.error(), ErrTooManyHeldForKeys));
  EXPECT_EQ(km->directSends().waitingIDs().size(), 256u);

  // Passes every 10 s: at 40 s none is old enough; at 50 s the first (50 s)
  // and the rest (exactly 45 s) go.
  for (int at : {10, 20, 30, 40}) advanceTo(t0 + std::chrono::seconds(at));
  ASSERT_TRUE(clock.waitForSleeperUntil(t0 + 50s));
  {
    std::lock_guard lk(mu);
    EXPECT_TRUE(expired.empty());
  }
  advanceTo(t0 + 50s);
  std::unique_lock lk(mu);
  ASSERT_TRUE(cv.wait_for(lk, 10s, [&] { return expired.size() == 256; }));
  EXPECT_EQ(expired.front(), "m0");
  EXPECT_TRUE(km->directSends().waitingIDs().empty());
}

TEST_F(DirectMessages, MessagesWaitBehindHeldOnesAndClearPeersPassUnsealed) {
  // erin has no record: her message leaves unsealed.
  auto toErin = header("e1", "erin");
  auto clear = km->e2eeSeal(toErin, bytesOf("plain"));
  ASSERT_TRUE(clear.ok());
  EXPECT_FALSE(clear->held);
  EXPECT_TRUE(toErin.E2E.empty());

  // A peer never looked up is held and asked; a known peer waits behind it.
  auto toFrank = header("f1", "frank");
  ASSERT_TRUE(km->e2eeSeal(toFrank, bytesOf("x"))->held);
  EXPECT_EQ(sender->last().Op, "get_batch");
  auto toCarol = header("c1");
  ASSERT_TRUE(km->e2eeSeal(toCarol, bytesOf("x"))->held);
  EXPECT_EQ(km->directSends().waitingIDs(), (std::vector<std::string>{"f1", "c1"}));

  // While a flush runs, carol's message is not held behind frank's.
  auto taken = km->directSends().takeWaiting();
  auto again = km->e2eeSeal(taken[1].header, taken[1].body);
  ASSERT_TRUE(again.ok());
  EXPECT_FALSE(again->held);
  EXPECT_EQ(km->directSends().settleFlushed(taken), 0u);
  km->directSends().endFlush();
}

TEST_F(DirectMessages, RecordAnsweredBeforeTheSendReturnsStillLetsTheHeldMessageGo) {
  // frank's record comes back while the send that asked for it has not
  // returned yet: the message is on the waiting list by then, and told of.
  const TestAccount frank{"frank", 32};
  sender->answerAtOnce = [&](const frame::KeysRequest& req) {
    if (req.Op == "get_batch") km->handle(answer(req.ReqID, {frank.record(1, 1)}));
  };
  auto toFrank = header("f1", "frank");
  ASSERT_TRUE(km->e2eeSeal(toFrank, bytesOf("x"))->held);
  sender->answerAtOnce = nullptr;
  EXPECT_EQ(km->directSends().waitingIDs(), (std::vector<std::string>{"f1"}));
  EXPECT_GE(decidable.load(), 1);
}

TEST_F(DirectMessages, ServerWithoutEncryptionFailsForKnownPeersOnly) {
  serverE2EE = false;
  auto toCarol = header("c1");
  auto refused = km->e2eeSeal(toCarol, bytesOf("secret"));
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(errors::is(refused.error(), ErrServerWithoutE2EE));
  auto toFrank = header("f1", "frank");
  auto clear = km->e2eeSeal(toFrank, bytesOf("hello"));
  ASSERT_TRUE(clear.ok());
  EXPECT_FALSE(clear->held);
  EXPECT_TRUE(toFrank.E2E.empty());
  EXPECT_EQ(sentOf("e2e_key"), 0u);
}

TEST_F(DirectMessages, OwnKeyLifeFollowsItsStoredRecord) {
  const int64_t now = clock.unixNanos() / 1'000'000;
  const e2ee::SenderKey stored = *e2ee::NewSenderKey();
  enum class Dev { This, Other, None };
  struct Case {
    const char* name;
    Dev device;
    uint32_t count;
    int64_t age;
    size_t past;
    bool sameKey;
    size_t pastAfter;
  };
  const int64_t week = 7 * 24 * 3600 * 1000LL;
  const Case cases[] = {
      {"count 999 seals once more", Dev::This, 999, 0, 0, true, 0},
      {"count 1000 is replaced", Dev::This, 1000, 0, 0, false, 1},
      {"eight past keys stay eight", Dev::This, 1000, 0, 8, false, 8},
      {"seven days old is kept", Dev::This, 0, week, 0, true, 0},
      {"older than seven days is replaced", Dev::This, 0, week + 1, 0, false, 1},
      {"another device's record starts empty", Dev::Other, 0, 0, 0, false, 0},
      {"a record without a device is taken", Dev::None, 0, 0, 0, true, 0},
  };
  const std::string ownRecord = nlohmann::json(*km->directory().ownRecord()).dump();
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string chat = "carol";
    ChatKeys k;
    if (c.device == Dev::This) k.Device = km->directory().deviceId();
    if (c.device == Dev::Other) k.Device = e2ee::Bytes(std::vector<uint8_t>(8, 0xEE));
    k.Own = OwnKey{stored, {}, now - c.age, c.count};
    for (size_t i = 0; i < c.past; ++i) k.Past.push_back(*e2ee::NewSenderKey());
    store->put("alice/chat." + chat, encodeChatKeys(k));
    // A fresh manager loads the record from the store.
    km->stop();
    km = make();
    const size_t asked = sender->sent().size();
    km->start();
    ASSERT_TRUE(sender->waitSent(asked + 1));
    km->handle(answer(sender->last().ReqID, {ownRecord}));
    ASSERT_EQ(km->directory().state(), kStateReady);

    auto h = header("k" + std::to_string(n++));
    auto out = km->e2eeSeal(h, bytesOf("text"));
    ASSERT_TRUE(out.ok()) << out.error().message();
    auto env = e2ee::ParseEnvelope(h.E2E);
    ASSERT_TRUE(env.ok());
    EXPECT_EQ(env->KeyID == stored.KeyID, c.sameKey);
    auto saved = decodeChatKeys(store->text("alice/chat." + chat));
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(saved->Past.size(), c.pastAfter);
    if (c.past == 8) {
      EXPECT_EQ(saved->Past.back().KeyID, stored.KeyID);
    }
    // The stored own key is 64 iterations ahead of the live one (stored
    // again once its packet went out, one iteration later).
    EXPECT_EQ(saved->Own->Key.Next.Iter, env->Iter + 1 + 64);
    EXPECT_EQ(saved->Device, km->directory().deviceId());
  }
}

TEST_F(DirectMessages, KeyPacketsFollowTheDevicesOfTheRecords) {
  auto seal = [&](const std::string& id) {
    auto h = header(id);
    auto out = km->e2eeSeal(h, bytesOf("x"));
    return out.ok() ? std::string() : out.error().message();
  };
  // A packet that cannot be sent fails the message and serves nobody.
  {
    std::lock_guard lk(mu);
    failPlain = 1;
  }
  EXPECT_EQ(seal("m1"), keystest::ErrQueueFull.message());
  EXPECT_EQ(seal("m2"), "");
  EXPECT_EQ(seal("m3"), "");
  EXPECT_EQ(packetSizes(), (std::vector<size_t>{1}));
  const auto first = *e2ee::ParseEnvelope([&] {
    auto h = header("m4");
    EXPECT_TRUE(km->e2eeSeal(h, bytesOf("x")).ok());
    return h.E2E;
  }());

  // A new device of carol's gets a packet of its own.
  peers({carol.record(1, 2, {testDevice(1), testDevice(2)})}, {}, {"carol"});
  EXPECT_EQ(seal("m5"), "");
  EXPECT_EQ(packetSizes(), (std::vector<size_t>{1, 1}));
  // A device that left makes a new key, handed to every remaining device.
  peers({carol.record(1, 3, {testDevice(2)})}, {}, {"carol"});
  auto h = header("m6");
  ASSERT_TRUE(km->e2eeSeal(h, bytesOf("x")).ok());
  EXPECT_EQ(packetSizes(), (std::vector<size_t>{1, 1, 1}));
  EXPECT_NE(e2ee::ParseEnvelope(h.E2E)->KeyID, first.KeyID);
}

TEST_F(DirectMessages, PeerWithoutRecordIsAskedAgainAfter20Minutes) {
  auto send = [&](const std::string& id) {
    auto h = header(id, "erin");
    auto out = km->e2eeSeal(h, bytesOf("x"));
    ASSERT_TRUE(out.ok());
    EXPECT_FALSE(out->held);
    EXPECT_TRUE(h.E2E.empty());
  };
  const size_t asks = sender->sent().size();
  send("e1");
  EXPECT_EQ(sender->sent().size(), asks);
  clock.advance(20min + 1ms);
  send("e2");
  EXPECT_EQ(sender->sent().size(), asks + 1);
  EXPECT_EQ(sender->last().Have.count("erin"), 1u);
}

TEST_F(DirectMessages, HeldPayloadsHandedBackAndLostMessages) {
  const auto payload = fromCarol("h1", 3, 0);
  EXPECT_TRUE(km->directSealing().submitHeld(payload).ok());  // held now
  EXPECT_TRUE(km->directSealing().submitHeld(payload).ok());  // held already
  {
    std::lock_guard lk(mu);
    EXPECT_TRUE(pending.empty());  // the app has these payloads
  }
  EXPECT_EQ(km->heldMessages().ids(), (std::vector<std::string>{"h1"}));
  frame::MessageHeader noId;
  noId.E2E = "1.AAAAAAAAAAA.AAAAAAAAAAA.0";
  const auto malformed = *buildPayload(noId, bytesOf("x"));
  EXPECT_TRUE(errors::is(km->directSealing().submitHeld(malformed), e2ee::ErrMalformed));
  EXPECT_TRUE(
      errors::is(km->directSealing().submitHeld(bytesOf("no separator")), e2ee::ErrMalformed));
  for (int i = 1; i < 512; ++i) deliverFromCarol("f" + std::to_string(i), 3, i);
  EXPECT_TRUE(
      errors::is(km->directSealing().submitHeld(fromCarol("x", 3, 600)), ErrTooManyHeldForKeys));

  // carol's device 1 leaves her record: no key will come for its messages.
  peers({carol.record(1, 2, {testDevice(2)})}, {}, {"carol"});
  std::lock_guard lk(mu);
  ASSERT_EQ(lost.size(), 512u);
  EXPECT_EQ(lost.front(), "carol/h1");
}

TEST_F(DirectMessages, KeyRequestsForUndecryptableMessages) {
  // Iterations 7, then 5 ask; 9 does not.
  EXPECT_TRUE(deliverFromCarol("a", 1, 7));
  EXPECT_TRUE(deliverFromCarol("b", 1, 5));
  EXPECT_TRUE(deliverFromCarol("c", 1, 9));
  EXPECT_EQ(sentOf("e2e_keyreq"), 2u);
  // The same message again: held once, one pending callback.
  EXPECT_TRUE(deliverFromCarol("a", 1, 7));
  EXPECT_EQ(km->heldMessages().ids().size(), 3u);
  {
    std::lock_guard lk(mu);
    EXPECT_EQ(pending.size(), 3u);
  }
  // Up to 512 held; the next raises no pending callback but still asks.
  for (int i = 3; i < 512; ++i) deliverFromCarol("m" + std::to_string(i), 2, 1000 + i);
  EXPECT_EQ(km->heldMessages().ids().size(), 512u);
  const size_t asked = sentOf("e2e_keyreq");
  EXPECT_TRUE(deliverFromCarol("over", 2, 3));
  EXPECT_EQ(km->heldMessages().ids().size(), 512u);
  EXPECT_EQ(sentOf("e2e_keyreq"), asked + 1);
  std::lock_guard lk(mu);
  EXPECT_EQ(pending.size(), 512u);
}

// A header is JSON: a key written with escapes is the same key. A sealed
// message whose "e2e" is spelled so is held like any other sealed message,
// never passed on as it came (it would reach the app with its header's seal
// and a body of the sender's choosing).
TEST_F(DirectMessages, AnEnvelopeUnderAnEscapedKeyIsStillTakenForSealed) {
  struct Case {
    const char* name;
    std::string key;
  };
  const std::array cases{Case{"plain key", R"("e2e")"}, Case{"escaped key", R"("\u0065\u0032e")"},
                         Case{"escaped letter", R"("e2\u0065")"}};
  uint8_t n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string id = "esc-" + std::to_string(++n);
    const std::vector<uint8_t> sealed = fromCarol(id, 3, 7);
    std::string text(sealed.begin(), sealed.end());
    const size_t at = text.find(R"("e2e")");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 5, c.key);
    frame::Frame f;
    f.Type = frame::FrameData;
    f.Payload = frame::PayloadBytes::copyOf(text);
    EXPECT_TRUE(km->e2eeIncoming(f));
    const auto held = km->heldMessages().ids();
    EXPECT_NE(std::find(held.begin(), held.end(), id), held.end());
  }
}

TEST_F(DirectMessages, KeyRequestsAreAnsweredOncePerSecond) {
  auto first = header("c1");
  ASSERT_TRUE(km->e2eeSeal(first, bytesOf("x")).ok());
  const auto env = *e2ee::ParseEnvelope(first.E2E);
  auto request = [&](const std::string& id, int64_t v, size_t wants, uint32_t iter) {
    KeyRequest r;
    r.V = v;
    r.Device = testDevice(1).ID;
    for (size_t i = 0; i < wants; ++i) r.Want.push_back(KeyWant{env.Device, env.KeyID, iter});
    frame::MessageHeader h;
    h.MessageID = id;
    h.SenderID = "carol";
    h.TargetID = "alice";
    h.Kind = "e2e_keyreq";
    auto payload = buildPayload(h, bytesOf(encodeKeyRequest(r)));
    frame::Frame f;
    f.Type = frame::FrameData;
    f.Payload = frame::PayloadBytes::own(std::move(*payload));
    EXPECT_TRUE(km->e2eeIncoming(f));
    return sentOf("e2e_key");
  };
  const size_t base = sentOf("e2e_key");  // the packet in front of c1
  struct Step {
    const char* name;
    int64_t v;
    size_t wants;
    uint32_t iter;
    std::chrono::milliseconds after;
    size_t answered;
  };
  const Step steps[] = {
      {"17 wants", 1, 17, 0, 0ms, 0},
      {"version 2", 2, 1, 0, 0ms, 0},
      {"above the key's next iteration", 1, 1, 2, 0ms, 0},
      {"answered", 1, 1, 0, 0ms, 1},
      {"again within a second", 1, 1, 0, 999ms, 1},
      {"again a second later", 1, 1, 1, 1ms, 2},
      {"16 wants of one key", 1, 16, 0, 1000ms, 3},
  };
  int n = 0;
  for (const auto& s : steps) {
    SCOPED_TRACE(s.name);
    clock.advance(s.after);
    EXPECT_EQ(request("r" + std::to_string(n++), s.v, s.wants, s.iter), base + s.answered);
  }

  // Once a newer key seals the chat, the one it replaced is still given to
  // the peer who lacks it.
  clock.advance(kOwnKeyMaxAge + 1s);
  auto second = header("c2");
  ASSERT_TRUE(km->e2eeSeal(second, bytesOf("y")).ok());
  ASSERT_NE(e2ee::ParseEnvelope(second.E2E)->KeyID, env.KeyID);
  const size_t withTheNewKey = sentOf("e2e_key");
  EXPECT_EQ(request("r-past", 1, 1, 0), withTheNewKey + 1);
}

TEST_F(DirectMessages, OwnDevicesGetCopiesOfEachOthersKeysAsHistory) {
  // alice's record gains devices 2 and 3 (pushed by the service).
  auto id = decodeIdentity(store->text("alice/identity"));
  ASSERT_TRUE(id.ok());
  const auto account = *e2ee::SigningKeyFromSeed(id->AccountSeed);
  e2ee::Record own = *km->directory().ownRecord();
  const e2ee::Device me = own.Devices[0];
  own.Version += 1;
  own.Devices.push_back(testDevice(2));
  own.Devices.push_back(testDevice(3));
  ASSERT_TRUE(own.Sign(account).ok());
  km->handle(answer("", {nlohmann::json(own).dump()}));
  ASSERT_EQ(km->directory().ownRecord()->Devices.size(), 3u);

  // Device 2 hands this device its key of the chat with carol.
  const auto sig2 = *e2ee::SigningKeyFromSeed(std::vector<uint8_t>(32, 9));
  const auto key2 = *e2ee::NewSenderKey();
  const e2ee::Recipient toMe{"alice", me.ID, me.KEM};
  auto packets = e2ee::SealKey("alice", testDevice(2).ID, sig2, "carol", key2.KeyID, key2.First.Key,
                               4, {&toMe, 1});
  ASSERT_TRUE(packets.ok());
  int n = 0;
  auto incoming = [&](const std::string& from, const std::string& kind, const std::string& body) {
    frame::MessageHeader h;
    h.MessageID = "x" + std::to_string(n++);
    h.SenderID = from;
    h.TargetID = kind == "e2e_key" ? "carol" : "alice";
    h.Kind = kind;
    frame::Frame f;
    f.Type = frame::FrameData;
    f.Payload = frame::PayloadBytes::own(*buildPayload(h, bytesOf(body)));
    EXPECT_TRUE(km->e2eeIncoming(f));
  };
  incoming("alice", "e2e_key", nlohmann::json((*packets)[0]).dump());

  // Device 3 asks for it (and for a peer's key, which no copy answers).
  auto ask = [&](const std::string& from, const e2ee::Device& asking, const e2ee::Bytes& device,
                 const e2ee::Bytes& key, uint32_t iter) {
    KeyRequest r;
    r.Device = asking.ID;
    r.Want.push_back(KeyWant{device, key, iter});
    incoming(from, "e2e_keyreq", encodeKeyRequest(r));
    return sentOf("e2e_hist");
  };
  const e2ee::Device third = testDevice(3);
  EXPECT_EQ(ask("alice", third, testDevice(1).ID, key2.KeyID, 4), 0u);  // carol's device: no copy
  EXPECT_EQ(ask("alice", third, testDevice(2).ID, key2.KeyID, 3),
            0u);  // before the first iteration
  EXPECT_EQ(ask("alice", third, testDevice(2).ID, key2.KeyID, 4), 1u);
  {
    std::lock_guard lk(mu);
    EXPECT_EQ(plain.back().target, "alice");
    EXPECT_EQ(nlohmann::json::parse(plain.back().body)["to"], testDevice(3).ID.String());
  }
  // A peer asking for the same copy gets nothing, not even sealed to its own
  // device: copies go to the own account's devices only.
  EXPECT_EQ(ask("carol", testDevice(1), testDevice(2).ID, key2.KeyID, 4), 1u);
}

TEST_F(DirectMessages, CopiesOfOwnMessagesOpenWithoutMovingTheKeyAndSignedOnesAreDropped) {
  auto h = header("own1");
  auto sealed = km->e2eeSeal(h, bytesOf("my own words"));
  ASSERT_TRUE(sealed.ok());
  auto copy = [&](const std::string& e2e) {
    frame::MessageHeader c = h;
    c.E2E = e2e;
    c.Sequence = 7;
    frame::Frame f;
    f.Type = frame::FrameData;
    f.Payload = frame::PayloadBytes::own(*buildPayload(c, sealed->body));
    const bool consumed = km->e2eeIncoming(f);
    return std::make_pair(consumed, std::string(f.Payload.text()));
  };
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    auto [consumed, payload] = copy(h.E2E);
    EXPECT_FALSE(consumed);
    EXPECT_NE(payload.find("my own words"), std::string::npos);
  }
  auto next = header("own2");
  ASSERT_TRUE(km->e2eeSeal(next, bytesOf("x")).ok());
  EXPECT_EQ(e2ee::ParseEnvelope(next.E2E)->Iter, 1u);

  // A signed envelope belongs to groups: dropped even though the key exists.
  auto [consumed, payload] = copy(h.E2E + ".s");
  EXPECT_TRUE(consumed);
  EXPECT_TRUE(km->heldMessages().ids().empty());
  std::lock_guard lk(mu);
  EXPECT_TRUE(pending.empty());
}

TEST_F(DirectMessages, KeyPacketsReleaseHeldMessagesAndAnEarlierOneWidensTheKey) {
  const e2ee::Device me = km->directory().ownRecord()->Devices[0];
  const auto sig1 = *e2ee::SigningKeyFromSeed(std::vector<uint8_t>(32, 9));  // device 1's
  const e2ee::SenderKey carolKey = *e2ee::NewSenderKey();
  int n = 0;
  auto fromCarol = [&](const std::string& kind, const std::string& e2e,
                       std::span<const uint8_t> body) {
    frame::Frame f = carolsFrame("c" + std::to_string(n++), kind, e2e, body);
    return km->e2eeIncoming(f);
  };
  auto seal = [&](uint32_t iter, const std::string& text, const std::string& id) {
    e2ee::SenderKey k = carolKey;
    k.Next = e2ee::ChainAt(k.First, iter);
    const e2ee::Context ctx{"carol", "alice", id, ""};
    return *k.Seal(testDevice(1).ID, ctx, {}, bytesOf(text), nullptr);
  };
  auto message = [&](uint32_t iter, const std::string& text) {
    auto sealed = seal(iter, text, "c" + std::to_string(n));
    EXPECT_TRUE(fromCarol("", sealed.envelope.String(), sealed.sealed));
  };
  auto packet = [&](uint32_t iter, const std::string& chat = "alice") {
    const e2ee::Recipient to{"alice", me.ID, me.KEM};
    const auto chain = e2ee::ChainAt(carolKey.First, iter);
    auto p = e2ee::SealKey("carol", testDevice(1).ID, sig1, chat, carolKey.KeyID, chain.Key,
                           chain.Iter, {&to, 1});
    ASSERT_TRUE(p.ok());
    EXPECT_TRUE(fromCarol("e2e_key", "", bytesOf(nlohmann::json((*p)[0]).dump())));
  };
  auto deliveredTexts = [&] {
    std::lock_guard lk(mu);
    std::vector<std::string> out;
    for (const auto& d : delivered) out.push_back(d.substr(d.find('\x1e') + 1));
    return out;
  };
  message(3, "three");
  message(6, "six");
  EXPECT_EQ(km->heldMessages().ids().size(), 2u);
  packet(5, "bob");  // a packet naming another chat is ignored
  EXPECT_TRUE(deliveredTexts().empty());
  packet(5);
  EXPECT_EQ(deliveredTexts(), (std::vector<std::string>{"six"}));
  packet(5);  // nothing new
  packet(7);  // a later start adds nothing either
  EXPECT_EQ(deliveredTexts(), (std::vector<std::string>{"six"}));
  packet(2);
  EXPECT_EQ(deliveredTexts(), (std::vector<std::string>{"six", "three"}));
  EXPECT_TRUE(km->heldMessages().ids().empty());

  // A payload the app kept, handed back once the key is known, opens and is
  // delivered without a second pending callback.
  auto kept = seal(4, "four", "kept");
  frame::MessageHeader h;
  h.MessageID = "kept";
  h.SenderID = "carol";
  h.TargetID = "alice";
  h.E2E = kept.envelope.String();
  const size_t pendingBefore = [&] {
    std::lock_guard lk(mu);
    return pending.size();
  }();
  EXPECT_TRUE(km->directSealing().submitHeld(*buildPayload(h, kept.sealed)).ok());
  EXPECT_EQ(deliveredTexts().back(), "four");
  std::lock_guard lk(mu);
  EXPECT_EQ(pending.size(), pendingBefore);
}

// Two senders whose messages carry one message id, each sealed with a key
// alice does not have yet: their sealed copies, their keys and the messages
// they release, for the tests of held messages told apart by sender.
class TwoSendersOneId : public DirectMessages {
 protected:
  void SetUp() override {
    DirectMessages::SetUp();
    peers({carol.record(1, 1), frank.record(1, 1)}, {}, {"carol", "frank"});
  }

  // `from`'s message "same" (or `id`) with `text`, as the service delivers it.
  std::vector<uint8_t> sealedFrom(const std::string& from, const std::string& text,
                                  const std::string& id = "same") {
    e2ee::SenderKey k = keyOf(from);
    const e2ee::Context ctx{from, "alice", id, ""};
    auto sealed = k.Seal(testDevice(1).ID, ctx, {}, bytesOf(text), nullptr);
    EXPECT_TRUE(sealed.ok());
    frame::MessageHeader h;
    h.MessageID = id;
    h.SenderID = from;
    h.TargetID = "alice";
    h.Sequence = 1;
    h.E2E = sealed->envelope.String();
    return *buildPayload(h, sealed->sealed);
  }
  bool incoming(std::vector<uint8_t> payload) {
    frame::Frame f;
    f.Type = frame::FrameData;
    f.Payload = frame::PayloadBytes::own(std::move(payload));
    return km->e2eeIncoming(f);
  }
  // `from`'s key packet for alice's device.
  void keyPacket(const std::string& from) {
    const e2ee::Device me = km->directory().ownRecord()->Devices[0];
    const e2ee::Recipient to{"alice", me.ID, me.KEM};
    const e2ee::SenderKey& k = keyOf(from);
    auto p = e2ee::SealKey(from, testDevice(1).ID, sig1, "alice", k.KeyID, k.First.Key,
                           k.First.Iter, {&to, 1});
    ASSERT_TRUE(p.ok());
    frame::MessageHeader h;
    h.MessageID = "key-" + from;
    h.SenderID = from;
    h.TargetID = "alice";
    h.Kind = "e2e_key";
    EXPECT_TRUE(incoming(*buildPayload(h, bytesOf(nlohmann::json((*p)[0]).dump()))));
  }
  // Sender and text of each message delivered so far.
  std::vector<std::string> deliveredFrom() {
    std::lock_guard lk(mu);
    std::vector<std::string> out;
    for (const auto& d : delivered) {
      const auto h = nlohmann::json::parse(d.substr(0, d.find('\x1e')));
      out.push_back(h.value("from", "") + ": " + d.substr(d.find('\x1e') + 1));
    }
    return out;
  }
  const e2ee::SenderKey& keyOf(const std::string& from) {
    return from == "carol" ? carolKey : frankKey;
  }

  TestAccount frank{"frank", 32};
  const e2ee::SigningKey sig1 = *e2ee::SigningKeyFromSeed(std::vector<uint8_t>(32, 9));
  const e2ee::SenderKey carolKey = *e2ee::NewSenderKey();
  const e2ee::SenderKey frankKey = *e2ee::NewSenderKey();
};

// A message id is the sender's choice: another sender's message with the same
// id is a message of its own, held beside the first and released by its own
// sender's key.
TEST_F(TwoSendersOneId, BothAreHeldAndEachOpensWithItsSendersKey) {
  EXPECT_TRUE(incoming(sealedFrom("carol", "from carol")));
  EXPECT_TRUE(incoming(sealedFrom("frank", "from frank")));
  EXPECT_EQ(km->heldMessages().ids(), (std::vector<std::string>{"same", "same"}));
  {
    std::lock_guard lk(mu);
    EXPECT_EQ(pending.size(), 2u);
  }
  // Each sender's repeat is held already.
  EXPECT_TRUE(incoming(sealedFrom("frank", "from frank")));
  EXPECT_EQ(km->heldMessages().ids().size(), 2u);

  keyPacket("frank");
  EXPECT_EQ(deliveredFrom(), (std::vector<std::string>{"frank: from frank"}));
  EXPECT_EQ(km->heldMessages().ids(), (std::vector<std::string>{"same"}));
  keyPacket("carol");
  EXPECT_EQ(deliveredFrom(), (std::vector<std::string>{"frank: from frank", "carol: from carol"}));
  EXPECT_TRUE(km->heldMessages().ids().empty());
}

// The app hands back payloads it kept (after a restart, say): one whose id
// another sender's held message carries is held beside it, and one that
// finds the list full is refused even so, never taken for held already.
TEST_F(TwoSendersOneId, HandedBackPayloadsAreToldApartBySender) {
  EXPECT_TRUE(incoming(sealedFrom("carol", "from carol")));
  EXPECT_TRUE(km->directSealing().submitHeld(sealedFrom("frank", "from frank")).ok());
  EXPECT_EQ(km->heldMessages().ids(), (std::vector<std::string>{"same", "same"}));
  EXPECT_TRUE(
      km->directSealing().submitHeld(sealedFrom("frank", "from frank")).ok());  // held already

  for (int i = 2; i < 512; ++i) incoming(sealedFrom("carol", "x", "c" + std::to_string(i)));
  ASSERT_EQ(km->heldMessages().ids().size(), 512u);
  auto refused = km->directSealing().submitHeld(sealedFrom("frank", "not held", "c2"));
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(errors::is(refused, ErrTooManyHeldForKeys));

  keyPacket("frank");
  EXPECT_EQ(deliveredFrom(), (std::vector<std::string>{"frank: from frank"}));
}

// A key packet that comes while its sender's record is being taken is never
// left waiting for that record: it is taken with the record known, or held
// and taken again once the record is in, and opens the held message either
// way, delivered once. Each round races one packet of a new sender with its
// record.
TEST_F(DirectMessages, AKeyPacketRacingItsSendersRecordIsNeverLeftHeld) {
  const e2ee::Device me = km->directory().ownRecord()->Devices[0];
  const e2ee::Recipient to{"alice", me.ID, me.KEM};
  const auto sig1 = *e2ee::SigningKeyFromSeed(std::vector<uint8_t>(32, 9));  // device 1's
  auto incoming = [&](const frame::MessageHeader& h, std::span<const uint8_t> body) {
    frame::Frame f;
    f.Type = frame::FrameData;
    f.Payload = frame::PayloadBytes::own(*buildPayload(h, body));
    return km->e2eeIncoming(f);
  };
  for (uint8_t round = 0; round < 24; ++round) {
    SCOPED_TRACE(round);
    const TestAccount peer{"peer" + std::to_string(round), static_cast<uint8_t>(40 + round)};
    const std::string text = "round " + std::to_string(round);
    const e2ee::SenderKey key = *e2ee::NewSenderKey();
    frame::MessageHeader m;
    m.MessageID = "m" + std::to_string(round);
    m.SenderID = peer.user;
    m.TargetID = "alice";
    e2ee::SenderKey sealing = key;
    auto sealed = sealing.Seal(testDevice(1).ID, {peer.user, "alice", m.MessageID, ""}, {},
                               bytesOf(text), nullptr);
    ASSERT_TRUE(sealed.ok());
    m.E2E = sealed->envelope.String();
    ASSERT_TRUE(incoming(m, sealed->sealed));
    ASSERT_EQ(km->heldMessages().ids().size(), 1u);

    const size_t before = sender->sent().size();
    km->directory().refreshPeers({peer.user});
    ASSERT_TRUE(sender->waitSent(before + 1));
    const std::string asked = sender->last().ReqID;
    auto packet = e2ee::SealKey(peer.user, testDevice(1).ID, sig1, "alice", key.KeyID,
                                key.First.Key, key.First.Iter, {&to, 1});
    ASSERT_TRUE(packet.ok());
    frame::MessageHeader k;
    k.MessageID = "k" + std::to_string(round);
    k.SenderID = peer.user;
    k.TargetID = "alice";
    k.Kind = "e2e_key";

    std::thread record([&] { km->handle(answer(asked, {peer.record(1, 1)})); });
    EXPECT_TRUE(incoming(k, bytesOf(nlohmann::json((*packet)[0]).dump())));
    record.join();
    EXPECT_TRUE(km->heldMessages().ids().empty());
    std::lock_guard lk(mu);
    EXPECT_EQ(
        std::count_if(delivered.begin(), delivered.end(),
                      [&](const std::string& d) { return d.substr(d.find('\x1e') + 1) == text; }),
        1);
  }
}

// alice's seals to carol and carol's messages to alice move two chains of
// one chat's keys, while carol's record comes again and again: every seal
// takes the next position of alice's chain, and every message of carol's
// opens once, in the order it came.
TEST_F(DirectMessages, SealsOpensAndRecordAnswersOnThreeThreadsKeepEachChainInStep) {
  const e2ee::Device me = km->directory().ownRecord()->Devices[0];
  const e2ee::Recipient to{"alice", me.ID, me.KEM};
  const auto sig1 = *e2ee::SigningKeyFromSeed(std::vector<uint8_t>(32, 9));  // device 1's
  const e2ee::SenderKey carolKey = *e2ee::NewSenderKey();
  auto fromCarol = [&](const std::string& id, const std::string& kind, const std::string& e2e,
                       std::span<const uint8_t> body) { return carolsFrame(id, kind, e2e, body); };
  auto packet = e2ee::SealKey("carol", testDevice(1).ID, sig1, "alice", carolKey.KeyID,
                              carolKey.First.Key, carolKey.First.Iter, {&to, 1});
  ASSERT_TRUE(packet.ok());
  frame::Frame keyFrame =
      fromCarol("key", "e2e_key", "", bytesOf(nlohmann::json((*packet)[0]).dump()));
  ASSERT_TRUE(km->e2eeIncoming(keyFrame));

  constexpr int kMessages = 120;
  std::vector<frame::Frame> incoming;
  e2ee::SenderKey carolChain = carolKey;
  for (int i = 0; i < kMessages; ++i) {
    const std::string id = "c" + std::to_string(i);
    auto sealed = carolChain.Seal(testDevice(1).ID, {"carol", "alice", id, ""}, {},
                                  bytesOf("from carol " + std::to_string(i)), nullptr);
    ASSERT_TRUE(sealed.ok());
    incoming.push_back(fromCarol(id, "", sealed->envelope.String(), sealed->sealed));
  }

  std::vector<std::pair<std::string, uint32_t>> positions;  // key id, iteration
  std::thread sealer([&] {
    for (int i = 0; i < kMessages; ++i) {
      auto h = header("a" + std::to_string(i));
      auto out = km->e2eeSeal(h, bytesOf("to carol"));
      ASSERT_TRUE(out.ok()) << out.error().message();
      ASSERT_FALSE(out->held);
      auto env = e2ee::ParseEnvelope(h.E2E);
      ASSERT_TRUE(env.ok());
      positions.emplace_back(env->KeyID.String(), env->Iter);
    }
  });
  std::vector<std::string> opened;
  std::thread opener([&] {
    for (auto& f : incoming) {
      ASSERT_FALSE(km->e2eeIncoming(f));
      const auto text = f.Payload.bytes();
      const auto sep = std::find(text.begin(), text.end(), kRecordSeparator);
      opened.emplace_back(sep + 1, text.end());
    }
  });
  for (int i = 0; i < 10; ++i) peers({carol.record(1, 1)}, {}, {"carol"});
  sealer.join();
  opener.join();

  ASSERT_EQ(positions.size(), static_cast<size_t>(kMessages));
  for (size_t i = 1; i < positions.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(positions[i].first, positions[0].first);
    EXPECT_EQ(positions[i].second, positions[i - 1].second + 1);
  }
  ASSERT_EQ(opened.size(), static_cast<size_t>(kMessages));
  for (int i = 0; i < kMessages; ++i) EXPECT_EQ(opened[i], "from carol " + std::to_string(i));
  EXPECT_TRUE(km->heldMessages().ids().empty());
}

// An own message held for the key of a device that then leaves the own
// record is not lost when a held history part, from the device the same
// record lists, brings that key: the part opens it first, and it is
// delivered once and never reported lost.
TEST_F(DirectMessages, AHeldHistoryPartOpensItsMessageBeforeTheRecordGivesItUp) {
  const e2ee::Device me = km->directory().ownRecord()->Devices[0];
  const e2ee::Device d7 = testDevice(7), d9 = testDevice(9);
  const auto sig = *e2ee::SigningKeyFromSeed(std::vector<uint8_t>(32, 9));  // testDevice's
  const auto id = decodeIdentity(store->text("alice/identity"));
  ASSERT_TRUE(id.ok());
  const auto account = *e2ee::SigningKeyFromSeed(id->AccountSeed);
  auto pushOwn = [&](std::vector<e2ee::Device> devices) {
    e2ee::Record r = *km->directory().ownRecord();
    r.Version += 1;
    r.Devices = std::move(devices);
    ASSERT_TRUE(r.Sign(account).ok());
    km->handle(answer("", {nlohmann::json(r).dump()}));
  };
  auto incoming = [&](const frame::MessageHeader& h, std::span<const uint8_t> body) {
    frame::Frame f;
    f.Type = frame::FrameData;
    f.Payload = frame::PayloadBytes::own(*buildPayload(h, body));
    return km->e2eeIncoming(f);
  };

  pushOwn({me, d7});
  const e2ee::SenderKey key = *e2ee::NewSenderKey();
  e2ee::SenderKey sealing = key;
  auto m = header("m7");
  auto sealed = sealing.Seal(d7.ID, {"alice", "carol", "m7", ""}, {}, bytesOf("seven"), nullptr);
  ASSERT_TRUE(sealed.ok());
  m.E2E = sealed->envelope.String();
  ASSERT_TRUE(incoming(m, sealed->sealed));
  ASSERT_EQ(km->heldMessages().ids(), std::vector<std::string>{"m7"});

  // d9, not listed yet, hands over d7's key.
  const e2ee::HistoryEntry e{"carol", "alice", d7.ID, key.KeyID, key.First, {}, {}, std::nullopt};
  auto part = e2ee::SealHistory("alice", d9.ID, sig, me.ID, me.KEM, {&e, 1});
  ASSERT_TRUE(part.ok());
  auto h = header("h1", "alice");
  h.Kind = "e2e_hist";
  const std::string text = e2ee::toJsonText((*part)[0]);
  ASSERT_TRUE(incoming(h, bytesOf(text)));
  ASSERT_EQ(km->heldMessages().ids(), std::vector<std::string>{"m7"});

  pushOwn({me, d9});
  EXPECT_TRUE(km->heldMessages().ids().empty());
  std::lock_guard lk(mu);
  EXPECT_EQ(lost, std::vector<std::string>{});
  ASSERT_EQ(delivered.size(), 1u);
  EXPECT_EQ(delivered[0].substr(delivered[0].find('\x1e') + 1), "seven");
}

// DirectMessages that also note, in one list, each delivery and each event
// about a peer, in the order the app gets them.
class DirectMessagesInOrder : public DirectMessages {
 protected:
  DirectMessagesInOrder() {
    wire = [this, base = wire](KeysWiring& w) {
      base(w);
      w.deliver = [this, deliver = w.deliver](std::vector<uint8_t> payload) {
        note("delivered");
        deliver(std::move(payload));
      };
      w.onPeer = [this](const std::string& user, const std::string& event) {
        note(user + " " + event);
      };
    };
  }
  void note(std::string what) {
    std::lock_guard lk(orderMu);
    order.push_back(std::move(what));
  }
  std::vector<std::string> noted() {
    std::lock_guard lk(orderMu);
    return order;
  }
  std::mutex orderMu;
  std::vector<std::string> order;  // guarded by orderMu
};

// The work a record brings runs in the order it was decided: a held message
// that a held key packet of the sender's new device opens is delivered
// before the app hears that the sender's record changed.
TEST_F(DirectMessagesInOrder, AMessageOpenedByTheNewRecordIsDeliveredBeforeTheRecordIsTold) {
  const e2ee::Device me = km->directory().ownRecord()->Devices[0];
  const e2ee::Recipient to{"alice", me.ID, me.KEM};
  const auto sig = *e2ee::SigningKeyFromSeed(std::vector<uint8_t>(32, 9));  // testDevice's
  auto incoming = [&](const frame::MessageHeader& h, std::span<const uint8_t> body) {
    frame::Frame f;
    f.Type = frame::FrameData;
    f.Payload = frame::PayloadBytes::own(*buildPayload(h, body));
    return km->e2eeIncoming(f);
  };
  const e2ee::SenderKey key = *e2ee::NewSenderKey();
  e2ee::SenderKey sealing = key;
  frame::MessageHeader m;
  m.MessageID = "c1";
  m.SenderID = "carol";
  m.TargetID = "alice";
  auto sealed =
      sealing.Seal(testDevice(2).ID, {"carol", "alice", "c1", ""}, {}, bytesOf("two"), nullptr);
  ASSERT_TRUE(sealed.ok());
  m.E2E = sealed->envelope.String();
  ASSERT_TRUE(incoming(m, sealed->sealed));
  auto packet = e2ee::SealKey("carol", testDevice(2).ID, sig, "alice", key.KeyID, key.First.Key,
                              key.First.Iter, {&to, 1});
  ASSERT_TRUE(packet.ok());
  frame::MessageHeader k = m;
  k.MessageID = "k1";
  k.Kind = "e2e_key";
  k.E2E.clear();
  ASSERT_TRUE(incoming(k, bytesOf(nlohmann::json((*packet)[0]).dump())));
  ASSERT_EQ(km->heldMessages().ids(), std::vector<std::string>{"c1"});
  {
    std::lock_guard lk(orderMu);
    order.clear();  // what the fixture's records brought
  }

  peers({carol.record(1, 2, {testDevice(1), testDevice(2)})}, {}, {"carol"});
  EXPECT_TRUE(km->heldMessages().ids().empty());
  EXPECT_EQ(noted(), (std::vector<std::string>{"delivered", "carol updated"}));
}

TEST_F(DirectMessages, DeviceWithoutTheAccountKeySealsNothing) {
  // dave's directory record carries another device's account key.
  auto dave = make("dave", "d1");
  const size_t asked = sender->sent().size();
  dave->start();
  ASSERT_TRUE(sender->waitSent(asked + 1));
  dave->handle(answer(sender->last().ReqID, {TestAccount("dave", 77).record(1, 1)}));
  ASSERT_EQ(dave->directory().state(), kStateNeedsLink);
  dave->directory().refreshPeers({"carol", "erin"});
  ASSERT_TRUE(sender->waitSent(asked + 2));
  dave->handle(answer(sender->last().ReqID, {carol.record(1, 1)}, {"erin"}));

  auto toCarol = header("d1", "carol");
  toCarol.SenderID = "dave";
  auto refused = dave->e2eeSeal(toCarol, bytesOf("x"));
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(errors::is(refused.error(), ErrNoAccountKey));
  auto toErin = header("d2", "erin");
  toErin.SenderID = "dave";
  auto clear = dave->e2eeSeal(toErin, bytesOf("x"));
  ASSERT_TRUE(clear.ok());
  EXPECT_FALSE(clear->held);
  EXPECT_TRUE(toErin.E2E.empty());
  dave->stop();
}

TEST_F(DirectMessages, SecurityVerdicts) {
  peers({carol.record(1, 1), TestAccount("dave", 41).record(1, 1)}, {}, {"dave"});
  peers({}, {"dave"}, {"dave"});
  struct PeerCase {
    const char* peer;
    const char* state;
  };
  for (const auto& c : {PeerCase{"carol", "encrypted"}, PeerCase{"dave", "gone"},
                        PeerCase{"erin", "clear"}, PeerCase{"frank", "unknown"}}) {
    SCOPED_TRACE(c.peer);
    EXPECT_EQ(km->directory().peerEncryption(c.peer, true), c.state);
  }
  EXPECT_EQ(sender->last().Op, "get_batch");  // frank is looked up
  EXPECT_EQ(sender->last().Have.count("frank"), 1u);

  struct MessageCase {
    const char* name;
    std::string from, to, kind, e2e;
    std::string verdict;
  };
  const MessageCase cases[] = {
      {"opened", "carol", "alice", "file", "1.AAAAAAAAAAA.AAAAAAAAAAA.0", "encrypted"},
      {"clear text from a peer with keys", "carol", "alice", "", "", "suspect"},
      {"clear edit from a peer with keys", "carol", "alice", "edit", "", "suspect"},
      {"clear file from a peer with keys", "carol", "alice", "file", "", "clear"},
      {"own other device to a peer with keys", "alice", "carol", "", "", "suspect"},
      {"peer without a record", "erin", "alice", "", "", "clear"},
      {"group", "carol", "g-1", "", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    frame::MessageHeader h;
    h.SenderID = c.from;
    h.TargetID = c.to;
    h.Kind = c.kind;
    h.E2E = c.e2e;
    EXPECT_EQ(km->messageSecurity(h), c.verdict);
  }
}

}  // namespace
}  // namespace kandro::client
