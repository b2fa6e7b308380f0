// The contact sync on real clients against the loopback service: what goes
// out for pending work, and two devices of one user keeping one book.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "app/people/contacts/address_book_source.h"
#include "app/people/contacts/contacts_service_fixture.h"

namespace kandro::contacts {
namespace {

using testing_support::ContactsServiceTest;
using testing_support::pumpUntil;

// "x7" and the like.
std::string numbered(const char* prefix, int n) {
  char text[32];
  std::snprintf(text, sizeof text, "%s%d", prefix, n);
  return text;
}

std::vector<std::size_t> upsertSizes(const std::vector<nlohmann::json>& upserts) {
  std::vector<std::size_t> sizes;
  for (const auto& u : upserts) sizes.push_back(u["contacts"].size());
  return sizes;
}

TEST_F(ContactsServiceTest, PendingContactsGoOutInSlicesOf200) {
  for (int i = 0; i < 450; ++i) {
    // Half of them never had their pending mark set: they count as pending.
    one.device->add(numbered("user_", 1000 + i), std::nullopt,
                    i % 2 ? std::optional<bool>(true) : std::nullopt);
  }
  one.device->add("in_step", 5, false);
  connect(one, "tok-a1");
  EXPECT_EQ(one.sync().upsertsInFlight(), 3u);
  ASSERT_TRUE(settled(one));
  EXPECT_EQ(upsertSizes(requests("alice", "upsert")), (std::vector<std::size_t>{200, 200, 50}));
  // Each answered record is in step now; the one that already was went nowhere.
  for (const auto& c : one.store().chats().allContacts()) EXPECT_EQ(c->syncPending(), false);
}

TEST_F(ContactsServiceTest, DeletesOfOneMillisecondTravelTogether) {
  connect(one, "tok-a1");
  ASSERT_TRUE(settled(one));
  // Recorded while offline, sent together at the next connect.
  disconnect(one);
  one.device->nowMs = 5000;
  for (const char* id : {"a", "b", "c"}) one.sync().contactDeleted(id);
  one.device->nowMs = 5001;
  one.sync().contactDeleted("d");
  // More than one request can carry: split, not stuck.
  one.device->nowMs = 6000;
  for (int i = 0; i < 201; ++i) one.sync().contactDeleted(numbered("x", i));
  EXPECT_EQ(one.sync().pendingDeletes().size(), 205u);
  connect(one, "tok-a1");
  ASSERT_TRUE(settled(one));
  EXPECT_TRUE(one.sync().pendingDeletes().empty());

  std::map<std::int64_t, std::vector<std::size_t>> byStamp;
  for (const auto& u : requests("alice", "upsert")) {
    byStamp[u["contacts"][0]["updated_at"].get<std::int64_t>()].push_back(u["contacts"].size());
  }
  EXPECT_EQ(byStamp[5000], std::vector<std::size_t>{3});
  EXPECT_EQ(byStamp[5001], std::vector<std::size_t>{1});
  EXPECT_EQ(byStamp[6000], (std::vector<std::size_t>{200, 1}));
}

TEST_F(ContactsServiceTest, AnUnchangedRejectedContactIsNotSentAgain) {
  connect(one, "tok-a1");
  ASSERT_TRUE(settled(one));
  auto fresh = one.device->add("ann", 100, true, "Ann");
  one.sync().push();
  ASSERT_TRUE(settled(one));
  // The service now holds ann at 100; an older local version is refused.
  fresh->setSyncUpdatedAt(50);
  fresh->setSyncPending(true);
  one.sync().push();
  ASSERT_TRUE(settled(one));
  EXPECT_EQ(fresh->syncPending(), false);
  EXPECT_EQ(requests("alice", "upsert").size(), 2u);
}

TEST_F(ContactsServiceTest, RejectionsCountOnlyForTheRecordsOfTheirRequest) {
  connect(one, "tok-a1");
  ASSERT_TRUE(settled(one));
  auto a = one.device->add("rj_a", 10, true);
  auto b = one.device->add("rj_b", 20, true);
  auto c = one.device->add("rj_c", 30, true);
  one.sync().push();
  // The service's own answer waits in the event queue; this one comes first.
  ASSERT_EQ(one.sync().upserts().size(), 1u);
  const auto [req, sent] = *one.sync().upserts().begin();
  ASSERT_EQ(sent.size(), 3u);
  auto indexOf = [&sent = sent](const std::string& id) {
    for (std::size_t i = 0; i < sent.size(); ++i) {
      if (sent[i].first == id) return static_cast<int>(i);
    }
    return -100;
  };
  // c changed after it was sent: its refusal is for a version that is gone.
  c->setSyncUpdatedAt(31);
  const QString answer = QString(R"({"op":"result","req_id":"%1","rejected":[
      {"index":5},{"index":-1},{"index":3},{"index":%2},{"index":%3}]})")
                             .arg(req)
                             .arg(indexOf("rj_b"))
                             .arg(indexOf("rj_c"));
  const std::string reqText = req.toStdString();
  one.sync().handle(answer);

  EXPECT_EQ(a->syncPending(), true);
  EXPECT_EQ(b->syncPending(), false);
  EXPECT_EQ(c->syncPending(), true);
  // The answer settled the request; what is still pending went out again.
  ASSERT_EQ(one.sync().upserts().size(), 1u);
  EXPECT_NE(one.sync().upserts().begin()->first.toStdString(), reqText);
  std::vector<std::string> again;
  for (const auto& [id, stamp] : one.sync().upserts().begin()->second) again.push_back(id);
  std::sort(again.begin(), again.end());
  EXPECT_EQ(again, (std::vector<std::string>{"rj_a", "rj_c"}));
  ASSERT_TRUE(settled(one));
  EXPECT_EQ(b->syncPending(), false);
  EXPECT_EQ(c->syncPending(), false);
  EXPECT_EQ(c->syncUpdatedAt(), 31);
}

TEST_F(ContactsServiceTest, AFaultyRecordInTheLastPageCostsOnlyThatRecord) {
  connect(one, "tok-a1");
  // The sync request is in flight; its real answer has not been handled yet.
  ASSERT_TRUE(one.sync().syncReq());
  one.sync().handle(QString(R"({"op":"changes","req_id":"%1",
      "cursor":{"seq":7,"stream_created":9},
      "contacts":[{"kandro_id":"bad","updated_at":"soon"},{"kandro_id":"good","updated_at":3},
                  {"kandro_id":"worse"}]})")
                        .arg(*one.sync().syncReq()));
  EXPECT_FALSE(one.sync().syncReq());
  EXPECT_TRUE(one.store().chats().contact("good"));
  EXPECT_FALSE(one.store().chats().contact("bad"));
  EXPECT_FALSE(one.store().chats().contact("worse"));
  const QString cursor = one.device->settings()->value(cursorKey("alice")).toString();
  EXPECT_EQ(nlohmann::json::parse(cursor.toStdString()),
            nlohmann::json::parse(R"({"seq":7,"stream_created":9})"));
}

TEST_F(ContactsServiceTest, TwoDevicesKeepOneBook) {
  connect(one, "tok-a1");
  connect(two, "tok-a2");
  ASSERT_TRUE(settled(one));
  ASSERT_TRUE(settled(two));

  // Added on device 1 from the address book: appears on device 2 without a
  // restart, with every field the card had.
  AddressBookRead book = readAddressBook(QStringLiteral(CONTACTS_TESTDATA "/people.vcf"));
  const AddressBookPerson* ann = nullptr;
  for (const AddressBookPerson& p : book.people) {
    if (p.givenName == "Ann") ann = &p;
  }
  ASSERT_TRUE(ann);
  auto text = [](const QString& t) { return t.toStdString(); };
  auto list = [](const QStringList& l) {
    std::vector<std::string> out;
    for (const QString& t : l) out.push_back(t.toStdString());
    return out;
  };
  auto added = one.device->add("carol_k", std::nullopt, true, text(ann->givenName));
  added->setFamilyName(text(ann->familyName));
  added->setMiddleName(text(ann->middleName));
  added->setOrganizationName(text(ann->organizationName));
  added->setJobTitle(text(ann->jobTitle));
  added->setPhoneNumbers(list(ann->phoneNumbers));
  added->setEmailAddresses(list(ann->emailAddresses));
  added->setCnIdentifier(text(ann->identifier));
  one.sync().contactSaved(added, std::nullopt);
  ASSERT_TRUE(pumpUntil([&] { return two.store().chats().contact("carol_k") != nullptr; }));
  const store::ContactPtr arrived = two.store().chats().contact("carol_k");
  EXPECT_EQ(arrived->givenName(), "Ann");
  EXPECT_EQ(arrived->middleName(), "Marie");
  EXPECT_EQ(arrived->familyName(), "Arbor");
  EXPECT_EQ(arrived->organizationName(), "Arbor, Ltd");
  EXPECT_EQ(arrived->jobTitle(), "Head of Research");
  EXPECT_EQ(arrived->phoneNumbers(), std::vector<std::string>{"+1-555-0100"});
  EXPECT_EQ(arrived->emailAddresses(), std::vector<std::string>{"ann@example.com"});
  EXPECT_EQ(arrived->cnIdentifier(), std::nullopt);  // the address-book link stays local
  EXPECT_GT(two.device->posted(), 0);

  // Renamed on device 2: device 1 has the new ID and not the old one.
  ASSERT_TRUE(settled(two));
  two.device->nowMs = added->syncUpdatedAt().value() + 10;
  auto renamed = two.store().chats().contact("carol_k");
  renamed->setKandroId("carol_new");
  two.sync().contactSaved(renamed, std::string("carol_k"));
  ASSERT_TRUE(pumpUntil([&] {
    return one.store().chats().contact("carol_new") != nullptr &&
           one.store().chats().contact("carol_k") == nullptr;
  }));
  ASSERT_TRUE(settled(two));
  EXPECT_TRUE(two.sync().pendingDeletes().empty());
  // The new ID and the tombstone of the old one carry the same stamp.
  std::optional<std::int64_t> upserted, tombstoned;
  for (const auto& u : requests("alice", "upsert")) {
    for (const auto& r : u["contacts"]) {
      if (r["kandro_id"] == "carol_new") upserted = r["updated_at"].get<std::int64_t>();
      if (r["kandro_id"] == "carol_k" && r.value("deleted", false)) {
        tombstoned = r["updated_at"].get<std::int64_t>();
      }
    }
  }
  ASSERT_TRUE(upserted);
  EXPECT_EQ(upserted, tombstoned);

  // Deleted on device 1: gone on device 2.
  ASSERT_TRUE(settled(one));
  one.device->nowMs = renamed->syncUpdatedAt().value() + 10;
  (void)one.store().chats().deleteContact(one.store().chats().contact("carol_new"));
  one.sync().contactDeleted("carol_new");
  ASSERT_TRUE(pumpUntil([&] { return two.store().chats().contact("carol_new") == nullptr; }));

  // A change made offline goes out at the next connect.
  disconnect(one);
  auto offline = one.device->add("dave_k", std::nullopt, std::nullopt, "Dave");
  one.device->nowMs += 10;
  one.sync().contactSaved(offline, std::nullopt);
  EXPECT_EQ(offline->syncPending(), true);
  connect(one, "tok-a1");
  ASSERT_TRUE(pumpUntil([&] { return two.store().chats().contact("dave_k") != nullptr; }));
  ASSERT_TRUE(settled(one));
  EXPECT_EQ(offline->syncPending(), false);
}

TEST_F(ContactsServiceTest, ANewDeviceReadsTheBookPageByPageAndKeepsTheCursor) {
  for (int i = 0; i < 150; ++i) one.device->add(numbered("p", i), 10 + i, true);
  connect(one, "tok-a1");
  ASSERT_TRUE(settled(one));

  connect(two, "tok-a2");
  ASSERT_TRUE(settled(two));
  EXPECT_EQ(two.store().chats().allContacts().size(), 150u);
  const QString cursor = two.device->settings()->value(cursorKey("alice")).toString();
  ASSERT_FALSE(cursor.isEmpty());
  EXPECT_EQ(nlohmann::json::parse(cursor.toStdString()).size(), 2u);

  // The next start asks from the stored cursor and receives nothing again.
  disconnect(two);
  connect(two, "tok-a2");
  ASSERT_TRUE(settled(two));
  const auto syncs = requests("alice", "sync");
  ASSERT_FALSE(syncs.empty());
  EXPECT_EQ(nlohmann::json::parse(cursor.toStdString()), syncs.back()["cursor"]);
}

TEST_F(ContactsServiceTest, ResetForgetsTheUser) {
  connect(one, "tok-a1");
  ASSERT_TRUE(settled(one));
  one.sync().contactDeleted("gone");
  ASSERT_TRUE(settled(one));
  one.sync().reset("alice");
  EXPECT_FALSE(one.device->settings()->contains(cursorKey("alice")));
  EXPECT_FALSE(one.device->blockList->client());
  // Without a client nothing goes out; the pending work waits in the store.
  const auto before = requests("alice").size();
  one.sync().contactDeleted("later");
  EXPECT_EQ(requests("alice").size(), before);
}

}  // namespace
}  // namespace kandro::contacts
