// Encrypted groups among real clients on the loopback service (TLS
// WebSockets, manual clock): alice creates the group, its first epoch reaches
// the members, every member opens the others' sealed messages (held first
// until the sender's record arrives), and the service only ever carries the
// sealed card and sealed bodies, never the group's name. A removal brings one
// new epoch; an add hands the keys only to the users it asked for, whatever
// else the service lists, with a new epoch from the add on; a member's forged
// removal changes nothing. A member who joins by link gets a new epoch at the
// join and asks the senders of the earlier messages it meets for theirs in
// vain, as does a removed member re-added for the epoch of her time out; a
// non-member asking gets nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <future>
#include <initializer_list>
#include <mutex>

#include <nlohmann/json.hpp>

#include "internal/json/base64.h"
#include "pkg/e2ee/bytes.h"
#include "pkg/e2ee/epoch_packet.h"
#include "pkg/e2ee/errors.h"
#include "pkg/e2ee/json_text.h"
#include "pkg/frame/frame_types.h"
#include "sdk/client/client.h"
#include "sdk/client/files/file_test_support.h"
#include "sdk/client/keys/keys_client_fixture_for_test.h"
#include "sdk/client/keys/keys_manager.h"
#include "testing/service/file_routes.h"
#include "testing/service/group_routes.h"
#include "testing/service/test_service.h"

namespace kandro::client {
namespace {

using std::chrono::seconds;

struct Inbox {
  std::mutex mu;
  std::condition_variable cv;
  std::vector<GroupMessage> messages;
  std::vector<frame::ReceivedFile> files;

  // Waits for `n` ordinary messages (membership events not counted).
  bool waitFor(size_t n, seconds limit = seconds(60)) {
    std::unique_lock lk(mu);
    return cv.wait_for(lk, limit, [&] {
      return static_cast<size_t>(std::count_if(messages.begin(), messages.end(), [](const auto& m) {
               return m.Header.Kind.empty();
             })) >= n;
    });
  }
  // The texts of `from`'s ordinary messages, sorted: messages held for the
  // sender's record are delivered behind those that opened at once.
  std::vector<std::string> textsFrom(const std::string& from) {
    std::lock_guard lk(mu);
    std::vector<std::string> out;
    for (const auto& m : messages) {
      if (m.Header.SenderID != from || !m.Header.Kind.empty()) continue;
      EXPECT_FALSE(m.Header.E2E.empty());
      out.emplace_back(m.Body.begin(), m.Body.end());
    }
    std::sort(out.begin(), out.end());
    return out;
  }
};

std::vector<std::string> numbered(const std::string& prefix, int n) {
  std::vector<std::string> out;
  for (int i = 0; i < n; ++i) out.push_back(prefix + std::to_string(i));
  return out;
}

std::vector<std::string> sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

bool eventually(const std::function<bool()>& done, seconds limit = seconds(30)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

class EncryptedGroups : public ::testing::Test {
 protected:
  EncryptedGroups() {
    testing::ServiceOptions o;
    o.tokens = {{"tok-a", "alice"},
                {"tok-b", "bob"},
                {"tok-c", "carol"},
                {"tok-d", "dave"},
                {"tok-e", "erin"}};
    o.features = {"e2ee", "groups", "e2ee_group"};
    service = std::make_unique<testing::TestService>(o);
  }
  ~EncryptedGroups() override {
    for (auto& c : clients) (void)c->Close();
  }

  std::shared_ptr<Client> member(const std::string& token, const std::string& user, Inbox& inbox) {
    stores[user] = std::make_shared<MemoryKeyStore>();
    const std::string downloadDir = downloads[user].path;
    auto c = keystest::connectKeysClient(
        *service, clock, token, user, "session-" + user, stores[user],
        [&inbox](Client& c) {
          // Direct messages (epoch packets among
          // them) are read once a listener exists.
          c.dispatch().AddOnMessage([](const ParsedMessage&) {});
          c.files().OnFileReceived([&inbox](const frame::ReceivedFile& f) {
            std::lock_guard lk(inbox.mu);
            inbox.files.push_back(f);
            inbox.cv.notify_all();
          });
          c.groups().OnGroupMessage([&inbox](const GroupMessage& m) {
            std::lock_guard lk(inbox.mu);
            inbox.messages.push_back(m);
            inbox.cv.notify_all();
          });
        },
        false, {WithGroups(), WithDownloadDir(downloadDir)});
    clients.push_back(c);
    EXPECT_TRUE(
        eventually([&] { return c->keys().deviceKeys()->directory().state() == kStateReady; }));
    return c;
  }

  // alice creates an encrypted group with bob and carol; the group id once
  // the first epoch reached both.
  std::string createShared(Client& a, Client& b, Client& c) {
    auto made = a.groups().CreateEncryptedGroup("Hiking club", "Alps in June", {"bob", "carol"});
    EXPECT_TRUE(made.err.ok()) << made.err.message();
    EXPECT_EQ(sorted(made.value.Members), (std::vector<std::string>{"bob", "carol"}));
    const std::string group = made.value.RoomID;
    EXPECT_TRUE(eventually([&] {
      return b.keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(group) &&
             c.keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(group);
    }));
    return group;
  }
  // Whether `m` answers `user`'s epoch requests from what it holds: the
  // user's record, and the event where the user last came in. An answer
  // asked before either arrived is empty (the request path fetches them
  // first).
  static bool readyToAnswer(Client& m, const std::string& group, const std::string& user) {
    auto keys = m.keys().deviceKeys();
    return keys->directory().holdsRecordOf(user) && keys->membership().entryKnown(group, user);
  }
  // The epoch packets the service stored for `user` with the reason `why`.
  size_t epochPacketsTo(const std::string& user, const std::string& why) {
    size_t n = 0;
    for (const auto& m : service->core().storedMessages(user)) {
      n += m.find("\"kind\":\"e2e_epoch\"") != std::string::npos &&
           m.find("\"why\":\"" + why + "\"") != std::string::npos;
    }
    return n;
  }
  // Lets the manual clock run `total`, a second at a time.
  void runClock(seconds total) {
    for (seconds s{0}; s < total; s += seconds(1)) {
      clock.advance(seconds(1));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  std::unique_ptr<testing::TestService> service;
  concurrency::ManualClock clock;
  std::map<std::string, std::shared_ptr<MemoryKeyStore>> stores;
  std::map<std::string, filetest::TempDir> downloads;
  // Kept until the clients are closed: a message may still be delivered
  // after a test's last check.
  std::map<std::string, Inbox> inboxes;
  std::vector<std::shared_ptr<Client>> clients;
};

TEST_F(EncryptedGroups, CreatedThroughTheServiceAndReadOnlyByItsMembers) {
  Inbox &ia = inboxes["alice"], &ib = inboxes["bob"], &ic = inboxes["carol"];
  auto a = member("tok-a", "alice", ia);
  auto b = member("tok-b", "bob", ib);
  auto c = member("tok-c", "carol", ic);
  ASSERT_TRUE(a->groups().EncryptedGroupsSupported());
  std::mutex noticeMu;
  std::vector<std::string> bobNotices;  // guarded by noticeMu
  b->groups().OnGroupKeys([&](const std::string& g) {
    std::lock_guard lk(noticeMu);
    bobNotices.push_back(g);
  });

  const std::string group = createShared(*a, *b, *c);
  ASSERT_FALSE(HasFailure());
  // The first epoch told bob's app that the group's keys came.
  EXPECT_TRUE(eventually([&] {
    std::lock_guard lk(noticeMu);
    return std::find(bobNotices.begin(), bobNotices.end(), group) != bobNotices.end();
  }));
  for (const auto& m : {a, b, c}) {
    EXPECT_TRUE(m->groups().IsEncryptedGroup(group));
    EXPECT_FALSE(m->groups().IsEncryptedGroup("g-none"));
  }
  const auto keys = *a->keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(group);
  for (const auto& m : {b, c}) {
    auto held = m->keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(group);
    EXPECT_EQ(held->Card, keys.Card);
    EXPECT_EQ(held->current()->KeyID, keys.current()->KeyID);
  }

  const auto fromA = numbered("secret-a", 100);
  const auto fromB = numbered("secret-b", 100);
  for (size_t i = 0; i < fromA.size(); ++i) {
    ASSERT_TRUE(a->groups().SendGroupMessage(group, fromA[i]).ok());
    ASSERT_TRUE(b->groups().SendGroupMessage(group, fromB[i]).ok());
  }
  // Every message once (the first ones held until the sender's record came).
  ASSERT_TRUE(ia.waitFor(100));
  ASSERT_TRUE(ib.waitFor(100));
  ASSERT_TRUE(ic.waitFor(200));
  EXPECT_EQ(ib.textsFrom("alice"), sorted(fromA));
  EXPECT_EQ(ic.textsFrom("alice"), sorted(fromA));
  EXPECT_EQ(ia.textsFrom("bob"), sorted(fromB));
  EXPECT_EQ(ic.textsFrom("bob"), sorted(fromB));
  EXPECT_EQ(b->groups().heldGroupMessages() + c->groups().heldGroupMessages(), 0u);

  // The service hands out only the sealed card; a member opens it.
  auto info = b->groups().GroupInfo({group});
  ASSERT_TRUE(info.err.ok()) << info.err.message();
  ASSERT_EQ(info.value.size(), 1u);
  EXPECT_TRUE(info.value[0].E2E);
  EXPECT_TRUE(info.value[0].Name.empty());
  auto card = b->groups().OpenGroupCard(group, info.value[0].Card);
  ASSERT_TRUE(card.second);
  EXPECT_EQ(card.first.Name, "Hiking club");
  EXPECT_EQ(card.first.Desc, "Alps in June");

  // alice renames it; carol reads the new card.
  ASSERT_TRUE(a->groups().RenameGroup(group, "Hiking", "").ok());
  auto renamed = c->groups().currentCard(group);
  ASSERT_TRUE(renamed.ok()) << renamed.error().message();
  EXPECT_EQ(renamed->Name, "Hiking");
  EXPECT_TRUE(renamed->Desc.empty());

  // What the service got: the create without a name, sealed bodies only,
  // and neither the name nor a message text anywhere. Each text looked for
  // is too long, or holds a space, to turn up by chance in the base64 of a
  // sealed body ("Alps" alone did, by chance).
  size_t sealed = 0, creates = 0;
  for (const auto& r : service->core().snapshot()) {
    for (const auto& f : r.frames) {
      for (const char* secret : {"secret-", "Hiking", "Alps in June"}) {
        EXPECT_EQ(f.payload.find(secret), std::string::npos) << f.payload;
      }
      if (f.type == frame::FrameGroupMessage)
        sealed += f.payload.find("\"e2e\"") != std::string::npos;
      if (f.type != frame::FrameGroupOp) continue;
      auto op = nlohmann::json::parse(f.payload, nullptr, false);
      if (!op.is_object() || op.value("op", "") != "create") continue;
      ++creates;
      EXPECT_TRUE(op.value("e2e", false));
      EXPECT_FALSE(op.value("card", "").empty());
      EXPECT_FALSE(op.contains("name"));
      EXPECT_FALSE(op.contains("desc"));
    }
  }
  EXPECT_EQ(sealed, 200u);
  EXPECT_EQ(creates, 1u);

  // A reply naming the group plain does not make bob send in the clear; a
  // plain group stays plain.
  frame::GroupOpPayload downgrade;
  downgrade.Op = "info";
  downgrade.Groups.push_back(frame::GroupInfo{});
  downgrade.Groups[0].RoomID = group;
  b->groups().noteEncryptedGroups(downgrade);
  EXPECT_EQ(b->keys().deviceKeys()->groupEpochs().keyring().encryptedGroup(group), true);
  auto plain = a->groups().CreateGroup("group", "open", "", {"bob"});
  ASSERT_TRUE(plain.err.ok());
  auto plainInfo = b->groups().GroupInfo({plain.value});
  ASSERT_TRUE(plainInfo.err.ok()) << plainInfo.err.message();
  EXPECT_EQ(b->keys().deviceKeys()->groupEpochs().keyring().encryptedGroup(plain.value), false);
}

TEST_F(EncryptedGroups, ARemovalMakesOneNewEpochThatTheRemovedMemberNeverGets) {
  Inbox &ia = inboxes["alice"], &ib = inboxes["bob"], &ic = inboxes["carol"];
  auto a = member("tok-a", "alice", ia);
  auto b = member("tok-b", "bob", ib);
  auto c = member("tok-c", "carol", ic);
  const std::string group = createShared(*a, *b, *c);
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(a->groups().SetGroupRole(group, "bob", "admin").ok());
  const auto first =
      a->keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(group)->current()->KeyID;

  // alice removes carol: her own reply makes the epoch at once.
  ASSERT_TRUE(a->groups().RemoveGroupMember(group, "carol").ok());
  ASSERT_TRUE(eventually([&] {
    return a->keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(group)->Epochs.size() == 2;
  }));
  const auto leave = a->keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(group)->current();
  EXPECT_NE(leave->KeyID, first);
  ASSERT_TRUE(eventually([&] {
    return b->keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(group)->Epochs.size() == 2;
  }));
  EXPECT_EQ(b->keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(group)->current()->KeyID,
            leave->KeyID);

  // The maker turns (alice 5 s, bob 8 s) find the epoch there and make none.
  runClock(seconds(12));
  ASSERT_TRUE(a->groups().SendGroupMessage(group, "after the turns").ok());
  ASSERT_TRUE(ib.waitFor(1));
  EXPECT_EQ(ib.textsFrom("alice"), std::vector<std::string>{"after the turns"});
  EXPECT_EQ(a->keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(group)->Epochs.size(), 2u);
  EXPECT_EQ(b->keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(group)->Epochs.size(), 2u);
  EXPECT_FALSE(a->keys().deviceKeys()->groupEpochs().rotation().needsEpoch(group));
  EXPECT_FALSE(b->keys().deviceKeys()->groupEpochs().rotation().needsEpoch(group));

  // carol holds only the first epoch and got none of the later messages.
  EXPECT_EQ(c->keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(group)->Epochs.size(), 1u);
  EXPECT_EQ(ic.textsFrom("alice"), std::vector<std::string>{});
  size_t leaveEpochs = 0;
  for (const auto& r : service->core().snapshot()) {
    for (const auto& f : r.frames) {
      leaveEpochs += f.payload.find("\"why\":\"leave\"") != std::string::npos;
      EXPECT_EQ(f.payload.find("after the turns"), std::string::npos);
    }
  }
  EXPECT_EQ(leaveEpochs, 1u);  // alice to bob, at once; none from the turns
}

TEST_F(EncryptedGroups, AnAddHandsTheKeysOnlyToTheUsersItAskedFor) {
  Inbox &ia = inboxes["alice"], &ib = inboxes["bob"], &ic = inboxes["carol"];
  Inbox &id = inboxes["dave"], &ie = inboxes["erin"];
  auto a = member("tok-a", "alice", ia);
  auto b = member("tok-b", "bob", ib);
  auto c = member("tok-c", "carol", ic);
  auto d = member("tok-d", "dave", id);
  auto e = member("tok-e", "erin", ie);
  const std::string group = createShared(*a, *b, *c);
  ASSERT_FALSE(HasFailure());
  // alice holds both records already: keys for either would go out at once.
  for (const char* user : {"dave", "erin"}) {
    a->keys().deviceKeys()->callKeys().askAboutCaller(user);
    ASSERT_TRUE(eventually([&] { return a->keys().deviceKeys()->directory().holdsRecordOf(user); }))
        << user;
  }

  // alice asks for dave; the service takes erin in as well and says so.
  service->core().groups().addUnaskedToNextAdd("erin");
  auto added = a->groups().AddGroupMembers(group, {"dave"});
  ASSERT_TRUE(added.err.ok()) << added.err.message();
  EXPECT_EQ(sorted(added.value), (std::vector<std::string>{"dave", "erin"}));
  ASSERT_TRUE(eventually([&] {
    return d->keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(group).has_value();
  }));
  const auto keys = *a->keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(group);
  ASSERT_EQ(keys.Epochs.size(), 2u);  // the first and the add's
  EXPECT_EQ(d->keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(group)->Card, keys.Card);
  EXPECT_EQ(d->keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(group)->current()->KeyID,
            keys.current()->KeyID);
  EXPECT_EQ(d->keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(group)->Epochs.size(), 1u);
  EXPECT_EQ(a->groups().pendingAdds(), 0u);

  // The service sends erin the group's messages: dave opens them with the
  // members, erin holds them without the keys.
  ASSERT_TRUE(a->groups().SendGroupMessage(group, "welcome dave").ok());
  for (auto* inbox : {&ib, &ic, &id}) {
    ASSERT_TRUE(inbox->waitFor(1));
    EXPECT_EQ(inbox->textsFrom("alice"), std::vector<std::string>{"welcome dave"});
  }
  ASSERT_TRUE(eventually([&] { return e->groups().heldGroupMessages() == 1; }));
  EXPECT_FALSE(e->keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(group));
  EXPECT_EQ(ie.textsFrom("alice"), std::vector<std::string>{});

  // The add's new epoch went to dave and the members, none to erin.
  for (const char* user : {"dave", "bob", "carol"}) {
    EXPECT_GE(epochPacketsTo(user, "join"), 1u) << user;
  }
  EXPECT_EQ(epochPacketsTo("erin", "join"), 0u);
  EXPECT_EQ(epochPacketsTo("erin", "create"), 0u);
}

TEST_F(EncryptedGroups, AForgedRemovalFromAMemberChangesNoMemberList) {
  Inbox &ia = inboxes["alice"], &ib = inboxes["bob"], &ic = inboxes["carol"];
  auto a = member("tok-a", "alice", ia);
  auto b = member("tok-b", "bob", ib);
  auto c = member("tok-c", "carol", ic);
  const std::string group = createShared(*a, *b, *c);
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(
      eventually([&] { return b->keys().deviceKeys()->membership().memberList(group).second; }));
  const std::vector<std::string> all{"alice", "bob", "carol"};
  for (const auto& m : {a, b}) {
    EXPECT_EQ(sorted(m->keys().deviceKeys()->membership().memberList(group).first), all);
  }

  // carol's "member_removed" of bob, without the service's stamp, reaches
  // alice and bob as the newest event of the group.
  const nlohmann::json header = {{"message_id", "forged-removal"},
                                 {"sequence", 1'000'000},
                                 {"ts", 1},
                                 {"from", "carol"},
                                 {"to", group},
                                 {"kind", "member_removed"}};
  const std::string forged = header.dump() + '\x1e' + R"({"members":["bob"]})";
  for (const char* user : {"alice", "bob"}) {
    ASSERT_EQ(service->core().sendRaw(user, frame::FrameGroupMessage, forged), 1u) << user;
  }
  // It arrives as carol's plain message, never as an event.
  for (auto* inbox : {&ia, &ib}) {
    ASSERT_TRUE(inbox->waitFor(1));
    std::lock_guard lk(inbox->mu);
    for (const auto& m : inbox->messages) {
      if (m.Header.MessageID == "forged-removal") {
        EXPECT_TRUE(m.Header.Kind.empty());
      }
    }
  }

  // Nobody left: the lists stand, and no maker turn makes an epoch.
  for (const auto& m : {a, b}) {
    EXPECT_EQ(sorted(m->keys().deviceKeys()->membership().memberList(group).first), all);
    EXPECT_TRUE(m->keys().deviceKeys()->membership().memberList(group).second);
    EXPECT_EQ(m->keys().deviceKeys()->membership().leftAt(group).Seq, 0u);
  }
  runClock(seconds(12));
  for (const auto& m : {a, b}) {
    EXPECT_FALSE(m->keys().deviceKeys()->groupEpochs().rotation().needsEpoch(group));
    EXPECT_EQ(m->keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(group)->Epochs.size(),
              1u);
  }
  EXPECT_EQ(sorted(a->keys().deviceKeys()->membership().memberList(group).first), all);
  EXPECT_EQ(epochPacketsTo("bob", "leave") + epochPacketsTo("carol", "leave"), 0u);
}

TEST_F(EncryptedGroups, ALinkOpensTheCardAndJoinsUntilItIsRevoked) {
  Inbox &ia = inboxes["alice"], &ib = inboxes["bob"], &ic = inboxes["carol"], &id = inboxes["dave"];
  auto a = member("tok-a", "alice", ia);
  auto b = member("tok-b", "bob", ib);
  auto c = member("tok-c", "carol", ic);
  auto d = member("tok-d", "dave", id);
  const std::string group = createShared(*a, *b, *c);
  ASSERT_FALSE(HasFailure());

  auto linkKey = a->groups().GroupLinkKey(group);
  ASSERT_TRUE(linkKey.ok()) << linkKey.error().message();
  EXPECT_EQ(linkKey->size(), 43u);
  EXPECT_EQ(linkKey->find_first_not_of(
                "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
            std::string::npos);
  EXPECT_EQ(*e2ee::base64UrlDecode(*linkKey),
            a->keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(group)->Card);
  EXPECT_TRUE(errors::is(d->groups().GroupLinkKey(group).error(), ErrNoGroupEpoch));
  auto invite = a->groups().GroupInvite(group, false);
  ASSERT_TRUE(invite.err.ok()) << invite.err.message();

  // Before joining, dave opens the card of the peek with the link alone.
  auto peek = d->groups().PeekGroup(group, invite.value);
  ASSERT_TRUE(peek.err.ok()) << peek.err.message();
  auto card = d->groups().OpenGroupCardWithLink(group, peek.value.Card, *linkKey);
  ASSERT_TRUE(card.second);
  EXPECT_EQ(card.first.Name, "Hiking club");
  const std::string otherKey = e2ee::base64UrlEncode(std::vector<uint8_t>(32, 7));
  EXPECT_FALSE(d->groups().OpenGroupCardWithLink(group, peek.value.Card, otherKey).second);

  // Keys that are not a group key fail before anything is sent.
  const std::string shortKey = e2ee::base64UrlEncode(std::vector<uint8_t>(31, 7));
  for (const std::string& bad : {*linkKey + "=", shortKey, std::string("not base64!")}) {
    auto refused = d->groups().JoinEncryptedGroup(group, invite.value, bad);
    EXPECT_TRUE(errors::is(refused.err, ErrLinkWithoutKey)) << bad;
  }
  for (const auto& r : service->core().snapshot()) {
    if (r.user != "dave") continue;
    for (const auto& f : r.frames) {
      if (f.type != frame::FrameGroupOp) continue;
      EXPECT_EQ(nlohmann::json::parse(f.payload).value("op", ""), "peek");
    }
  }

  const auto first =
      a->keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(group)->current()->KeyID;
  auto joined = d->groups().JoinEncryptedGroup(group, invite.value, *linkKey);
  ASSERT_TRUE(joined.err.ok()) << joined.err.message();
  EXPECT_TRUE(d->groups().IsEncryptedGroup(group));
  EXPECT_EQ(*d->groups().GroupLinkKey(group), *linkKey);
  // The owner's turn comes at once after a join by link: a new epoch for
  // everyone, the only one dave holds.
  ASSERT_TRUE(eventually([&] {
    return !d->keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(group)->Epochs.empty();
  }));
  EXPECT_EQ(d->keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(group)->Epochs.size(), 1u);
  EXPECT_NE(d->keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(group)->current()->KeyID,
            first);
  ASSERT_TRUE(eventually([&] {
    return b->keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(group)->Epochs.size() == 2;
  }));

  // A member cannot revoke: nothing changes for anybody.
  auto byMember = c->groups().RevokeEncryptedGroupLink(group);
  EXPECT_FALSE(byMember.err.ok());
  EXPECT_EQ(*c->groups().GroupLinkKey(group), *linkKey);

  auto revoked = a->groups().RevokeEncryptedGroupLink(group);
  ASSERT_TRUE(revoked.err.ok()) << revoked.err.message();
  EXPECT_FALSE(revoked.value.empty());
  EXPECT_NE(revoked.value, invite.value);
  const std::string newKey = *a->groups().GroupLinkKey(group);
  EXPECT_NE(newKey, *linkKey);
  EXPECT_EQ(a->keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(group)->Epochs.size(), 2u)
      << "no new epoch";
  // The members take the new card key from the owner's "card" packets.
  EXPECT_TRUE(eventually([&] { return *b->groups().GroupLinkKey(group) == newKey; }));
  EXPECT_TRUE(eventually([&] { return *c->groups().GroupLinkKey(group) == newKey; }));
  EXPECT_EQ(epochPacketsTo("bob", "card"), 1u);

  // The stored card opens with the new link key only.
  auto info = b->groups().GroupInfo({group});
  ASSERT_TRUE(info.err.ok()) << info.err.message();
  ASSERT_EQ(info.value.size(), 1u);
  EXPECT_FALSE(b->groups().OpenGroupCardWithLink(group, info.value[0].Card, *linkKey).second);
  auto reopened = b->groups().OpenGroupCardWithLink(group, info.value[0].Card, newKey);
  ASSERT_TRUE(reopened.second);
  EXPECT_EQ(reopened.first.Name, "Hiking club");
  EXPECT_EQ(reopened.first.Desc, "Alps in June");
}

TEST_F(EncryptedGroups, AJoinerByLinkGetsNoEpochFromBeforeItsJoin) {
  Inbox &ia = inboxes["alice"], &ib = inboxes["bob"], &ic = inboxes["carol"];
  Inbox &id = inboxes["dave"], &ie = inboxes["erin"];
  auto a = member("tok-a", "alice", ia);
  auto b = member("tok-b", "bob", ib);
  auto c = member("tok-c", "carol", ic);
  auto d = member("tok-d", "dave", id);
  auto e = member("tok-e", "erin", ie);
  const std::string group = createShared(*a, *b, *c);
  ASSERT_FALSE(HasFailure());
  // bob writes under the first epoch; alice removes carol and writes under
  // the second.
  ASSERT_TRUE(b->groups().SendGroupMessage(group, "before").ok());
  ASSERT_TRUE(ia.waitFor(1));
  ASSERT_TRUE(a->groups().RemoveGroupMember(group, "carol").ok());
  ASSERT_TRUE(eventually([&] {
    return b->keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(group)->Epochs.size() == 2;
  }));
  ASSERT_TRUE(a->groups().SendGroupMessage(group, "after").ok());
  ASSERT_TRUE(ib.waitFor(1));
  const GroupKeys keys = *a->keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(group);
  ASSERT_EQ(keys.Epochs.size(), 2u);

  // The requests that `from` sent to `to`, as the service carried them.
  auto requests = [&](const std::string& from, const std::string& to) {
    size_t n = 0;
    for (const auto& m : service->core().storedMessages(to)) {
      n += m.find("\"kind\":\"e2e_epochreq\"") != std::string::npos &&
           m.find("\"from\":\"" + from + "\"") != std::string::npos;
    }
    return n;
  };
  // erin, who is no member, asks alice for the first epoch.
  e->groups().sendEpochRequest(EpochWant{group, "alice", keys.Epochs[0].KeyID, {}, false});
  ASSERT_TRUE(eventually([&] { return requests("erin", "alice") == 1; }));

  auto linkKey = a->groups().GroupLinkKey(group);
  ASSERT_TRUE(linkKey.ok());
  auto invite = a->groups().GroupInvite(group, false);
  ASSERT_TRUE(invite.err.ok()) << invite.err.message();
  auto joined = d->groups().JoinEncryptedGroup(group, invite.value, *linkKey);
  ASSERT_TRUE(joined.err.ok()) << joined.err.message();
  // The owner makes a new epoch at the join at once; it reaches dave and bob.
  ASSERT_TRUE(eventually([&] {
    auto k = d->keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(group);
    return k && !k->Epochs.empty();
  }));
  const e2ee::EpochKey joinEpoch =
      *d->keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(group)->current();
  for (const auto& old : keys.Epochs) EXPECT_NE(joinEpoch.KeyID, old.KeyID);
  ASSERT_TRUE(eventually([&] {
    return b->keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(group)->Epochs.size() == 3;
  }));

  // The catch-up a second after the join brings both earlier messages; dave
  // holds them and asks their senders for their epochs after 10 s.
  ASSERT_TRUE(eventually([&] {
    clock.advance(std::chrono::milliseconds(100));
    return d->groups().heldGroupMessages() == 2;
  }));
  ASSERT_TRUE(eventually([&] {
    return d->keys().deviceKeys()->groupEpochs().wants().wantedEpochs(group).size() == 2;
  }));
  runClock(seconds(11));
  ASSERT_TRUE(eventually([&] { return requests("dave", "alice") == 1; }));
  ASSERT_TRUE(eventually([&] { return requests("dave", "bob") == 1; }));

  // Neither sender hands dave an epoch from before he came in; the join's
  // epoch they do, once they have seen his join and hold his record.
  for (const auto& m : {a, b}) {
    ASSERT_TRUE(eventually([&] { return readyToAnswer(*m, group, "dave"); }));
    for (const auto& old : keys.Epochs) {
      auto answer = m->keys().deviceKeys()->groupEpochs().packets().epochAnswer(
          "dave", e2ee::EpochRequest{
                      1, group, d->keys().deviceKeys()->directory().deviceId(), {old.KeyID}});
      EXPECT_TRUE(answer.packets.empty());
    }
    auto answer = m->keys().deviceKeys()->groupEpochs().packets().epochAnswer(
        "dave", e2ee::EpochRequest{
                    1, group, d->keys().deviceKeys()->directory().deviceId(), {joinEpoch.KeyID}});
    EXPECT_EQ(answer.packets.size(), 1u);
  }

  // dave writes under the join's epoch and bob reads it; dave still holds
  // the two earlier messages unopened.
  ASSERT_TRUE(d->groups().SendGroupMessage(group, "hello from dave").ok());
  ASSERT_TRUE(ib.waitFor(2));
  EXPECT_EQ(ib.textsFrom("dave"), std::vector<std::string>{"hello from dave"});
  ASSERT_TRUE(b->groups().SendGroupMessage(group, "hi dave").ok());
  ASSERT_TRUE(id.waitFor(1));
  EXPECT_EQ(id.textsFrom("bob"), std::vector<std::string>{"hi dave"});
  EXPECT_EQ(id.textsFrom("alice"), std::vector<std::string>{});
  EXPECT_EQ(d->groups().heldGroupMessages(), 2u);
  EXPECT_EQ(d->keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(group)->Epochs.size(), 1u);
  EXPECT_EQ(epochPacketsTo("dave", "ask"), 0u);
  EXPECT_EQ(epochPacketsTo("erin", "ask"), 0u);

  // Added by alice, erin gets the card key and a new epoch of the add alone.
  auto added = a->groups().AddGroupMembers(group, {"erin"});
  ASSERT_TRUE(added.err.ok()) << added.err.message();
  ASSERT_TRUE(eventually([&] {
    auto k = e->keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(group);
    return k && !k->Epochs.empty();
  }));
  EXPECT_EQ(e->keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(group)->Epochs.size(), 1u);
  EXPECT_EQ(e->keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(group)->Card, keys.Card);
  EXPECT_GE(epochPacketsTo("erin", "join"), 1u);

  // The service carried requests and sealed answers, never a key.
  std::vector<std::string> secrets{keys.Card.String(), joinEpoch.Key.String()};
  for (const auto& epoch : keys.Epochs) secrets.push_back(epoch.Key.String());
  for (const auto& r : service->core().snapshot()) {
    for (const auto& f : r.frames) {
      for (const auto& secret : secrets) EXPECT_EQ(f.payload.find(secret), std::string::npos);
    }
  }
}

TEST_F(EncryptedGroups, AReaddedMemberCannotOpenWhatWasSaidWhileSheWasOut) {
  Inbox &ia = inboxes["alice"], &ib = inboxes["bob"], &ic = inboxes["carol"];
  auto a = member("tok-a", "alice", ia);
  auto b = member("tok-b", "bob", ib);
  auto c = member("tok-c", "carol", ic);
  const std::string group = createShared(*a, *b, *c);
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(b->groups().SendGroupMessage(group, "before").ok());
  ASSERT_TRUE(ic.waitFor(1));

  // carol is out while bob and alice write under the removal's epoch. The
  // epoch may reach bob before the removal does.
  ASSERT_TRUE(a->groups().RemoveGroupMember(group, "carol").ok());
  ASSERT_TRUE(eventually([&] {
    return b->keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(group)->Epochs.size() == 2;
  }));
  for (const auto& m : {a, b}) {
    ASSERT_TRUE(eventually(
        [&] { return !m->keys().deviceKeys()->membership().entryKnown(group, "carol"); }));
  }
  const e2ee::EpochKey gap =
      *a->keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(group)->current();
  ASSERT_TRUE(b->groups().SendGroupMessage(group, "while out 1").ok());
  ASSERT_TRUE(a->groups().SendGroupMessage(group, "while out 2").ok());
  ASSERT_TRUE(ia.waitFor(2));

  // Re-added, she gets a new epoch and the gap's messages from the
  // catch-up, which she holds and asks their senders about.
  auto added = a->groups().AddGroupMembers(group, {"carol"});
  ASSERT_TRUE(added.err.ok()) << added.err.message();
  ASSERT_TRUE(eventually([&] {
    return c->keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(group)->Epochs.size() == 2;
  }));
  const e2ee::EpochKey back =
      *c->keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(group)->current();
  EXPECT_NE(back.KeyID, gap.KeyID);
  EXPECT_FALSE(
      c->keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(group)->epoch(gap.KeyID));
  ASSERT_TRUE(eventually([&] {
    return b->keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(group)->Epochs.size() == 3;
  }));
  ASSERT_TRUE(eventually([&] {
    clock.advance(std::chrono::milliseconds(100));
    return c->groups().heldGroupMessages() == 2;
  }));
  runClock(seconds(11));
  auto requests = [&](const std::string& to) {
    size_t n = 0;
    for (const auto& m : service->core().storedMessages(to)) {
      n += m.find("\"kind\":\"e2e_epochreq\"") != std::string::npos &&
           m.find("\"from\":\"carol\"") != std::string::npos;
    }
    return n;
  };
  // One want for the gap's epoch, asked of the first message's sender.
  ASSERT_TRUE(eventually([&] { return requests("alice") + requests("bob") == 1; }));

  // Neither the gap's epoch nor the one before her removal is handed to
  // her now; the re-add's is, once the member has seen the re-add and holds
  // her record. Only the one she asked fetched her record for the request;
  // the other fetches it here, as a request to it would.
  const auto cDevice = c->keys().deviceKeys()->directory().deviceId();
  const auto first =
      a->keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(group)->Epochs.front();
  for (const auto& m : {a, b}) {
    m->keys().deviceKeys()->callKeys().askAboutCaller("carol");
    ASSERT_TRUE(eventually([&] { return readyToAnswer(*m, group, "carol"); }));
    for (const auto& id : {gap.KeyID, first.KeyID}) {
      EXPECT_TRUE(m->keys()
                      .deviceKeys()
                      ->groupEpochs()
                      .packets()
                      .epochAnswer("carol", e2ee::EpochRequest{1, group, cDevice, {id}})
                      .packets.empty());
    }
    EXPECT_EQ(m->keys()
                  .deviceKeys()
                  ->groupEpochs()
                  .packets()
                  .epochAnswer("carol", e2ee::EpochRequest{1, group, cDevice, {back.KeyID}})
                  .packets.size(),
              1u);
  }

  ASSERT_TRUE(a->groups().SendGroupMessage(group, "welcome back").ok());
  ASSERT_TRUE(ic.waitFor(2));
  EXPECT_EQ(ic.textsFrom("alice"), std::vector<std::string>{"welcome back"});
  EXPECT_EQ(ic.textsFrom("bob"), std::vector<std::string>{"before"});
  EXPECT_EQ(c->groups().heldGroupMessages(), 2u);
  EXPECT_EQ(epochPacketsTo("carol", "ask"), 0u);
  EXPECT_FALSE(
      c->keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(group)->epoch(gap.KeyID));
}

TEST_F(EncryptedGroups, APictureOpensOnlyWithItsCardAndForItsGroup) {
  Inbox &ia = inboxes["alice"], &ib = inboxes["bob"], &ic = inboxes["carol"];
  auto a = member("tok-a", "alice", ia);
  auto b = member("tok-b", "bob", ib);
  auto c = member("tok-c", "carol", ic);
  const std::string group = createShared(*a, *b, *c);
  ASSERT_FALSE(HasFailure());
  auto avatarRequests = [&] {
    size_t n = 0;
    for (const auto& r : service->core().snapshot()) {
      if (r.user != "alice") continue;
      for (const auto& f : r.frames) {
        n += f.type == frame::FrameGroupOp &&
             nlohmann::json::parse(f.payload).value("op", "") == "avatar";
      }
    }
    return n;
  };
  auto storedPicture = [&] {
    return *kandro::json::base64Decode(service->core().groups().avatarOf(group));
  };
  auto sealedCard = [&](const std::string& g) {
    auto info = b->groups().GroupInfo({g});
    EXPECT_TRUE(info.err.ok()) << info.err.message();
    return info.value.empty() ? std::string() : info.value[0].Card;
  };

  const std::vector<uint8_t> picture{0x89, 'P', 'N', 'G', 1, 2, 3, 4, 5};
  ASSERT_TRUE(a->groups().SetGroupPicture(group, picture).ok());
  auto card = b->groups().currentCard(group);
  ASSERT_TRUE(card.ok()) << card.error().message();
  ASSERT_TRUE(card->Avatar);
  EXPECT_EQ(card->Avatar->Rev, 1);
  EXPECT_EQ(card->Avatar->Key.size(), 32u);
  EXPECT_EQ(card->Name, "Hiking club") << "the rest of the card stays";
  const auto sealed = storedPicture();
  EXPECT_EQ(std::search(sealed.begin(), sealed.end(), picture.begin() + 1, picture.end()),
            sealed.end())
      << "the service holds the picture only sealed";
  auto opened = c->groups().OpenGroupPicture(group, sealedCard(group), sealed);
  ASSERT_TRUE(opened.ok()) << opened.error().message();
  EXPECT_EQ(*opened, picture);

  // Each picture has its own key.
  ASSERT_TRUE(a->groups().SetGroupPicture(group, std::vector<uint8_t>{9, 9, 9}).ok());
  auto second = b->groups().currentCard(group);
  ASSERT_TRUE(second.ok() && second->Avatar);
  EXPECT_EQ(second->Avatar->Rev, 2);
  EXPECT_NE(second->Avatar->Key, card->Avatar->Key);

  // The picture of one group does not open as another's, even with the key.
  auto other = a->groups().CreateEncryptedGroup("Other", "", {"bob"});
  ASSERT_TRUE(other.err.ok()) << other.err.message();
  const std::string otherGroup = other.value.RoomID;
  ASSERT_TRUE(eventually([&] {
    return b->keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(otherGroup).has_value();
  }));
  GroupCard borrowed;
  borrowed.Name = "Other";
  borrowed.Avatar = second->Avatar;
  ASSERT_TRUE(a->groups().SetGroupCard(otherGroup, borrowed).ok());
  auto crossed = b->groups().OpenGroupPicture(otherGroup, sealedCard(otherGroup), storedPicture());
  EXPECT_TRUE(errors::is(crossed.error(), e2ee::ErrFileDoesNotOpen)) << crossed.error().message();

  // A colour and an emoji instead: the stored picture goes, the card holds
  // the style; a second switch sends no removal.
  const size_t before = avatarRequests();
  ASSERT_TRUE(a->groups().SetGroupPictureStyle(group, "#3366ff", "\xF0\x9F\x8C\xB2").ok());
  EXPECT_EQ(avatarRequests(), before + 1);
  EXPECT_TRUE(service->core().groups().avatarOf(group).empty());
  auto styled = b->groups().currentCard(group);
  ASSERT_TRUE(styled.ok());
  EXPECT_FALSE(styled->Avatar);
  EXPECT_EQ(styled->Color, "#3366ff");
  EXPECT_EQ(styled->Emoji, "\xF0\x9F\x8C\xB2");
  ASSERT_TRUE(a->groups().SetGroupPictureStyle(group, "#000000", "").ok());
  EXPECT_EQ(avatarRequests(), before + 1);
  auto noPicture = b->groups().OpenGroupPicture(group, sealedCard(group), sealed);
  EXPECT_TRUE(errors::is(noPicture.error(), ErrNoGroupEpoch)) << noPicture.error().message();
}

TEST_F(EncryptedGroups, AFileSentToTheGroupTravelsSealedAndOpensForAMember) {
  Inbox &ia = inboxes["alice"], &ib = inboxes["bob"], &ic = inboxes["carol"];
  auto a = member("tok-a", "alice", ia);
  auto b = member("tok-b", "bob", ib);
  auto c = member("tok-c", "carol", ic);
  const std::string group = createShared(*a, *b, *c);
  ASSERT_FALSE(HasFailure());
  ASSERT_TRUE(a->sealsFor(group).valueOr(false));

  filetest::TempDir src;
  const auto photo = filetest::randomBytes(200'000, 7);
  filetest::writeFile(src.path + "/summit.jpg", photo);
  frame::MessageMediaEvent m;
  m.Type = "photo";
  auto [id, st] = a->files().SendMedia(group, src.path + "/summit.jpg", m);
  ASSERT_TRUE(st.ok()) << st.message();

  // bob hears a sealed media message whose opened body carries the key.
  nlohmann::json block;
  {
    std::unique_lock lk(ib.mu);
    ASSERT_TRUE(ib.cv.wait_for(lk, seconds(60), [&] {
      for (const auto& g : ib.messages) {
        if (g.Header.Kind != "media") continue;
        EXPECT_FALSE(g.Header.E2E.empty());
        block = nlohmann::json::parse(g.Body, nullptr, false)["media"];
        return true;
      }
      return false;
    }));
  }
  ASSERT_TRUE(block.is_object()) << block.dump();
  EXPECT_EQ(block["file_id"], id);
  EXPECT_EQ(block["name"], "summit.jpg");
  EXPECT_EQ(block.value("key", "").size(), 43u);

  // The service holds only the sealed stream, and no frame names the file.
  const auto stored = service->core().files().storedBytes(id);
  EXPECT_EQ(stored.size(), photo.size() + 16 * ((photo.size() + 65535) / 65536));
  EXPECT_EQ(std::search(stored.begin(), stored.end(), photo.begin(), photo.begin() + 4096),
            stored.end());
  for (const auto& r : service->core().snapshot()) {
    for (const auto& f : r.frames) EXPECT_EQ(f.payload.find("summit"), std::string::npos);
  }

  // A member opens it byte for byte.
  auto key = e2ee::base64UrlDecode(block["key"].get<std::string>());
  ASSERT_TRUE(key.ok());
  ASSERT_TRUE(b->files().DownloadSealedMedia(id, "photo", *key, "summit.jpg").ok());
  std::unique_lock lk(ib.mu);
  ASSERT_TRUE(ib.cv.wait_for(lk, seconds(60), [&] { return !ib.files.empty(); }));
  EXPECT_EQ(filetest::readFile(ib.files[0].LocalPath), photo);
}

// What a member just come in writes waits until its client knows the group
// is encrypted and holds an epoch from its entry on; then it goes out sealed,
// in the order written and with the times it was written at.
class EncryptedGroupEntrySends : public EncryptedGroups {
 protected:
  // The ordinary messages and media messages `from` sent, as `inbox` got them.
  static std::vector<GroupMessage> sentBy(Inbox& inbox, const std::string& from) {
    std::lock_guard lk(inbox.mu);
    std::vector<GroupMessage> out;
    for (const auto& m : inbox.messages) {
      if (m.Header.SenderID == from && (m.Header.Kind.empty() || m.Header.Kind == "media")) {
        out.push_back(m);
      }
    }
    return out;
  }
  static bool heardAdd(Inbox& inbox) {
    std::lock_guard lk(inbox.mu);
    return std::any_of(inbox.messages.begin(), inbox.messages.end(),
                       [](const GroupMessage& m) { return m.Header.Kind == "member_added"; });
  }
  // Lets the manual clock run in steps of 100 ms until `done`.
  bool ticking(const std::function<bool()>& done) {
    return eventually([&] {
      clock.advance(std::chrono::milliseconds(100));
      return done();
    });
  }
  // alice, bob and carol share an encrypted group; dave is signed in and not
  // in it yet.
  void threeInAGroupAndDave() {
    a = member("tok-a", "alice", ia);
    b = member("tok-b", "bob", ib);
    c = member("tok-c", "carol", ic);
    d = member("tok-d", "dave", id);
    group = createShared(*a, *b, *c);
  }
  // Each of `members` holds dave's record.
  void holdDavesRecord(std::initializer_list<Client*> members) {
    for (Client* m : members) {
      m->keys().deviceKeys()->callKeys().askAboutCaller("dave");
      ASSERT_TRUE(
          eventually([&] { return m->keys().deviceKeys()->directory().holdsRecordOf("dave"); }));
    }
  }

  Inbox &ia = inboxes["alice"], &ib = inboxes["bob"], &ic = inboxes["carol"];
  Inbox& id = inboxes["dave"];
  std::shared_ptr<Client> a, b, c, d;
  std::string group;
};

TEST_F(EncryptedGroupEntrySends, AnAddedMembersFirstTextAndPictureGoOutSealed) {
  threeInAGroupAndDave();
  ASSERT_FALSE(HasFailure());
  // Every member holds dave's record: none holds his messages for it, so
  // each gets them in the order the service carried them.
  ASSERT_NO_FATAL_FAILURE(holdDavesRecord({a.get(), b.get(), c.get()}));

  // The add's epoch is kept from dave while he writes at once.
  service->core().controls().holdBack("alice", "e2e_epoch");
  ASSERT_TRUE(a->groups().AddGroupMembers(group, {"dave"}).err.ok());
  ASSERT_TRUE(eventually([&] { return heardAdd(id); }));
  const int64_t writtenAt = clock.unixNanos() / 1'000'000;
  ASSERT_TRUE(d->groups().SendGroupMessage(group, "hi all").ok());
  ASSERT_TRUE(d->groups().SendGroupMessage(group, "I am dave").ok());
  filetest::TempDir src;
  const auto photo = filetest::randomBytes(70'000, 3);
  filetest::writeFile(src.path + "/me.jpg", photo);
  frame::MessageMediaEvent media;
  media.Type = "photo";
  auto picture = std::async(
      std::launch::async, [&] { return d->files().SendMedia(group, src.path + "/me.jpg", media); });
  // Nothing of his reaches the members while his client lacks the epoch.
  runClock(seconds(2));
  EXPECT_TRUE(sentBy(ib, "dave").empty());
  EXPECT_NE(picture.wait_for(seconds(0)), std::future_status::ready);

  service->core().releaseHeld("alice", "e2e_epoch");
  ASSERT_TRUE(ticking([&] { return picture.wait_for(seconds(0)) == std::future_status::ready; }));
  auto [fileID, sent] = picture.get();
  ASSERT_TRUE(sent.ok()) << sent.message();
  for (Inbox* inbox : {&ib, &ic, &ia}) {
    ASSERT_TRUE(eventually([&] { return sentBy(*inbox, "dave").size() == 3; }));
    const auto got = sentBy(*inbox, "dave");
    for (const auto& m : got) EXPECT_FALSE(m.Header.E2E.empty()) << m.Header.MessageID;
    EXPECT_EQ(std::string(got[0].Body.begin(), got[0].Body.end()), "hi all");
    EXPECT_EQ(std::string(got[1].Body.begin(), got[1].Body.end()), "I am dave");
    EXPECT_EQ(got[0].Header.Timestamp, writtenAt);
    EXPECT_EQ(got[2].Header.Kind, "media");
    const auto block = nlohmann::json::parse(got[2].Body, nullptr, false)["media"];
    ASSERT_TRUE(block.is_object());
    EXPECT_EQ(block.value("file_id", ""), fileID);
    EXPECT_FALSE(block.value("key", "").empty());
  }
  // The service holds the picture sealed only.
  const auto stored = service->core().files().storedBytes(fileID);
  EXPECT_EQ(stored.size(), photo.size() + 16 * ((photo.size() + 65535) / 65536));
  EXPECT_EQ(std::search(stored.begin(), stored.end(), photo.begin(), photo.begin() + 4096),
            stored.end());
}

TEST_F(EncryptedGroupEntrySends, ASendBetweenALinkJoinAndItsEpochWaitsAndGoesOutSealed) {
  threeInAGroupAndDave();
  ASSERT_FALSE(HasFailure());
  auto linkKey = a->groups().GroupLinkKey(group);
  ASSERT_TRUE(linkKey.ok());
  auto invite = a->groups().GroupInvite(group, false);
  ASSERT_TRUE(invite.err.ok()) << invite.err.message();

  // The owner's epoch at the join is kept from dave; the others' turns are
  // seconds away on the stopped clock.
  service->core().controls().holdBack("alice", "e2e_epoch");
  ASSERT_TRUE(d->groups().JoinEncryptedGroup(group, invite.value, *linkKey).err.ok());
  const int64_t writtenAt = clock.unixNanos() / 1'000'000;
  auto sent = d->groups().SendGroupMessage(group, "hello from dave");
  ASSERT_TRUE(sent.ok()) << sent.error().message();
  ASSERT_TRUE(eventually([&] { return heardAdd(id); }));
  EXPECT_TRUE(sentBy(ib, "dave").empty());

  clock.advance(seconds(1));
  service->core().releaseHeld("alice", "e2e_epoch");
  for (Inbox* inbox : {&ib, &ic}) {
    ASSERT_TRUE(eventually([&] { return sentBy(*inbox, "dave").size() == 1; }));
    const GroupMessage m = sentBy(*inbox, "dave").front();
    EXPECT_EQ(m.Header.MessageID, *sent);
    EXPECT_FALSE(m.Header.E2E.empty());
    EXPECT_EQ(std::string(m.Body.begin(), m.Body.end()), "hello from dave");
    EXPECT_EQ(m.Header.Timestamp, writtenAt);
  }
}

TEST_F(EncryptedGroupEntrySends, WithoutTheEpochTheSendsFailAndNothingGoesOut) {
  threeInAGroupAndDave();
  ASSERT_FALSE(HasFailure());
  std::mutex failedMu;
  std::vector<std::string> failed;  // guarded by failedMu
  d->hooks().onE2EESendFailed.set([&](const std::string& msg, const Error&) {
    std::lock_guard lk(failedMu);
    failed.push_back(msg);
  });
  ASSERT_NO_FATAL_FAILURE(holdDavesRecord({a.get()}));

  service->core().controls().holdBack("alice", "e2e_epoch");
  ASSERT_TRUE(a->groups().AddGroupMembers(group, {"dave"}).err.ok());
  ASSERT_TRUE(eventually([&] { return heardAdd(id); }));
  auto sent = d->groups().SendGroupMessage(group, "anyone?");
  ASSERT_TRUE(sent.ok());
  filetest::TempDir src;
  filetest::writeFile(src.path + "/me.jpg", filetest::randomBytes(20'000, 5));
  frame::MessageMediaEvent media;
  media.Type = "photo";
  auto picture = std::async(
      std::launch::async, [&] { return d->files().SendMedia(group, src.path + "/me.jpg", media); });

  // A minute on, the text is reported as not sent and the picture fails.
  runClock(seconds(60));
  ASSERT_TRUE(ticking([&] { return picture.wait_for(seconds(0)) == std::future_status::ready; }));
  auto [fileID, pictureSent] = picture.get();
  EXPECT_FALSE(pictureSent.ok());
  EXPECT_TRUE(service->core().files().storedBytes(fileID).empty());
  ASSERT_TRUE(eventually([&] {
    std::lock_guard lk(failedMu);
    return failed == std::vector<std::string>{*sent};
  }));

  // The epoch coming late sends nothing of what was given up.
  service->core().releaseHeld("alice", "e2e_epoch");
  ASSERT_TRUE(eventually([&] {
    auto k = d->keys().deviceKeys()->groupEpochs().keyring().groupKeysOf(group);
    return k && !k->Epochs.empty();
  }));
  ASSERT_TRUE(d->groups().SendGroupMessage(group, "now then").ok());
  ASSERT_TRUE(eventually([&] { return sentBy(ib, "dave").size() == 1; }));
  const GroupMessage later = sentBy(ib, "dave").front();
  EXPECT_EQ(std::string(later.Body.begin(), later.Body.end()), "now then");
  EXPECT_FALSE(later.Header.E2E.empty());
}

TEST_F(EncryptedGroupEntrySends, AnAddedMemberOfAPlainGroupWritesInTheClear) {
  a = member("tok-a", "alice", ia);
  b = member("tok-b", "bob", ib);
  d = member("tok-d", "dave", id);
  auto made = a->groups().CreateGroup("group", "Allotment", "", {"bob"});
  ASSERT_TRUE(made.err.ok()) << made.err.message();
  group = made.value;
  ASSERT_TRUE(a->groups().AddGroupMembers(group, {"dave"}).err.ok());
  ASSERT_TRUE(eventually([&] { return heardAdd(id); }));
  ASSERT_TRUE(d->groups().SendGroupMessage(group, "plain hello").ok());
  ASSERT_TRUE(ticking([&] { return sentBy(ib, "dave").size() == 1; }));
  const GroupMessage m = sentBy(ib, "dave").front();
  EXPECT_TRUE(m.Header.E2E.empty());
  EXPECT_EQ(std::string(m.Body.begin(), m.Body.end()), "plain hello");
}

}  // namespace
}  // namespace kandro::client
