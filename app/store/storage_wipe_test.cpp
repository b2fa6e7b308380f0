// StorageService: deleting a chat, clearing its history and wiping the store.
#include <gtest/gtest.h>

#include "app/store/store_test_support.h"

namespace kandro::store {
namespace {

using testing::StoreTest;
using testing::writeFile;
using Kind = KandroChatMessage::MessageKind;
namespace fs = std::filesystem;

class StorageWipeTest : public StoreTest {
 protected:
  void fill() {
    bob_ = s().chats().ensureChat("bob");
    carol_ = s().chats().ensureChat("carol");
    for (double t : {1, 2, 3}) {
      addMessage(*bob_, "b" + std::to_string(int(t)), t);
      addMessage(*carol_, "c" + std::to_string(int(t)), t);
      s().events().insertEventIfNew(
          makeEvent("bob", "be" + std::to_string(int(t)), "b", "bob", "reaction", {}, t));
      s().events().insertEventIfNew(
          makeEvent("carol", "ce" + std::to_string(int(t)), "c", "carol", "reaction", {}, t));
    }
    ASSERT_TRUE(ctx().save().ok());
  }

  template <typename E>
  std::size_t count() {
    return ctx().fetch<E>().valueOr({}).size();
  }

  ChatPtr bob_;
  ChatPtr carol_;
};

TEST_F(StorageWipeTest, DeleteChatTakesItsMessagesAndEventsOnly) {
  fill();
  ASSERT_TRUE(s().deleteChat(bob_).ok());
  reopen();
  EXPECT_EQ(s().chats().chat(std::string("bob")), nullptr);
  EXPECT_EQ(s().events().events(std::string("bob")).size(), 0u);
  EXPECT_EQ(s().events().events(std::string("carol")).size(), 3u);
  EXPECT_EQ(count<KandroChatMessage>(), 3u);
}

TEST_F(StorageWipeTest, ClearHistoryKeepsChatAndLaterRows) {
  fill();
  EXPECT_EQ(s().clearHistory("nobody", dateFromSeconds(9)), nullptr);
  EXPECT_EQ(s().clearHistory("bob", dateFromSeconds(2)), bob_);
  reopen();
  ChatPtr bob = s().chats().chat(std::string("bob"));
  ASSERT_NE(bob, nullptr);
  EXPECT_EQ(s().messages().messages(bob->id(), std::nullopt, 10).size(), 1u);
  EXPECT_EQ(s().events().events(std::string("bob")).size(), 1u);
  EXPECT_EQ(s().events().events(std::string("carol")).size(), 3u);
}

TEST_F(StorageWipeTest, DeleteAllDataLeavesAnEmptyStore) {
  fill();
  const fs::path file = downloads() / "f.bin";
  writeFile(file);
  addMessage(*bob_, "bf", 4)->setFilePath(file.string());
  ChatPtr channel = s().chats().ensureRoomChat("g-ch", ChatKind::channel);
  auto post = addMessage(*channel, "p", 1, Kind::post);
  ASSERT_TRUE(s().posts().syncPostAttachments(*post, R"([{"file_id":"a","type":"photo"}])"));
  // Rows that no chat reaches: events of a peer without a chat, a message
  // whose chat row is gone.
  s().events().insertEventIfNew(makeEvent("stranger", "s1", "x", "stranger", "receipt", "read", 1));
  auto orphan = KandroChatMessage::make(Uuid::random(), Uuid::random(), Kind::text, "z", false,
                                        KandroChatMessage::FileState::idle, now());
  ctx().insert(orphan);
  ctx().insert(
      Contact::make(Uuid::random(), "ann", "Ann", {}, {}, {}, {}, {}, {}, {}, {}, {}, now()));
  ctx().insert(
      CallHistoryEntry::make(Uuid::random(), "bob", "audio", false, now(), 0, "missed", false));
  ASSERT_TRUE(ctx().save().ok());

  s().deleteAllData();
  reopen();
  EXPECT_EQ(count<Chat>(), 0u);
  EXPECT_EQ(count<KandroChatMessage>(), 0u);
  EXPECT_EQ(count<Contact>(), 0u);
  EXPECT_EQ(count<CallHistoryEntry>(), 0u);
  EXPECT_EQ(count<MessageEvent>(), 0u);
  EXPECT_EQ(count<PostAttachment>(), 0u);
  EXPECT_FALSE(fs::exists(file));
}

TEST_F(StorageWipeTest, DeleteAllDataOnEmptyStore) {
  s().deleteAllData();
  EXPECT_FALSE(ctx().hasChanges());
  EXPECT_EQ(count<Chat>(), 0u);
}

}  // namespace
}  // namespace kandro::store
