// An encrypted group on more than one device of a member, among real clients
// on the loopback service (TLS WebSockets, manual clock): alice's linked
// second device and a device of hers restored from the key backup open the
// group's messages, those held while they waited for their keys among them;
// a linked device asking another member is handed epochs from before it
// existed, all of its user's time in the group.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "sdk/client/client.h"
#include "sdk/client/keys/keys_accounts_fixture_for_test.h"
#include "sdk/client/keys/keys_manager.h"
#include "testing/service/backup_routes.h"
#include "testing/service/identity_service.h"
#include "testing/service/test_service.h"

namespace kandro::client {
namespace {

using keystest::Ears;

const std::string kCodeword = "abandon ability able about above absent absorb abstract";

// The sealed group texts one device opened: (sender, text).
struct GroupTexts {
  testsupport::Heard<std::pair<std::string, std::string>> texts;
  // The service's events heard: (kind, whether as a replay).
  testsupport::Heard<std::pair<std::string, bool>> events;

  bool heardFrom(const std::string& user, size_t n) {
    return Ears::heardTimes(
        texts, [&](const auto& t) { return t.first == user; }, n);
  }
  // Sorted: held messages are delivered behind those that opened at once.
  std::vector<std::string> from(const std::string& user) {
    std::vector<std::string> out;
    for (const auto& [sender, text] : texts.all()) {
      if (sender == user) out.push_back(text);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
};

std::vector<std::string> numbered(const std::string& prefix, int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back(prefix + std::to_string(i));
  std::sort(out.begin(), out.end());
  return out;
}

bool eventually(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

class EncryptedGroupDevices : public ::testing::Test {
 protected:
  EncryptedGroupDevices() {
    testing::ServiceOptions o;
    o.tokens = {{"tok-a1", "alice"},
                {"tok-a2", "alice"},
                {"tok-a3", "alice"},
                {"tok-b", "bob"},
                {"tok-c", "carol"}};
    o.features = {"e2ee", "groups", "e2ee_group"};
    service = std::make_unique<testing::TestService>(o);
  }
  ~EncryptedGroupDevices() override {
    for (auto& c : clients) (void)c->Close();
  }

  std::shared_ptr<Client> device(const std::string& token, const std::string& user,
                                 const std::string& session) {
    Ears& e = ears[session];
    GroupTexts& t = texts[session];
    stores[session] = std::make_shared<MemoryKeyStore>();
    auto c = keystest::connectKeysClient(
        *service, clock, token, user, session, stores[session],
        [&e, &t](Client& c) {
          e.listen(c);
          c.groups().OnGroupMessage([&t](const GroupMessage& m) {
            if (!m.Header.Kind.empty()) t.events.add({m.Header.Kind, m.Header.Retransmit});
            if (!m.Header.Kind.empty() || m.Header.E2E.empty()) return;
            t.texts.add({m.Header.SenderID, std::string(m.Body.begin(), m.Body.end())});
          });
        },
        false, {WithGroups()});
    clients.push_back(c);
    return c;
  }

  // alice's first device, bob and carol, ready, and alice's encrypted group
  // with them once its first epoch reached both.
  void groupOfThree() {
    alice = device("tok-a1", "alice", "a1");
    bob = device("tok-b", "bob", "b");
    carol = device("tok-c", "carol", "c");
    for (const char* s : {"a1", "b", "c"}) ASSERT_TRUE(ears[s].reached("ready")) << s;
    auto made =
        alice->groups().CreateEncryptedGroup("Hiking club", "Alps in June", {"bob", "carol"});
    ASSERT_TRUE(made.err.ok()) << made.err.message();
    group = made.value.RoomID;
    ASSERT_TRUE(eventually([&] {
      return bob->keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(group) &&
             carol->keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(group);
    }));
  }
  // A new device of alice that waits for its keys, holding a message carol
  // wrote to the group meanwhile.
  std::shared_ptr<Client> waitingDevice(const std::string& token, const std::string& session) {
    auto d = device(token, "alice", session);
    EXPECT_TRUE(ears[session].reached("needs_link"));
    EXPECT_TRUE(carol->groups().SendGroupMessage(group, "while you waited").ok());
    EXPECT_TRUE(eventually([&] { return d->groups().heldGroupMessages() == 1; }));
    EXPECT_TRUE(texts[session].from("carol").empty());
    return d;
  }
  // `d` comes to hold alice's keys of the group (they travel apart from the
  // account key), opens what it held and opens what bob and carol write now.
  void opensTheGroup(Client& d, const std::string& session) {
    ASSERT_TRUE(eventually([&] {
      return d.keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(group).has_value();
    }));
    const auto keys = *alice->keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(group);
    auto handed = d.keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(group);
    EXPECT_EQ(handed->Card, keys.Card);
    ASSERT_EQ(handed->Epochs.size(), keys.Epochs.size());
    EXPECT_EQ(handed->current()->KeyID, keys.current()->KeyID);
    EXPECT_TRUE(d.groups().IsEncryptedGroup(group));
    ASSERT_TRUE(texts[session].heardFrom("carol", 1));
    EXPECT_EQ(d.groups().heldGroupMessages(), 0u);

    const auto fromB = numbered("bob-", 10), fromC = numbered("carol-", 10);
    for (size_t i = 0; i < fromB.size(); ++i) {
      ASSERT_TRUE(bob->groups().SendGroupMessage(group, fromB[i]).ok());
      ASSERT_TRUE(carol->groups().SendGroupMessage(group, fromC[i]).ok());
    }
    ASSERT_TRUE(texts[session].heardFrom("bob", 10));
    ASSERT_TRUE(texts[session].heardFrom("carol", 11));
    EXPECT_EQ(texts[session].from("bob"), fromB);
    auto withHeld = fromC;
    withHeld.push_back("while you waited");
    std::sort(withHeld.begin(), withHeld.end());
    EXPECT_EQ(texts[session].from("carol"), withHeld);
  }

  concurrency::ManualClock clock;
  std::unique_ptr<testing::TestService> service;
  std::map<std::string, Ears> ears;
  std::map<std::string, GroupTexts> texts;
  std::map<std::string, std::shared_ptr<MemoryKeyStore>> stores;
  std::vector<std::shared_ptr<Client>> clients;
  std::shared_ptr<Client> alice, bob, carol;
  std::string group;
};

TEST_F(EncryptedGroupDevices, ALinkedDeviceOpensTheGroupsMessages) {
  groupOfThree();
  ASSERT_FALSE(HasFailure());
  auto alice2 = waitingDevice("tok-a2", "a2");
  ASSERT_FALSE(HasFailure());

  auto code = alice2->keys().E2EELinkCode();
  ASSERT_TRUE(code.ok()) << code.error().message();
  ASSERT_TRUE(ears["a1"].answers.waitFor([](const frame::KeysResponse& r) {
    return r.Op == "link" && r.Link.text.find("\"offer\"") != std::string::npos;
  }));
  Status linked = alice->keys().E2EEAcceptLink(*code);
  ASSERT_TRUE(linked.ok()) << linked.message();
  ASSERT_TRUE(ears["a2"].reached("ready"));
  ASSERT_NO_FATAL_FAILURE(opensTheGroup(*alice2, "a2"));

  // Once the account's record lists it, the second device writes to the
  // group too.
  ASSERT_TRUE(eventually([&] {
    auto rec = alice->keys().deviceKeys()->directory().ownRecord();
    return rec && rec->Devices.size() == 2;
  }));
  ASSERT_TRUE(alice2->groups().SendGroupMessage(group, "from the second device").ok());
  for (const char* s : {"b", "c"}) {
    SCOPED_TRACE(s);
    ASSERT_TRUE(texts[s].heardFrom("alice", 1));
    EXPECT_EQ(texts[s].from("alice"), std::vector<std::string>{"from the second device"});
  }
}

TEST_F(EncryptedGroupDevices, ADeviceRestoredFromTheBackupOpensTheGroupsMessages) {
  groupOfThree();
  ASSERT_FALSE(HasFailure());
  // The first backup is written with the codeword; the service holds it
  // sealed, the card key nowhere in it.
  ASSERT_TRUE(alice->keys().backup().E2EESetCodeword(kCodeword, "").ok());
  ASSERT_TRUE(ears["a1"].heardBackup("codeword_set"));
  const std::string stored = service->core().backups().stored("alice");
  ASSERT_FALSE(stored.empty());
  EXPECT_EQ(
      stored.find(
          alice->keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(group)->Card.String()),
      std::string::npos);

  auto alice3 = waitingDevice("tok-a3", "a3");
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(alice3->keys().backup().E2EERestoreBackup(kCodeword).ok());
  ASSERT_TRUE(ears["a3"].heardBackup("restored"));
  ASSERT_TRUE(ears["a3"].reached("ready"));
  ASSERT_NO_FATAL_FAILURE(opensTheGroup(*alice3, "a3"));
}

TEST_F(EncryptedGroupDevices, ALinkedDeviceIsHandedTheEpochsOfItsUsersWholeTime) {
  groupOfThree();
  ASSERT_FALSE(HasFailure());
  // A second epoch after carol left; bob's first epoch began before alice's
  // second device existed.
  ASSERT_TRUE(alice->groups().RemoveGroupMember(group, "carol").ok());
  ASSERT_TRUE(eventually([&] {
    return bob->keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(group)->Epochs.size() == 2;
  }));
  const auto epochs = bob->keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(group)->Epochs;
  auto alice2 = device("tok-a2", "alice", "a2");
  ASSERT_TRUE(ears["a2"].reached("needs_link"));
  auto code = alice2->keys().E2EELinkCode();
  ASSERT_TRUE(code.ok()) << code.error().message();
  ASSERT_TRUE(ears["a1"].answers.waitFor([](const frame::KeysResponse& r) {
    return r.Op == "link" && r.Link.text.find("\"offer\"") != std::string::npos;
  }));
  ASSERT_TRUE(alice->keys().E2EEAcceptLink(*code).ok());
  ASSERT_TRUE(ears["a2"].reached("ready"));
  ASSERT_TRUE(eventually([&] {
    auto rec = alice->keys().deviceKeys()->directory().ownRecord();
    return rec && rec->Devices.size() == 2;
  }));

  // bob comes to know the new device (a request for a key nobody holds
  // answers nothing, whatever the requester).
  const e2ee::EpochRequest probe{1,
                                 group,
                                 alice2->keys().deviceKeys()->directory().deviceId(),
                                 {e2ee::Bytes(std::vector<uint8_t>(8, 0xEE))}};
  bob->keys().deviceKeys()->callKeys().askAboutCaller("alice");
  ASSERT_TRUE(eventually([&] {
    return !bob->keys().deviceKeys()->groupEpochs().packets().epochAnswer("alice", probe).noDevice;
  }));
  EXPECT_FALSE(bob->keys().deviceKeys()->membership().entryKnown(group, "alice"));

  // The new device asks bob for both: bob, who never saw the group's
  // creation, reads the log back to where alice came in and answers both.
  auto answersFromBob = [&] {
    size_t n = 0;
    for (const auto& m : service->core().storedMessages("alice")) {
      n += m.find("\"why\":\"ask\"") != std::string::npos &&
           m.find("\"from\":\"bob\"") != std::string::npos;
    }
    return n;
  };
  for (const auto& e : epochs) {
    alice2->groups().sendEpochRequest(EpochWant{group, "bob", e.KeyID, {}, false});
  }
  ASSERT_TRUE(eventually([&] { return answersFromBob() == 2; }));
  EXPECT_TRUE(bob->keys().deviceKeys()->membership().entryKnown(group, "alice"));
  // What the read brought from before reached bob's app as replays: the
  // creation, heard there for the first time, counts as nothing new.
  std::vector<std::pair<std::string, bool>> created;
  for (const auto& e : texts["b"].events.all()) {
    if (e.first == "group_created") created.push_back(e);
  }
  EXPECT_EQ(created, (std::vector<std::pair<std::string, bool>>{{"group_created", true}}));
}

// alice resets her keys on a new device, which leaves her first device
// without them; the first device is linked again, and both take part in an
// encrypted group that bob, who knew only her old record, makes afterwards.
TEST_F(EncryptedGroupDevices, ADeviceLinkedAgainAfterAKeyResetUsesANewGroup) {
  ASSERT_TRUE(service->core().identity().addAccount("alice", "alice's password"));
  alice = device("tok-a1", "alice", "a1");
  bob = device("tok-b", "bob", "b");
  carol = device("tok-c", "carol", "c");
  for (const char* s : {"a1", "b", "c"}) ASSERT_TRUE(ears[s].reached("ready")) << s;
  // bob and carol know alice's first record.
  for (const auto& peer : {bob, carol}) {
    peer->keys().deviceKeys()->callKeys().askAboutCaller("alice");
    ASSERT_TRUE(
        eventually([&] { return peer->keys().deviceKeys()->directory().holdsRecordOf("alice"); }));
  }

  auto alice2 = device("tok-a2", "alice", "a2");
  ASSERT_TRUE(ears["a2"].reached("needs_link"));
  ASSERT_TRUE(alice2->keys().E2EEResetKeys("alice's password").ok());
  ASSERT_TRUE(ears["a2"].reached("ready"));
  ASSERT_TRUE(ears["a1"].reached("needs_link"));
  auto code = alice->keys().E2EELinkCode();
  ASSERT_TRUE(code.ok()) << code.error().message();
  ASSERT_TRUE(ears["a2"].answers.waitFor([](const frame::KeysResponse& r) {
    return r.Op == "link" && r.Link.text.find("\"offer\"") != std::string::npos;
  }));
  ASSERT_TRUE(alice2->keys().E2EEAcceptLink(*code).ok());
  ASSERT_TRUE(eventually([&] { return alice->keys().E2EEState() == "ready"; }));
  ASSERT_TRUE(eventually([&] {
    auto rec = alice2->keys().deviceKeys()->directory().ownRecord();
    return rec && rec->Devices.size() == 2;
  }));

  auto made = bob->groups().CreateEncryptedGroup("Hiking club", "Alps in June", {"alice", "carol"});
  ASSERT_TRUE(made.err.ok()) << made.err.message();
  group = made.value.RoomID;
  ASSERT_TRUE(eventually([&] {
    return alice->keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(group).has_value();
  })) << "the first device got no keys of the new group";

  const auto fromA = numbered("alice-", 5), fromB = numbered("bob-", 5);
  for (size_t i = 0; i < fromA.size(); ++i) {
    ASSERT_TRUE(alice->groups().SendGroupMessage(group, fromA[i]).ok());
    ASSERT_TRUE(bob->groups().SendGroupMessage(group, fromB[i]).ok());
  }
  ASSERT_TRUE(texts["a1"].heardFrom("bob", 5));
  EXPECT_EQ(texts["a1"].from("bob"), fromB);
  // bob sealed the group's first epoch to the record he knew, with the
  // first device alone: the second asks for it once a message needs it, and
  // the first device answers, a member by the events of the group's log it
  // caught up with.
  ASSERT_TRUE(eventually([&] {
    clock.advance(std::chrono::milliseconds(200));
    return alice2->keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(group).has_value();
  })) << "the second device got no keys of the new group";
  ASSERT_TRUE(texts["a2"].heardFrom("bob", 5));
  EXPECT_EQ(texts["a2"].from("bob"), fromB);
  for (const char* s : {"b", "c", "a2"}) {
    SCOPED_TRACE(s);
    ASSERT_TRUE(texts[s].heardFrom("alice", 5));
    EXPECT_EQ(texts[s].from("alice"), fromA);
  }
}

}  // namespace
}  // namespace kandro::client
