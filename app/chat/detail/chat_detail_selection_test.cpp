// The selection bar's actions over the real store and chat view model: what
// is copied, quoted and forwarded, in which order, and that each leaves
// selection mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "app/chat/detail/chat_screen_test_support.h"
#include "app/store/contact.h"
#include "app/store/forwarded_message_payload.h"

namespace kandro::chat {
namespace {

using MK = store::KandroChatMessage::MessageKind;

class SelectionTest : public testing::ChatScreenTest {
 protected:
  store::MessagePtr text(const std::string& wire, double at, const std::string& body,
                         bool own = false) {
    auto m = addMessage(*chat_, wire, at, MK::text, own, own ? "me" : "bob");
    m->setBody(body);
    return m;
  }

  static QString idOf(const store::MessagePtr& m) {
    return QString::fromStdString(m->id().toString());
  }

  // Enters selection mode with exactly these messages.
  void select(const std::vector<store::MessagePtr>& rows) {
    screen_->selectMessage(idOf(rows.front()));
    for (std::size_t i = 1; i < rows.size(); ++i) screen_->toggleSelection(idOf(rows[i]));
    ASSERT_TRUE(screen_->isSelecting());
  }

  void addContact(const std::string& kandroId, std::optional<std::string> given) {
    ctx().insert(store::Contact::make(store::Uuid::random(), kandroId, std::move(given),
                                      std::nullopt, std::nullopt, std::nullopt, std::nullopt, {},
                                      {}, std::nullopt, std::nullopt, std::nullopt,
                                      store::dateFromSeconds(1'700'000'000.0)));
    ASSERT_TRUE(ctx().save().ok());
  }
};

TEST_F(SelectionTest, CopyTakesTheTextsOldestFirstAndLeavesSelection) {
  auto third = text("w3", 30, "three");
  auto first = text("w1", 10, "one");
  auto file = addMessage(*chat_, "w4", 15, MK::fileNotif);
  auto second = text("w2", 20, "two");
  auto empty = addMessage(*chat_, "w5", 25, MK::text);
  ASSERT_TRUE(ctx().save().ok());
  const QString gone = QString::fromStdString(store::Uuid::random().toString());
  EXPECT_EQ(screen_->selectionText(
                {idOf(third), idOf(file), gone, idOf(first), idOf(empty), idOf(second)}),
            "one\ntwo\nthree");
  EXPECT_EQ(screen_->selectionText({idOf(file)}), "");

  select({third, first});
  screen_->copySelected();
  EXPECT_FALSE(screen_->isSelecting());
  EXPECT_TRUE(screen_->selectedMessageIds().isEmpty());
}

TEST_F(SelectionTest, QuoteTakesTheKnownMessagesInTimeOrder) {
  addContact("bob", "Bobby");
  vm_->setContacts(s().allContacts());
  auto later = text("w2", 20, "later", /*own=*/true);
  auto unsent = text("", 15, "not on the service");
  auto earlier = text("w1", 10, "earlier");
  ASSERT_TRUE(ctx().save().ok());

  select({later, unsent, earlier});
  screen_->quoteSelected();
  EXPECT_FALSE(screen_->isSelecting());
  const auto& quote = chatVM_->pendingQuote();
  ASSERT_EQ(quote.size(), 2u);
  EXPECT_EQ(quote[0].messageId, "w1");
  EXPECT_EQ(quote[0].senderName, "Bobby");
  EXPECT_EQ(quote[0].ts, store::millisSince1970(store::dateFromSeconds(10)));
  EXPECT_EQ(quote[1].messageId, "w2");
  EXPECT_EQ(quote[1].senderId, "me");
  EXPECT_TRUE(screen_->isInputFocused());

  // Nothing the service knows: the waiting quote stays, selection mode ends.
  select({unsent});
  screen_->quoteSelected();
  EXPECT_FALSE(screen_->isSelecting());
  EXPECT_EQ(chatVM_->pendingQuote().size(), 2u);
}

TEST_F(SelectionTest, ForwardSendsTheSelectionAsOneBatchInTimeOrder) {
  auto c = text("w3", 30, "c");
  auto a = text("w1", 10, "a");
  auto b = text("w2", 20, "b");
  ASSERT_TRUE(ctx().save().ok());
  select({c, a, b});
  screen_->requestForward(screen_->selectedMessageIds());
  EXPECT_TRUE(screen_->showForwardSheet());
  screen_->forwardSelected("carol");
  EXPECT_FALSE(screen_->showForwardSheet());
  EXPECT_FALSE(screen_->isSelecting());

  auto copies = rowsOf("carol");
  std::sort(copies.begin(), copies.end(), [](const auto& x, const auto& y) {
    return x->forwardedOriginalTimestamp() < y->forwardedOriginalTimestamp();
  });
  ASSERT_EQ(copies.size(), 3u);
  std::vector<std::string> bodies;
  for (const auto& m : copies) {
    bodies.push_back(m->body().value_or(""));
    EXPECT_EQ(m->forwardedBatchId(), copies.front()->forwardedBatchId());
    EXPECT_EQ(m->forwardedOriginalSenderId(), "bob");
  }
  EXPECT_EQ(bodies, (std::vector<std::string>{"a", "b", "c"}));
  ASSERT_TRUE(copies.front()->forwardedBatchId());
  EXPECT_EQ(copies.front()->forwardedOriginalMessageId(), "w1");
}

TEST_F(SelectionTest, ARowsForwardIsDroppedWithTheSheetASelectionStays) {
  auto m = text("w1", 10, "a");
  ASSERT_TRUE(ctx().save().ok());
  screen_->requestForward({idOf(m)});
  EXPECT_TRUE(screen_->showForwardSheet());
  EXPECT_FALSE(screen_->isSelecting());
  screen_->dismissForwardSheet();
  EXPECT_FALSE(screen_->showForwardSheet());
  EXPECT_TRUE(screen_->selectedMessageIds().isEmpty());

  select({m});
  screen_->requestForward(screen_->selectedMessageIds());
  screen_->dismissForwardSheet();
  EXPECT_TRUE(screen_->isSelecting());
  EXPECT_EQ(screen_->selectedMessageIds().size(), 1);
  EXPECT_TRUE(rowsOf("carol").empty());
}

TEST_F(SelectionTest, SenderNamesComeFromTheOwnIdAndTheContacts) {
  addContact("bob", "Bobby");
  addContact("dan", std::nullopt);
  struct Case {
    const char* id;
    const char* name;
  };
  constexpr std::array cases{Case{"me", "me"}, Case{"bob", "Bobby"}, Case{"dan", "dan"},
                             Case{"erin", "erin"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(screen_->senderNameFor(c.id).toStdString(), c.name);
  }
  chatVM_->setSelfId("alice");
  EXPECT_EQ(screen_->senderNameFor("me"), "alice");
  EXPECT_EQ(screen_->senderNameFor("alice"), "alice");
}

}  // namespace
}  // namespace kandro::chat
