// Merging received records and applying contacts events, on a real store,
// without a client: what the sync does with what arrives.
#include <gtest/gtest.h>

#include "app/people/contacts/contacts_test_support.h"

namespace kandro::contacts {
namespace {

using testing_support::Device;

class ContactsMergeTest : public store::testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    device = std::make_unique<Device>(s());
    device->sync->start(nullptr, "me");
  }
  void setPendingDelete(const std::string& id, std::int64_t stamp) {
    auto table = device->sync->pendingDeletes();
    table[id] = stamp;
    writePendingDeletes(*device->settings(), "me", table);
  }
  std::unique_ptr<Device> device;
};

ContactRecordWire live(std::int64_t at, const std::string& given = "Remote") {
  ContactRecordWire r;
  r.kandroId = "ann";
  r.givenName = given;
  r.phones = std::vector<std::string>{"1"};
  r.updatedAt = at;
  return r;
}

ContactRecordWire tombstone(std::int64_t at) {
  ContactRecordWire r;
  r.kandroId = "ann";
  r.updatedAt = at;
  r.deleted = true;
  return r;
}

TEST_F(ContactsMergeTest, WhoWins) {
  enum class Row { none, kept, replaced };
  struct Case {
    const char* name;
    std::optional<std::int64_t> localStamp;  // none: no row
    std::optional<std::int64_t> pendingDelete;
    ContactRecordWire record;
    std::optional<std::int64_t> sent;
    bool changed;
    Row row;
    bool pendingDeleteLeft;
  };
  const Case cases[] = {
      {"no row: inserted", {}, {}, live(10), {}, true, Row::replaced, false},
      {"newer local delete wins", {}, 11, live(10), {}, false, Row::none, true},
      {"older local delete dropped, row inserted",
       {},
       10,
       live(10),
       {},
       true,
       Row::replaced,
       false},
      {"older local delete dropped by a tombstone",
       {},
       9,
       tombstone(10),
       {},
       false,
       Row::none,
       false},
      {"tombstone for nothing", {}, {}, tombstone(10), {}, false, Row::none, false},
      {"newer local row stays", 11, {}, live(10), {}, false, Row::kept, false},
      {"tie goes to the received record", 10, {}, live(10), {}, true, Row::replaced, false},
      {"later record replaces", 9, {}, live(10), {}, true, Row::replaced, false},
      {"answer to the sent version replaces", 11, {}, live(3), 11, true, Row::replaced, false},
      {"answer to an older version does not", 11, {}, live(3), 7, false, Row::kept, false},
      {"tombstone deletes an older row", 10, {}, tombstone(10), {}, true, Row::none, false},
      {"tombstone loses to a newer row", 11, {}, tombstone(10), {}, false, Row::kept, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& existing : s().chats().allContacts())
      (void)s().chats().deleteContact(existing);
    writePendingDeletes(*device->settings(), "me", {});
    if (c.localStamp) device->add("ann", c.localStamp, true, "Local");
    if (c.pendingDelete) setPendingDelete("ann", *c.pendingDelete);

    EXPECT_EQ(device->sync->merge(c.record, c.sent), c.changed);

    store::ContactPtr row = s().chats().contact("ann");
    switch (c.row) {
      case Row::none:
        EXPECT_FALSE(row);
        break;
      case Row::kept:
        ASSERT_TRUE(row);
        EXPECT_EQ(row->givenName(), "Local");
        EXPECT_EQ(row->syncPending(), true);
        break;
      case Row::replaced:
        ASSERT_TRUE(row);
        EXPECT_EQ(row->givenName(), "Remote");
        EXPECT_EQ(row->phoneNumbers(), std::vector<std::string>{"1"});
        EXPECT_EQ(row->syncUpdatedAt(), c.record.updatedAt);
        EXPECT_EQ(row->syncPending(), false);
        break;
    }
    EXPECT_EQ(device->sync->pendingDeletes().count("ann") == 1, c.pendingDeleteLeft);
  }
}

TEST_F(ContactsMergeTest, AReceivedRecordClearsAbsentFieldsAndLinksChats) {
  auto local = device->add("ann", 1, false, "Old");
  local->setNotes("private");
  local->setAvatarData(store::Bytes{1, 2});
  store::ChatPtr chat = s().chats().ensureChat("ann");
  ContactRecordWire r = live(5, "Ann");
  r.familyName = "Lee";
  ASSERT_TRUE(device->sync->merge(r, std::nullopt));
  EXPECT_EQ(local->notes(), std::nullopt);
  EXPECT_EQ(local->avatarData(), (store::Bytes{1, 2}));  // local only
  EXPECT_EQ(chat->contactId(), local->id());
  EXPECT_EQ(chat->title(), "Ann Lee");
}

TEST_F(ContactsMergeTest, ChangesOfNoSyncRequestMergeButStoreNoCursor) {
  // Started without a client: no sync request is in flight.
  const QString key = cursorKey("me");
  const char* page1 = R"({"op":"changes","req_id":"c9","more":true,
      "cursor":{"seq":1,"stream_created":7},"contacts":[{"kandro_id":"a","updated_at":1}]})";
  const char* other = R"({"op":"changes","req_id":"c3",
      "cursor":{"seq":5,"stream_created":7},"contacts":[{"kandro_id":"b","updated_at":1}]})";
  const char* last = R"({"op":"changes","req_id":"c9","cursor":{"seq":2,"stream_created":7,"x":0},
      "contacts":[{"kandro_id":"c","updated_at":1}]})";
  device->sync->handle(page1);
  device->sync->handle(other);
  EXPECT_FALSE(device->settings()->contains(key));
  EXPECT_EQ(s().chats().allContacts().size(), 2u);
  EXPECT_EQ(device->posted(), 2);
  // Only an answer to the sync request in flight moves the cursor.
  device->sync->handle(last);
  EXPECT_FALSE(device->settings()->contains(key));
}

TEST_F(ContactsMergeTest, NothingChangedPostsNothingAndBadEventsAreIgnored) {
  device->sync->handle(
      R"({"op":"changes","contacts":[{"kandro_id":"x","updated_at":1,"deleted":true}]})");
  device->sync->handle(R"({"contacts":[{"kandro_id":"y","updated_at":1}]})");
  device->sync->handle("\xff");
  EXPECT_EQ(device->posted(), 0);
  EXPECT_TRUE(s().chats().allContacts().empty());
}

TEST_F(ContactsMergeTest, RecordsFeedTheBlockList) {
  device->blockList->load(nullptr, "me");
  device->sync->handle(
      R"({"op":"changes","contacts":[{"kandro_id":"x","updated_at":1,"blocked":true},
      {"kandro_id":"y","updated_at":1,"blocked":true}]})");
  EXPECT_TRUE(device->blockList->isBlocked("x"));
  // A record without the flag unblocks.
  device->sync->handle(
      R"({"op":"result","req_id":"c1","contacts":[{"kandro_id":"x","updated_at":2}]})");
  EXPECT_FALSE(device->blockList->isBlocked("x"));
  EXPECT_TRUE(device->blockList->isBlocked("y"));
  device->sync->handle(R"({"op":"privacy","privacy":{"hide_activity":true}})");
  EXPECT_TRUE(device->blockList->hideActivity());
}

}  // namespace
}  // namespace kandro::contacts
