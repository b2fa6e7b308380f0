// The service's delete and clear commands.
#include <array>

#include "app/state/app_state_test_support.h"

namespace kandro::state::testing {
namespace {

using Kind = store::KandroChatMessage::MessageKind;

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
  auto chat = s().chats().ensureChat("alice");
  auto file = addMessage(*chat, "m1", 10, Kind::fileNotif);
  file->setFileId("f1");
  addMessage(*chat, "m2", 11);
  ASSERT_TRUE(ctx().save().ok());
  updated_.clear();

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
    auto chat = s().chats().ensureChat(peer);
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
  auto chat = s().chats().ensureChat("alice");
  chat->setCreatedAt(clock_->now());
  ASSERT_TRUE(ctx().save().ok());
  updated_.clear();
  const int version = vm_->chatsVersion();
  vm_->deletions().onChatCleared(clear("alice", nowSeconds() - 60, "delete_for_both"));
  EXPECT_TRUE(chatOf("alice"));
  EXPECT_EQ(vm_->chatsVersion(), version + 1);
  // Nothing of the chat was written: nothing is announced.
  EXPECT_TRUE(updated_.empty());
  vm_->deletions().onChatCleared(clear("nobody", nowSeconds(), "delete_for_me"));
  EXPECT_TRUE(updated_.empty());
}

}  // namespace
}  // namespace kandro::state::testing
