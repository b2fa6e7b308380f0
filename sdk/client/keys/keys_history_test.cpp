// The history hand-over between own devices on key managers of their own:
// the parts a working device seals for a new one, and how the new one takes
// them in, holds them for an unknown sender and releases held messages, and
// that a peer cannot hand any over.
#include <gtest/gtest.h>

#include "pkg/frame/frame_types.h"
#include "sdk/client/core/message_payload.h"
#include "sdk/client/keys/keys_linking_fixture_for_test.h"

namespace kandro::client {
namespace {

using keystest::bytesOf;
using keystest::Device;
using keystest::testDevice;

const e2ee::SenderKey& bobKey() {
  static const e2ee::SenderKey key = *e2ee::NewSenderKey();
  return key;
}

// bob's key `n` of his device `n`, from iteration `iter`.
std::pair<std::string, e2ee::SenderKey> bobsKey(uint8_t n, uint32_t iter = 0) {
  e2ee::SenderKey k;
  k.KeyID = e2ee::Bytes(std::vector<uint8_t>(8, n));
  k.First = e2ee::ChainAt(bobKey().First, iter);
  k.Next = k.First;
  return {keyName("bob", std::vector<uint8_t>(8, n), k.KeyID), k};
}

class History : public keystest::Linking {
 protected:
  // Stores the chat with bob holding these received keys in `s`.
  static void storeChat(MemoryKeyStore& s, const std::map<std::string, e2ee::SenderKey>& keys) {
    ChatKeys k;
    k.Received = keys;
    s.put("alice/chat.bob", encodeChatKeys(k));
    s.put("alice/chats", R"(["bob"])");
  }
  static ChatKeys storedChat(MemoryKeyStore& s) {
    auto k = decodeChatKeys(s.text("alice/chat.bob"));
    EXPECT_TRUE(k.ok());
    return k.ok() ? *k : ChatKeys{};
  }
  void linkUp(Device& d) {
    const auto code = offered(d);
    Status s = a1->linking().acceptLink(code.String());
    ASSERT_TRUE(s.ok()) << s.message();
  }
  void deliver(Device& d, const std::string& kind, const frame::MessageHeader& h,
               std::span<const uint8_t> body) {
    frame::MessageHeader head = h;
    head.Kind = kind;
    frame::Frame f;
    f.Type = frame::FrameData;
    f.Payload = frame::PayloadBytes::own(*buildPayload(head, body));
    EXPECT_TRUE(d.km->e2eeIncoming(f));
  }
  void deliverHistory(Device& d, const std::string& body) {
    frame::MessageHeader h;
    h.MessageID = "h" + std::to_string(++n);
    h.SenderID = "alice";
    h.TargetID = "alice";
    deliver(d, "e2e_hist", h, bytesOf(body));
  }
  int n = 0;
};

TEST_F(History, PartsOf64TakenInAnyOrder) {
  // A device without keys hands over one empty last part.
  auto a2 = newDevice("s2");
  linkUp(*a2);
  auto parts = historyFor(*a2);
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].first.N, 0u);
  EXPECT_TRUE(parts[0].first.Last);
  EXPECT_EQ(parts[0].second, 0u);
  traffic.plain.clear();

  // 130 keys of bob's, and one under a name whose device part is no id.
  std::map<std::string, e2ee::SenderKey> keys;
  for (uint8_t i = 0; i < 130; ++i) keys.insert(bobsKey(i, i));
  keys["bob/AAAA/" + bobsKey(200).second.KeyID.String()] = bobsKey(200).second;
  auto a3 = newDevice("s3");
  a1->stop();
  storeChat(*store, keys);
  a1 = ready();  // a new manager reads the stored chat
  linkUp(*a3);
  parts = historyFor(*a3);
  ASSERT_EQ(parts.size(), 3u);
  const size_t sizes[] = {64, 64, 2};
  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(parts[i].first.N, i);
    EXPECT_EQ(parts[i].first.Last, i == 2);
    EXPECT_EQ(parts[i].second, sizes[i]);
  }

  const auto bodies = traffic.bodies("e2e_hist");
  for (size_t i : {2, 0, 1}) deliverHistory(*a3, bodies[i]);
  const ChatKeys got = storedChat(*a3->store);
  ASSERT_EQ(got.Received.size(), 130u);
  for (uint8_t i = 0; i < 130; ++i) {
    auto [name, key] = bobsKey(i, i);
    ASSERT_EQ(got.Received.count(name), 1u);
    EXPECT_EQ(got.Received.at(name).First.Iter, i);
  }
  EXPECT_EQ(a3->store->text("alice/chats"), R"(["bob"])");
  // A part handed over twice adopts nothing.
  const size_t saves = a3->store->saves();
  deliverHistory(*a3, bodies[0]);
  EXPECT_EQ(a3->store->saves(), saves);
}

TEST_F(History, AnEarlierStartReleasesHeldMessages) {
  auto a2 = newDevice("s2");
  auto [name, from10] = bobsKey(1, 10);
  storeChat(*a2->store, {{name, from10}});
  // bob's message at iteration 5 does not open with the key from 10.
  e2ee::SenderKey sealing = bobsKey(1).second;
  sealing.Next = e2ee::ChainAt(sealing.First, 5);
  frame::MessageHeader h;
  h.MessageID = "m5";
  h.SenderID = "bob";
  h.TargetID = "alice";
  auto sealed = sealing.Seal(e2ee::Bytes(std::vector<uint8_t>(8, 1)),
                             e2ee::Context{"bob", "alice", "m5", ""}, {}, bytesOf("five"), nullptr);
  ASSERT_TRUE(sealed.ok());
  h.E2E = sealed->envelope.String();
  deliver(*a2, "", h, sealed->sealed);
  ASSERT_EQ(a2->km->heldMessages().ids().size(), 1u);

  a1->stop();
  storeChat(*store, {bobsKey(1, 3)});
  a1 = ready();
  linkUp(*a2);
  deliverHistory(*a2, traffic.bodies("e2e_hist").at(0));
  EXPECT_TRUE(a2->km->heldMessages().ids().empty());
  {
    std::lock_guard lk(a2->traffic.mu);
    EXPECT_EQ(a2->traffic.delivered, std::vector<std::string>{"five"});
  }
  const auto kept = storedChat(*a2->store).Received.at(name);
  EXPECT_EQ(kept.First.Iter, 3u);
  EXPECT_GE(kept.Next.Iter, 10u);
}

// alice's own messages to bob, sealed on her working device with the key
// it seals with now and with the keys it replaced, open on the new device
// once the history is in: each of them was handed over from its start.
TEST_F(History, TheOwnKeysPastAndPresentOpenOlderOwnMessagesOnTheNewDevice) {
  const e2ee::Bytes working = a1->directory().deviceId();
  ChatKeys own;
  own.Device = working;
  for (int i = 0; i < 3; ++i) own.Past.push_back(*e2ee::NewSenderKey());
  own.Own = OwnKey{*e2ee::NewSenderKey(), {}, 1'700'000'000'000, 4};
  a1->stop();
  store->put("alice/chat.bob", encodeChatKeys(own));
  store->put("alice/chats", R"(["bob"])");
  a1 = ready();

  auto a2 = newDevice("s2");
  linkUp(*a2);
  const auto parts = historyFor(*a2);
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].second, 4u);
  deliverHistory(*a2, traffic.bodies("e2e_hist").at(0));

  std::vector<e2ee::SenderKey> sealers = own.Past;
  sealers.push_back(own.Own->Key);
  std::vector<std::string> sent;
  for (size_t i = 0; i < sealers.size(); ++i) {
    e2ee::SenderKey key = sealers[i];
    key.Next = e2ee::ChainAt(key.First, 3);  // a few messages in
    frame::MessageHeader h;
    h.MessageID = "own-" + std::to_string(i);
    h.SenderID = "alice";
    h.TargetID = "bob";
    sent.push_back("said with key " + std::to_string(i));
    auto sealed = key.Seal(working, e2ee::Context{"alice", "bob", h.MessageID, ""}, {},
                           bytesOf(sent.back()), nullptr);
    ASSERT_TRUE(sealed.ok());
    h.E2E = sealed->envelope.String();
    frame::Frame f;
    f.Type = frame::FrameData;
    f.Payload = frame::PayloadBytes::own(*buildPayload(h, sealed->sealed));
    // Opened at once: the frame goes on with the opened body.
    if (a2->km->e2eeIncoming(f)) {
      ADD_FAILURE() << h.MessageID << " was held for its key";
      continue;
    }
    const auto payload = f.Payload.bytes();
    const std::string text(payload.begin(), payload.end());
    EXPECT_EQ(text.substr(text.find('\x1e') + 1), sent.back());
  }
  EXPECT_TRUE(a2->km->heldMessages().ids().empty());
}

TEST_F(History, PartsFromAnUnlistedDeviceWaitForTheRecord) {
  auto a2 = newDevice("s2");
  auto id = decodeIdentity(a2->store->text("alice/identity"));
  const auto kem = e2ee::KEMKeyFromBytes(id->KEM);
  const auto sig9 = *e2ee::SigningKeyFromSeed(std::vector<uint8_t>(32, 9));  // testDevice's
  const e2ee::Device d9 = testDevice(9);
  auto part = [&](uint8_t key) {
    auto [name, k] = bobsKey(key);
    e2ee::HistoryEntry e{"bob",   "bob",       e2ee::Bytes(std::vector<uint8_t>(8, key)),
                         k.KeyID, k.First,     {},
                         {},      std::nullopt};
    auto p = e2ee::SealHistory("alice", d9.ID, sig9, id->Device, kem->Public(), {&e, 1});
    EXPECT_TRUE(p.ok());
    return e2ee::toJsonText((*p)[0]);
  };
  // 64 parts are held; the 65th is dropped.
  for (uint8_t i = 0; i < 65; ++i) deliverHistory(*a2, part(i));
  EXPECT_EQ(a2->store->text("alice/chat.bob"), "");

  pushOwn(*a2->km, {a1->directory().ownRecord()->Devices[0], d9});
  const ChatKeys got = storedChat(*a2->store);
  EXPECT_EQ(got.Received.size(), 64u);
  EXPECT_EQ(got.Received.count(bobsKey(63).first), 1u);
  EXPECT_EQ(got.Received.count(bobsKey(64).first), 0u);
}

// History comes from the own account's devices only: a peer's device that
// seals a part as if it were one of alice's, and signs it, hands over
// nothing, not even when the peer's record lists that device.
TEST_F(History, PartsFromAPeerAreIgnored) {
  const keystest::TestAccount bob{"bob", 41};
  const e2ee::Device d9 = testDevice(9);
  const size_t asked = sender->sent().size();
  a1->directory().refreshPeers({"bob"});
  ASSERT_TRUE(sender->waitSent(asked + 1));
  a1->handle(answer(sender->last().ReqID, {bob.record(1, 1, {d9})}));
  ASSERT_TRUE(a1->directory().holdsRecordOf("bob"));

  const e2ee::Device me = a1->directory().ownRecord()->Devices[0];
  const auto sig9 = *e2ee::SigningKeyFromSeed(std::vector<uint8_t>(32, 9));  // testDevice's
  auto [name, k] = bobsKey(7);
  e2ee::HistoryEntry e{"bob",   "bob",       e2ee::Bytes(std::vector<uint8_t>(8, 7)),
                       k.KeyID, k.First,     {},
                       {},      std::nullopt};
  auto part = e2ee::SealHistory("alice", d9.ID, sig9, me.ID, me.KEM, {&e, 1});
  ASSERT_TRUE(part.ok());
  frame::MessageHeader h;
  h.MessageID = "from-bob";
  h.SenderID = "bob";
  h.TargetID = "alice";
  h.Kind = "e2e_hist";
  frame::Frame f;
  f.Type = frame::FrameData;
  f.Payload = frame::PayloadBytes::own(*buildPayload(h, bytesOf(e2ee::toJsonText((*part)[0]))));
  EXPECT_TRUE(a1->e2eeIncoming(f));
  EXPECT_EQ(store->text("alice/chat.bob"), "");
}

TEST_F(History, ChatIndexIsNeverWrittenFromAnUnreadableOne) {
  auto a2 = newDevice("s2");
  auto id = decodeIdentity(a2->store->text("alice/identity"));
  const auto kem = *e2ee::KEMKeyFromBytes(id->KEM);
  const e2ee::Device me1 = a1->directory().ownRecord()->Devices[0];
  auto decoded = decodeIdentity(store->text("alice/identity"));
  const auto sig1 = *e2ee::SigningKeyFromSeed(decoded->SigSeed);
  auto part = [&](const std::string& chat, uint8_t key) {
    auto [name, k] = bobsKey(key);
    e2ee::HistoryEntry e{chat,    "bob",       e2ee::Bytes(std::vector<uint8_t>(8, key)),
                         k.KeyID, k.First,     {},
                         {},      std::nullopt};
    auto p = e2ee::SealHistory("alice", me1.ID, sig1, id->Device, kem.Public(), {&e, 1});
    return e2ee::toJsonText((*p)[0]);
  };
  a2->store->put("alice/chats", R"(["carol"])");
  const Error broken = errors::sentinel("store unreadable");

  // The index cannot be read: the chat's keys are stored, the index is left.
  a2->store->failLoadsOf("alice/chats", broken);
  deliverHistory(*a2, part("dave", 1));
  EXPECT_FALSE(a2->store->text("alice/chat.dave").empty());
  EXPECT_EQ(a2->store->text("alice/chats"), R"(["carol"])");
  a2->store->failLoadsOf("alice/chats", Error());

  // The index reads but cannot be saved: the next store of the chat adds it.
  a2->store->failSavesOf("alice/chats", broken);
  deliverHistory(*a2, part("erin", 2));
  EXPECT_EQ(a2->store->text("alice/chats"), R"(["carol"])");
  a2->store->failSavesOf("alice/chats", Error());
  deliverHistory(*a2, part("erin", 3));
  EXPECT_EQ(a2->store->text("alice/chats"), R"(["carol","erin"])");
  deliverHistory(*a2, part("dave", 4));
  EXPECT_EQ(a2->store->text("alice/chats"), R"(["carol","dave","erin"])");
}

}  // namespace
}  // namespace kandro::client
