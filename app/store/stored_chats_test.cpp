// StoredChats: chats, contacts and call history.
#include <gtest/gtest.h>

#include "app/store/store_test_support.h"

namespace kandro::store {
namespace {

using testing::StoreTest;

class StorageChatsTest : public StoreTest {
 protected:
  ContactPtr addContact(const std::string& kandroId, std::optional<std::string> given,
                        std::optional<std::string> family = std::nullopt) {
    auto c = Contact::make(Uuid::random(), kandroId, std::move(given), std::move(family), {}, {},
                           {}, {}, {}, {}, {}, {}, now());
    ctx().insert(c);
    EXPECT_TRUE(ctx().save().ok());
    return c;
  }
};

TEST_F(StorageChatsTest, EnsureChatCreatesOnceWithContactTitle) {
  auto ann = addContact("ann", "Ann");
  ChatPtr chat = s().chats().ensureChat("ann");
  EXPECT_EQ(chat->contactId(), ann->id());
  EXPECT_EQ(chat->title(), "Ann");
  EXPECT_EQ(chat->kindRaw(), "direct");
  EXPECT_EQ(chat->unreadCount(), 0);
  EXPECT_EQ(s().chats().ensureChat("ann"), chat);
  EXPECT_EQ(ctx().fetch<Chat>()->size(), 1u);
  reopen();  // it was saved
  EXPECT_EQ(s().chats().chat(std::string("ann"))->title(), "Ann");
}

TEST_F(StorageChatsTest, EnsureChatTitleFallsBackToPeerId) {
  addContact("blank", " \t");
  EXPECT_EQ(s().chats().ensureChat("blank")->title(), "blank");
  EXPECT_EQ(s().chats().ensureChat("nobody")->title(), "nobody");
}

TEST_F(StorageChatsTest, ContactAddedLaterIsLinkedThenNamed) {
  ChatPtr chat = s().chats().ensureChat("bob");
  addContact("bob", "Bob");
  s().chats().ensureChat("bob");
  EXPECT_TRUE(chat->contactId().has_value());
  EXPECT_EQ(chat->title(), "bob");
  s().chats().ensureChat("bob");
  EXPECT_EQ(chat->title(), "Bob");
}

TEST_F(StorageChatsTest, RoomChats) {
  s().setOptions([&] {
    StorageOptions o;
    o.localize = [](const std::string& key) { return "L:" + key; };
    return o;
  }());
  ChatPtr group = s().chats().ensureChat("g-1");
  EXPECT_EQ(group->kind(), ChatKind::group);
  EXPECT_EQ(group->title(), "L:Group");
  EXPECT_FALSE(group->contactId());

  ChatPtr channel = s().chats().ensureRoomChat("g-2", ChatKind::channel);
  EXPECT_EQ(channel->kindRaw(), "channel");
  EXPECT_EQ(channel->title(), "L:Channel");
  EXPECT_EQ(s().chats().ensureRoomChat("g-2", std::nullopt)->kindRaw(), "channel");
  EXPECT_EQ(s().chats().ensureRoomChat("g-2", ChatKind::group)->kindRaw(), "group");
  reopen();  // the kind change was not saved
  EXPECT_EQ(s().chats().chat(std::string("g-2"))->kindRaw(), "channel");
}

TEST_F(StorageChatsTest, DisplayTitle) {
  auto ann = addContact("ann", "Ann");
  ChatPtr room = s().chats().ensureRoomChat("g-r", ChatKind::group);
  room->setContactId(ann->id());
  EXPECT_EQ(s().chats().displayTitle(*room), "Group");
  ChatPtr direct = s().chats().ensureChat("ann");
  EXPECT_EQ(s().chats().displayTitle(*direct), "Ann");
  ctx().remove(ann);
  EXPECT_EQ(s().chats().displayTitle(*direct), "ann");
}

TEST_F(StorageChatsTest, ChatByPeerIdPrefersLatestActivity) {
  auto older =
      Chat::make(Uuid::random(), "dup", std::nullopt, "old", dateFromSeconds(1), now(), 0, false);
  auto newer =
      Chat::make(Uuid::random(), "dup", std::nullopt, "new", dateFromSeconds(9), now(), 0, false);
  ctx().insert(older);
  ctx().insert(newer);
  EXPECT_EQ(s().chats().chat(std::string("dup")), newer);
  EXPECT_EQ(s().chats().chat(newer->id()), newer);
  EXPECT_EQ(s().chats().chat(Uuid::random()), nullptr);
  EXPECT_EQ(s().chats().allChats().front(), newer);
}

TEST_F(StorageChatsTest, DeleteContactUnlinksExactlyItsChats) {
  auto ann = addContact("ann", "Ann");
  auto bob = addContact("bob", "Bob");
  ChatPtr a = s().chats().ensureChat("ann");
  ChatPtr b = s().chats().ensureChat("bob");
  ASSERT_TRUE(s().chats().deleteContact(ann).ok());
  EXPECT_FALSE(a->contactId());
  EXPECT_EQ(a->title(), "ann");
  EXPECT_EQ(b->contactId(), bob->id());
  reopen();
  EXPECT_EQ(s().chats().contact(std::string("ann")), nullptr);
  EXPECT_FALSE(s().chats().chat(std::string("ann"))->contactId());
}

TEST_F(StorageChatsTest, AllContactsByGivenFamilyThenId) {
  addContact("z", "Ann", "Lee");
  addContact("y", "Ann", "Kim");
  addContact("x", "Ann", "Kim");
  addContact("w", "Bea");
  std::vector<std::string> ids;
  for (const auto& c : s().chats().allContacts()) ids.push_back(c->kandroId());
  EXPECT_EQ(ids, (std::vector<std::string>{"x", "y", "z", "w"}));
}

TEST_F(StorageChatsTest, MarkAllCallsSeen) {
  s().chats().markAllCallsSeen();  // nothing unseen: nothing to save
  EXPECT_FALSE(ctx().hasChanges());
  ctx().insert(
      CallHistoryEntry::make(Uuid::random(), "a", "audio", false, now(), 0, "missed", false));
  ctx().insert(
      CallHistoryEntry::make(Uuid::random(), "b", "video", false, now(), 0, "missed", false));
  ctx().insert(
      CallHistoryEntry::make(Uuid::random(), "c", "video", true, now(), 12.5, "completed", true));
  ASSERT_TRUE(ctx().save().ok());
  FetchDescriptor<CallHistoryEntry> unseen;
  unseen.predicate = unseenMissedCalls();
  EXPECT_EQ(ctx().fetchCount(unseen).valueOr(-1), 2);
  s().chats().markAllCallsSeen();
  reopen();
  EXPECT_EQ(ctx().fetchCount(unseen).valueOr(-1), 0);
}

}  // namespace
}  // namespace kandro::store
