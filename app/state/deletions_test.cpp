// The service's delete and clear commands, and the record of sent sealed
// media.
#include <array>

#include "app/state/app_state_test_support.h"

namespace kandro::state::testing {
namespace {

using Kind = store::KandroChatMessage::MessageKind;
using FileState = store::KandroChatMessage::FileState;

class DeletionsTest : public AppStateTest {
 protected:
  app::ChatClearedPayload clear(const std::string& peer, double atSeconds,
                                const std::string& scope) {
    app::ChatClearedPayload p;
    p.peerId = peer;
    p.ts = static_cast<std::int64_t>(atSeconds * 1000.0);
    p.scope = scope;
    return p;
  }
  double nowSeconds() const { return store::secondsSince1970(clock_->now()); }
};

TEST_F(DeletionsTest, DeletingAFileMessageRemovesItsListedRowToo) {
  auto chat = s().ensureChat("alice");
  auto file = addMessage(*chat, "m1", 10, Kind::fileNotif);
  file->setFileId("f1");
  addMessage(*chat, "m2", 11);
  ASSERT_TRUE(ctx().save().ok());

  app::MessageDeletedPayload p;
  p.peerId = "alice";
  p.messageId = "m1";
  vm_->deletions().onMessageDeleted(p);
  EXPECT_EQ(rowsOf("alice").size(), 1u);
  EXPECT_EQ(host_.removedShown, (std::vector<std::string>{"m1", "f1"}));
  EXPECT_EQ(updated_, std::vector<QString>{idText(*chat)});

  vm_->deletions().onMessageDeleted(p);
  EXPECT_EQ(updated_.size(), 1u) << "an already deleted message posts nothing";
  p.peerId = "nobody";
  vm_->deletions().onMessageDeleted(p);
  EXPECT_EQ(updated_.size(), 1u);
}

TEST_F(DeletionsTest, ClearAndDeleteScopes) {
  struct Case {
    const char* name;
    std::string scope;
    bool chatCreatedAfter;
    bool newerMessage;
    bool chatStays;
    std::size_t rowsLeft;
  };
  const std::array<Case, 6> cases{{
      {"empty scope clears history", "", false, false, true, 0},
      {"clear scope", "clear", false, false, true, 0},
      {"delete for me", "delete_for_me", false, false, false, 0},
      {"delete for both", "delete_for_both", false, false, false, 0},
      {"scope in other case only clears", "Delete_For_Me", false, false, true, 0},
      {"newer message keeps the chat", "delete_for_me", false, true, true, 1},
  }};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string peer = "p" + std::to_string(n++);
    auto chat = s().ensureChat(peer);
    chat->setCreatedAt(store::dateFromSeconds(nowSeconds() - 1000));
    addMessage(*chat, peer + "-old", nowSeconds() - 500);
    if (c.newerMessage) addMessage(*chat, peer + "-new", nowSeconds() + 5);
    ASSERT_TRUE(ctx().save().ok());
    const QString id = idText(*chat);
    updated_.clear();
    deleted_.clear();
    vm_->deletions().onChatCleared(clear(peer, nowSeconds(), c.scope));
    EXPECT_EQ(static_cast<bool>(chatOf(peer)), c.chatStays);
    EXPECT_EQ(rowsOf(peer).size(), c.rowsLeft);
    EXPECT_EQ(updated_, std::vector<QString>{id});
    EXPECT_EQ(deleted_.size(), c.chatStays ? 0u : 1u);
  }
}

TEST_F(DeletionsTest, ChatBegunAfterTheCommandIsNeverDeleted) {
  auto chat = s().ensureChat("alice");
  chat->setCreatedAt(clock_->now());
  ASSERT_TRUE(ctx().save().ok());
  const int version = vm_->chatsVersion();
  vm_->deletions().onChatCleared(clear("alice", nowSeconds() - 60, "delete_for_both"));
  EXPECT_TRUE(chatOf("alice"));
  EXPECT_EQ(vm_->chatsVersion(), version + 1);
  // Nothing of the chat was written: nothing is announced.
  EXPECT_TRUE(updated_.empty());
  vm_->deletions().onChatCleared(clear("nobody", nowSeconds(), "delete_for_me"));
  EXPECT_TRUE(updated_.empty());
}

TEST_F(DeletionsTest, SealedMediaSentCreatesOrCompletesOneRow) {
  const std::string doc =
      R"({"peer":"alice","message_id":"s1","body":{"media":{"file_id":"f1","type":"voice","mime":"audio/ogg","key":"k","expires_at":1900000000000}}})";
  vm_->media().recordSealedMediaSent(doc);
  vm_->media().recordSealedMediaSent(doc);
  auto rows = rowsOf("alice");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]->kind(), Kind::media);
  EXPECT_TRUE(rows[0]->isOutgoing());
  EXPECT_EQ(rows[0]->senderKandroId(), "me");
  EXPECT_EQ(rows[0]->mediaType(), "voice");
  EXPECT_TRUE(rows[0]->sealedMediaJSON());
  EXPECT_EQ(rows[0]->mediaExpiresAt(), store::dateFromSeconds(1900000000.0));
  EXPECT_EQ(rows[0]->fileState(), FileState::idle);
  EXPECT_EQ(updated_.size(), 2u);
}

TEST_F(DeletionsTest, SealedMediaSentCases) {
  auto chat = s().ensureChat("bob");
  auto upload = addMessage(*chat, "", 10, Kind::fileNotif, true, "me");
  upload->setFileId("upload-f2");
  ASSERT_TRUE(ctx().save().ok());
  vm_->media().recordSealedMediaSent(
      R"({"peer":"bob","message_id":"s2","body":{"media":{"file_id":"f2","type":"file","key":"k"}}})");
  auto rows = rowsOf("bob");
  ASSERT_EQ(rows.size(), 1u) << "the upload row is completed";
  EXPECT_FALSE(rows[0]->messageId()) << "it keeps its own wire id";
  EXPECT_TRUE(rows[0]->sealedMediaJSON());

  host_.selfId_ = "";
  vm_->media().recordSealedMediaSent(
      R"({"peer":"carol","message_id":"s3","body":{"media":{"file_id":"f3","type":"file","name":"a.txt"}}})");
  auto file = s().message("s3");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->kind(), Kind::fileNotif);
  EXPECT_EQ(file->senderKandroId(), "me");
  EXPECT_EQ(file->fileName(), "a.txt");
  EXPECT_FALSE(file->sealedMediaJSON()) << "no key, no sealed description";
  EXPECT_FALSE(file->mediaType()) << "a file gets no media fields";

  for (const char* bad :
       {"not json", R"({"peer":"dave","message_id":"s4"})",
        R"({"peer":"dave","message_id":"s4","body":{"media":{"type":"x"}}})",
        R"({"peer":"","message_id":"s4","body":{"media":{"file_id":"f","type":"x"}}})"}) {
    SCOPED_TRACE(bad);
    vm_->media().recordSealedMediaSent(bad);
  }
  EXPECT_FALSE(chatOf("dave"));
  EXPECT_FALSE(chatOf(""));
}

}  // namespace
}  // namespace kandro::state::testing
