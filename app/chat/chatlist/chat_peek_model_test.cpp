#include "app/chat/chatlist/chat_peek_model.h"

#include <gtest/gtest.h>

#include "app/chat/chatlist/chat_list_test_support.h"
#include "app/client/app_notifications.h"

namespace kandro::chat {
namespace {

using store::KandroChatMessage;

class ChatPeekModelTest : public testing::ChatListFixture {
 protected:
  void SetUp() override {
    ChatListFixture::SetUp();
    peek_ = std::make_unique<ChatPeekModel>();
    peekTester_ = std::make_unique<QAbstractItemModelTester>(
        peek_.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    peek_->setStorage(&storage_);
    peek_->setAppViewModel(appVM_.get());
    peek_->setChatViewModel(vm_.get());
  }
  void TearDown() override {
    peekTester_.reset();
    peek_.reset();
    ChatListFixture::TearDown();
  }

  store::MessagePtr addText(const store::Chat& chat, int n, const std::string& wireId) {
    auto m = KandroChatMessage::make(
        store::Uuid::random(), chat.id(), KandroChatMessage::MessageKind::text, "bob", false,
        KandroChatMessage::FileState::idle, store::dateFromSeconds(1'000'000 + n));
    m->setBody("m" + std::to_string(n));
    m->setMessageId(wireId);
    context_->insert(m);
    return m;
  }

  QVariantMap row(int i) const {
    return peek_->data(peek_->index(i), ChatPeekModel::MessageRole).toMap();
  }

  std::unique_ptr<ChatPeekModel> peek_;
  std::unique_ptr<QAbstractItemModelTester> peekTester_;
};

TEST_F(ChatPeekModelTest, ShowsTheNewestHundredOldestFirst) {
  auto chat = addChat("bob", "Bob", 100);
  for (int n = 0; n < 250; ++n) addText(*chat, n, "w" + std::to_string(n));
  ASSERT_TRUE(context_->save().ok());
  appVM_->reloadChats();
  peek_->setChatId(QString::fromStdString(chat->id().toString()));
  ASSERT_EQ(peek_->count(), 100);
  EXPECT_EQ(row(0).value("body").toString(), "m150");
  EXPECT_EQ(row(99).value("body").toString(), "m249");
  EXPECT_EQ(peek_->title(), "Bob");
}

TEST_F(ChatPeekModelTest, ReloadsOnlyForItsOwnChat) {
  auto chat = addChat("bob", "Bob", 100);
  auto other = addChat("carol", "Carol", 50);
  addText(*chat, 1, "a");
  ASSERT_TRUE(context_->save().ok());
  appVM_->reloadChats();
  peek_->setChatId(QString::fromStdString(chat->id().toString()));
  ASSERT_EQ(peek_->count(), 1);

  // The store announces each save, whoever wrote it.
  addText(*other, 2, "elsewhere");
  ASSERT_TRUE(context_->save().ok());
  EXPECT_EQ(peek_->count(), 1);
  addText(*chat, 3, "b");
  ASSERT_TRUE(context_->save().ok());
  EXPECT_EQ(peek_->count(), 2);
}

TEST_F(ChatPeekModelTest, MessagesForwardedTogetherShowAsOneCard) {
  auto chat = addChat("bob", "Bob", 100);
  addText(*chat, 1, "before");
  for (int n = 2; n <= 4; ++n) {
    auto m = addText(*chat, n, "fw" + std::to_string(n));
    m->setForwardedBatchId("batch-1");
    m->setForwardedOriginalSenderId("carol");
    m->setForwardedOriginalMessageId("orig" + std::to_string(n));
  }
  addText(*chat, 5, "after");
  ASSERT_TRUE(context_->save().ok());
  appVM_->reloadChats();
  peek_->setChatId(QString::fromStdString(chat->id().toString()));
  ASSERT_EQ(peek_->count(), 3) << "a message, the card, a message";
  auto batchAt = [&](int i) {
    return peek_->data(peek_->index(i), ChatPeekModel::BatchRole).toMap();
  };
  EXPECT_TRUE(batchAt(0).isEmpty());
  EXPECT_TRUE(batchAt(2).isEmpty());
  const QVariantMap card = batchAt(1);
  const QVariantList shown = card.value("rows").toList();
  ASSERT_EQ(shown.size(), 3);
  EXPECT_EQ(shown[0].toMap().value("body").toString(), "m2");
  EXPECT_EQ(card.value("batchId").toString(), "batch-1");
  EXPECT_FALSE(card.value("title").toString().isEmpty());
  EXPECT_EQ(row(2).value("body").toString(), "m5");
  // A quote still finds a row inside the card.
  EXPECT_EQ(peek_->quotedRow("fw3").value("body").toString(), "m3");
}

TEST_F(ChatPeekModelTest, QuotedRowIsTheFirstWithTheWireId) {
  auto chat = addChat("bob", "Bob", 100);
  addText(*chat, 1, "dup");
  addText(*chat, 2, "dup");
  ASSERT_TRUE(context_->save().ok());
  appVM_->reloadChats();
  peek_->setChatId(QString::fromStdString(chat->id().toString()));
  EXPECT_EQ(peek_->quotedRow("dup").value("body").toString(), "m1");
  EXPECT_TRUE(peek_->quotedRow("missing").isEmpty());
}

TEST_F(ChatPeekModelTest, ActivePeekTellsTheAppState) {
  EXPECT_FALSE(appVM_->screen().peeking());
  peek_->setActive(true);
  EXPECT_TRUE(appVM_->screen().peeking());
  peek_->setActive(false);
  EXPECT_FALSE(appVM_->screen().peeking());
  peek_->setActive(true);
  // Closed by going away rather than by Close.
  peekTester_.reset();
  peek_.reset();
  EXPECT_FALSE(appVM_->screen().peeking());
}

}  // namespace
}  // namespace kandro::chat
