// Encrypted direct messages between real clients on the loopback service:
// alice on one or two devices and bob, over TLS WebSockets with a manual
// clock. The service relays envelopes and key packets and never sees a text.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "pkg/e2ee/envelope.h"
#include "pkg/e2ee/errors.h"
#include "pkg/frame/frame_types.h"
#include "sdk/client/keys/byte_views.h"
#include "sdk/client/keys/keys_client_fixture_for_test.h"
#include "sdk/client/keys/keys_manager.h"
#include "sdk/client/requests/profile_integration_fixture_for_test.h"

namespace kandro::client {
namespace {

using namespace std::chrono_literals;
using testsupport::Heard;

struct Received {
  std::string from, to, text, e2e, kind;
  uint8_t flags = 0;
};

struct Ears {
  Heard<std::string> states;
  Heard<std::pair<std::string, std::string>> peers;
  Heard<frame::KeysResponse> answers;
  Heard<Received> messages;
  Heard<std::string> pending;  // message ids
  Heard<std::pair<std::string, std::string>> failed;
  void listen(Client& c) {
    c.keys().OnE2EEState([this](const std::string& s) { states.add(s); });
    c.keys().OnPeerKeys([this](const std::string& u, const std::string& e) { peers.add({u, e}); });
    c.keys().OnKeysResponse([this](const frame::KeysResponse& r) { answers.add(r); });
    c.keys().OnE2EEPending([this](const frame::MessageHeader& h, const std::vector<uint8_t>&) {
      pending.add(h.MessageID);
    });
    c.hooks().onE2EESendFailed.set([this](const std::string& id, const Error& e) {
      failed.add({id, e.message()});
    });
    c.dispatch().AddOnMessage([this](const ParsedMessage& m) {
      messages.add(Received{m.Header.SenderID, m.Header.TargetID, std::string(m.Body.text()),
                            m.Header.E2E, m.Header.Kind,
                            m.RawFrame ? m.RawFrame->Flags : uint8_t{0}});
    });
  }
  // The texts of ordinary messages heard, in order.
  std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const auto& m : messages.all()) {
      if (m.kind.empty()) out.push_back(m.text);
    }
    return out;
  }
  bool heardTexts(size_t n) {
    return messages
        .waitFor([&](const Received&) {
          size_t k = 0;
          for (const auto& m : messages.items) k += m.kind.empty() ? 1 : 0;
          return k >= n;
        })
        .has_value();
  }
};

std::vector<std::string> numbered(const std::string& prefix, int from, int to) {
  std::vector<std::string> out;
  for (int i = from; i < to; ++i) out.push_back(prefix + std::to_string(i));
  return out;
}

class E2EEMessages : public ::testing::Test {
 protected:
  E2EEMessages() {
    testing::ServiceOptions o;
    o.tokens = {{"tok-a1", "alice"}, {"tok-a2", "alice"}, {"tok-b", "bob"}, {"tok-c", "carol"}};
    o.features = {"e2ee"};
    service = std::make_unique<testing::TestService>(o);
  }
  ~E2EEMessages() override {
    for (auto& c : clients) (void)c->Close();
  }

  // A connected client with a key manager over `store` (a new one when none),
  // with live traffic only (no history pages).
  std::shared_ptr<Client> device(const std::string& token, const std::string& user,
                                 const std::string& session, Ears& ears,
                                 std::shared_ptr<MemoryKeyStore> store = nullptr) {
    if (!store) store = std::make_shared<MemoryKeyStore>();
    stores[user + "/" + session] = store;
    auto client = keystest::connectKeysClient(
        *service, clock, token, user, session, store, [&ears](Client& c) { ears.listen(c); },
        false);
    clients.push_back(client);
    return client;
  }

  // A store for alice's second device that already holds her account key,
  // as a linked device would.
  std::shared_ptr<MemoryKeyStore> linkedStore(const std::string& session) {
    auto first = decodeIdentity(stores["alice/session-a1"]->text("alice/identity"));
    EXPECT_TRUE(first.ok());
    auto store = std::make_shared<MemoryKeyStore>();
    auto id = loadOrMakeIdentity("alice", session, *store, clock);
    EXPECT_TRUE(id.ok());
    id->AccountSeed = first->AccountSeed;
    store->put("alice/identity", encodeIdentity(*id));
    return store;
  }

  static bool reached(Ears& ears, const std::string& state) {
    return ears.states.waitFor([&](const std::string& s) { return s == state; }).has_value();
  }
  static bool heard(Ears& ears, const std::string& user, const std::string& event) {
    return ears.peers.waitFor([&](const auto& p) { return p.first == user && p.second == event; })
        .has_value();
  }

  // alice's first device and bob, both ready, bob holding alice's record.
  void twoUsers() {
    alice = device("tok-a1", "alice", "session-a1", a1);
    ASSERT_TRUE(reached(a1, "ready"));
    bob = device("tok-b", "bob", "session-b", b);
    ASSERT_TRUE(reached(b, "ready"));
    bob->keys().RefreshPeerKeys({"alice"});
    ASSERT_TRUE(heard(b, "alice", "known"));
  }

  void send(Client& from, const std::string& to, const std::vector<std::string>& texts) {
    for (const auto& t : texts) {
      auto id = from.messages().SendTextMessageWithID(to, "", t);
      ASSERT_TRUE(id.ok()) << id.error().message();
    }
  }

  // The stored messages for `user`: their headers and bodies.
  std::vector<std::pair<nlohmann::json, std::string>> stored(const std::string& user) {
    std::vector<std::pair<nlohmann::json, std::string>> out;
    for (const auto& p : service->core().storedMessages(user)) {
      const size_t sep = p.find('\x1e');
      out.emplace_back(nlohmann::json::parse(p.substr(0, sep)), p.substr(sep + 1));
    }
    return out;
  }

  concurrency::ManualClock clock;
  // They outlive the clients, whose late events still reach them.
  Ears a1, a2, a1again, b, b2, c;
  std::unique_ptr<testing::TestService> service;
  std::map<std::string, std::shared_ptr<MemoryKeyStore>> stores;
  std::vector<std::shared_ptr<Client>> clients;
  std::shared_ptr<Client> alice, bob;
};

// The envelope of the first sealed message among `held`.
e2ee::Envelope firstEnvelope(const std::vector<std::pair<nlohmann::json, std::string>>& held) {
  for (const auto& [h, body] : held) {
    if (h.value("kind", "").empty() && !h.value("e2e", "").empty()) {
      auto env = e2ee::ParseEnvelope(h.value("e2e", ""));
      EXPECT_TRUE(env.ok());
      if (env.ok()) return *env;
    }
  }
  ADD_FAILURE() << "no sealed message";
  return {};
}

// The key packets that `from` sent to `to`, as the service received them.
std::vector<nlohmann::json> keyPacketsSent(const std::vector<testing::ConnectionRecord>& records,
                                           const std::string& from, const std::string& to) {
  std::vector<nlohmann::json> out;
  for (const auto& r : records) {
    if (r.user != from) continue;
    for (const auto& f : r.frames) {
      const size_t sep = f.payload.find('\x1e');
      if (f.type != frame::FrameData || sep == std::string::npos) continue;
      const auto h = nlohmann::json::parse(f.payload.substr(0, sep), nullptr, false);
      if (!h.is_object() || h.value("kind", "") != "e2e_key" || h.value("to", "") != to) continue;
      out.push_back(nlohmann::json::parse(f.payload.substr(sep + 1), nullptr, false));
    }
  }
  return out;
}

TEST_F(E2EEMessages, HundredMessagesReachThePeerAndTheOtherOwnDeviceSealed) {
  alice = device("tok-a1", "alice", "session-a1", a1);
  ASSERT_TRUE(reached(a1, "ready"));
  auto alice2 = device("tok-a2", "alice", "session-a2", a2, linkedStore("session-a2"));
  ASSERT_TRUE(reached(a2, "ready"));
  // The second device joined the record; the first hears of it.
  ASSERT_TRUE(a1.answers.waitFor(
      [](const frame::KeysResponse& r) { return r.ReqID.empty() && r.Records.size() == 1; }));
  ASSERT_EQ(alice->keys().deviceKeys()->directory().ownRecord()->Devices.size(), 2u);
  bob = device("tok-b", "bob", "session-b", b);
  ASSERT_TRUE(reached(b, "ready"));
  bob->keys().RefreshPeerKeys({"alice"});
  ASSERT_TRUE(heard(b, "alice", "known"));

  const auto texts = numbered("secret text ", 0, 100);
  send(*alice, "bob", texts);
  ASSERT_TRUE(b.heardTexts(100));
  ASSERT_TRUE(a2.heardTexts(100));
  EXPECT_EQ(b.texts(), texts);
  EXPECT_EQ(a2.texts(), texts);
  for (const auto& m : b.messages.all()) {
    if (!m.kind.empty()) continue;
    frame::MessageHeader h;
    h.E2E = m.e2e;
    h.SenderID = "alice";
    EXPECT_EQ(bob->keys().MessageSecurity(h), "encrypted");
  }
  EXPECT_TRUE(a1.failed.all().empty());

  // The service holds envelopes only, with one key packet in front.
  const auto held = stored("bob");
  ASSERT_EQ(held.size(), 101u);
  EXPECT_EQ(held[0].first.value("kind", ""), "e2e_key");
  const auto packet = nlohmann::json::parse(held[0].second);
  EXPECT_EQ(packet["to"].size(), 2u);  // bob's device and alice's second one
  for (size_t i = 1; i < held.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(held[i].first.value("kind", ""), "");
    EXPECT_FALSE(held[i].first.value("e2e", "").empty());
    EXPECT_EQ(held[i].second.find("secret text"), std::string::npos);
  }
  EXPECT_EQ(bob->keys().PeerEncryption("alice"), "encrypted");
  EXPECT_EQ(alice->keys().PeerEncryption("bob"), "encrypted");

  // A captured message opens with bob's stored chat keys only.
  auto keys = decodeChatKeys(stores["bob/session-b"]->text("bob/chat.alice"));
  ASSERT_TRUE(keys.ok());
  ASSERT_EQ(keys->Received.size(), 1u);
  const auto& [h, body] = held[1];
  const auto env = e2ee::ParseEnvelope(h.value("e2e", ""));
  ASSERT_TRUE(env.ok());
  const std::vector<uint8_t> sealed(body.begin(), body.end());
  auto open = [&](e2ee::SenderKey key, const std::string& from) {
    const e2ee::Context ctx{from, "bob", h.value("message_id", ""), ""};
    return key.Open(*env, ctx, sealed, {}, false);
  };
  auto opened = open(keys->Received.begin()->second, "alice");
  ASSERT_TRUE(opened.ok());
  EXPECT_EQ(std::string(opened->body.begin(), opened->body.end()), "secret text 0");
  auto otherUser = open(keys->Received.begin()->second, "carol");
  ASSERT_FALSE(otherUser.ok());
  EXPECT_TRUE(errors::is(otherUser.error(), e2ee::ErrCannotDecrypt));
  e2ee::SenderKey otherChat = *e2ee::NewSenderKey();
  otherChat.KeyID = env->KeyID;
  auto other = open(otherChat, "alice");
  ASSERT_FALSE(other.ok());
  EXPECT_TRUE(errors::is(other.error(), e2ee::ErrCannotDecrypt));
}

TEST_F(E2EEMessages, DroppedKeyPacketIsAskedForAndHeldMessagesArriveInOrder) {
  twoUsers();
  // alice must know bob's record to answer him.
  alice->keys().RefreshPeerKeys({"bob"});
  ASSERT_TRUE(heard(a1, "bob", "known"));
  service->core().controls().swallowNext("alice", "e2e_key");
  const auto texts = numbered("held ", 0, 3);
  send(*alice, "bob", texts);
  ASSERT_TRUE(b.heardTexts(3));
  EXPECT_EQ(b.texts(), texts);
  // The first message waits for its key; a later one may arrive after the
  // answer and open at once. Every one that waited is delivered once the key
  // came, marked so.
  const size_t waited = b.pending.all().size();
  EXPECT_GE(waited, 1u);
  size_t deliveredLate = 0;
  for (const auto& m : b.messages.all()) {
    if (m.kind.empty() && m.flags == 0x80) ++deliveredLate;
  }
  EXPECT_EQ(deliveredLate, waited);
  // The rising iterations cost one request only.
  size_t requests = 0;
  for (const auto& [h, body] : stored("alice")) {
    requests += h.value("kind", "") == "e2e_keyreq" ? 1 : 0;
  }
  EXPECT_EQ(requests, 1u);
}

// A peer asks only for keys of its own chat: a key id that alice seals her
// messages to bob with, asked for by carol, gets carol nothing, while her
// own chat's key in the same request is answered.
TEST_F(E2EEMessages, APeersKeyRequestIsAnsweredFromItsOwnChatOnly) {
  twoUsers();
  auto carol = device("tok-c", "carol", "session-c", c);
  ASSERT_TRUE(reached(c, "ready"));
  carol->keys().RefreshPeerKeys({"alice"});
  ASSERT_TRUE(heard(c, "alice", "known"));
  alice->keys().RefreshPeerKeys({"bob", "carol"});
  ASSERT_TRUE(heard(a1, "bob", "known"));
  ASSERT_TRUE(heard(a1, "carol", "known"));
  send(*alice, "bob", {"for bob"});
  send(*alice, "carol", {"for carol"});
  ASSERT_TRUE(b.heardTexts(1));
  ASSERT_TRUE(c.heardTexts(1));
  const e2ee::Envelope toBob = firstEnvelope(stored("bob"));
  const e2ee::Envelope toCarol = firstEnvelope(stored("carol"));
  ASSERT_NE(toBob.KeyID, toCarol.KeyID);
  ASSERT_EQ(toBob.Device, toCarol.Device);

  // The other chat's key first, so that its answer would come first too.
  KeyRequest req;
  req.Device = carol->keys().deviceKeys()->directory().deviceId();
  req.Want = {KeyWant{toBob.Device, toBob.KeyID, 0}, KeyWant{toCarol.Device, toCarol.KeyID, 0}};
  const std::string text = encodeKeyRequest(req);
  frame::MessageHeader h;
  h.MessageID = "keyreq-1";
  h.TargetID = "alice";
  h.Kind = "e2e_keyreq";
  ASSERT_TRUE(carol->delivery().enqueueMessage(h, bytesOf(text)).ok());
  // The packet in front of the first message and the answer.
  const std::string carolKey = toCarol.KeyID.String();
  ASSERT_TRUE(service->core().waitUntil([&](const std::vector<testing::ConnectionRecord>& rs) {
    size_t n = 0;
    for (const auto& p : keyPacketsSent(rs, "alice", "carol")) n += p.value("k", "") == carolKey;
    return n >= 2;
  }));
  for (const auto& p : keyPacketsSent(service->core().snapshot(), "alice", "carol")) {
    EXPECT_EQ(p.value("chat", ""), "carol");
    EXPECT_EQ(p.value("k", ""), carolKey);
  }
}

TEST_F(E2EEMessages, RestartedClientsContinueTheirChains) {
  twoUsers();
  send(*alice, "bob", numbered("before ", 0, 5));
  ASSERT_TRUE(b.heardTexts(5));

  // Both restart over their stores.
  (void)bob->Close();
  (void)alice->Close();
  auto alice2 = device("tok-a1", "alice", "session-a1", a1again, stores["alice/session-a1"]);
  ASSERT_TRUE(reached(a1again, "ready"));
  auto bob2 = device("tok-b", "bob", "session-b", b2, stores["bob/session-b"]);
  ASSERT_TRUE(reached(b2, "ready"));
  send(*alice2, "bob", numbered("after ", 0, 5));
  ASSERT_TRUE(b2.heardTexts(5));
  EXPECT_EQ(b2.texts(), numbered("after ", 0, 5));
  EXPECT_TRUE(b2.pending.all().empty());
  // No key went out again: the devices had it already.
  size_t packets = 0;
  for (const auto& [h, body] : stored("bob")) packets += h.value("kind", "") == "e2e_key" ? 1 : 0;
  EXPECT_EQ(packets, 1u);
}

TEST_F(E2EEMessages, ServerThatStopsOfferingEncryptionGetsNoClearText) {
  twoUsers();
  send(*alice, "bob", {"sealed one"});
  ASSERT_TRUE(b.heardTexts(1));

  service->core().controls().withholdFeature("e2ee");
  (void)alice->Close();
  auto alice2 = device("tok-a1", "alice", "session-a1", a1again, stores["alice/session-a1"]);
  ASSERT_TRUE(reached(a1again, "ready"));
  ASSERT_FALSE(alice2->session().server().e2ee());
  auto id = alice2->messages().SendTextMessageWithID("bob", "", "must not leave in the clear");
  ASSERT_FALSE(id.ok());
  EXPECT_TRUE(errors::is(id.error(), ErrServerWithoutE2EE));
  ASSERT_TRUE(a1again.failed.waitFor(
      [](const auto& f) { return f.second == ErrServerWithoutE2EE.message(); }));
  for (const auto& [h, body] : stored("bob")) {
    EXPECT_EQ(body.find("must not leave"), std::string::npos);
  }
}

}  // namespace
}  // namespace kandro::client
