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
    screen_->selection()->selectMessage(idOf(rows.front()));
    for (std::size_t i = 1; i < rows.size(); ++i)
      screen_->selection()->toggleSelection(idOf(rows[i]));
    ASSERT_TRUE(screen_->selection()->isSelecting());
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
  EXPECT_EQ(screen_->selection()->selectionText(
                {idOf(third), idOf(file), gone, idOf(first), idOf(empty), idOf(second)}),
            "one\ntwo\nthree");
  EXPECT_EQ(screen_->selection()->selectionText({idOf(file)}), "");

  select({third, first});
  screen_->selection()->copySelected();
  EXPECT_FALSE(screen_->selection()->isSelecting());
  EXPECT_TRUE(screen_->selection()->selectedMessageIds().isEmpty());
}

TEST_F(SelectionTest, QuoteTakesTheKnownMessagesInTimeOrder) {
  addContact("bob", "Bobby");
  vm_->setContacts(s().chats().allContacts());
  auto later = text("w2", 20, "later", /*own=*/true);
  auto unsent = text("", 15, "not on the service");
  auto earlier = text("w1", 10, "earlier");
  ASSERT_TRUE(ctx().save().ok());

  select({later, unsent, earlier});
  screen_->selection()->quoteSelected();
  EXPECT_FALSE(screen_->selection()->isSelecting());
  const auto& quote = chatVM_->composer()->pendingQuote();
  ASSERT_EQ(quote.size(), 2u);
  EXPECT_EQ(quote[0].messageId, "w1");
  EXPECT_EQ(quote[0].senderName, "Bobby");
  EXPECT_EQ(quote[0].ts, store::millisSince1970(store::dateFromSeconds(10)));
  EXPECT_EQ(quote[1].messageId, "w2");
  EXPECT_EQ(quote[1].senderId, "me");
  EXPECT_TRUE(screen_->composer()->isInputFocused());

  // Nothing the service knows: the waiting quote stays, selection mode ends.
  select({unsent});
  screen_->selection()->quoteSelected();
  EXPECT_FALSE(screen_->selection()->isSelecting());
  EXPECT_EQ(chatVM_->composer()->pendingQuote().size(), 2u);
}

TEST_F(SelectionTest, ForwardSendsTheSelectionAsOneBatchInTimeOrder) {
  auto c = text("w3", 30, "c");
  auto a = text("w1", 10, "a");
  auto b = text("w2", 20, "b");
  ASSERT_TRUE(ctx().save().ok());
  select({c, a, b});
  screen_->selection()->requestForward(screen_->selection()->selectedMessageIds());
  EXPECT_TRUE(screen_->selection()->showForwardSheet());
  screen_->selection()->forwardSelected("carol");
  EXPECT_FALSE(screen_->selection()->showForwardSheet());
  EXPECT_FALSE(screen_->selection()->isSelecting());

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
  screen_->selection()->requestForward({idOf(m)});
  EXPECT_TRUE(screen_->selection()->showForwardSheet());
  EXPECT_FALSE(screen_->selection()->isSelecting());
  screen_->selection()->dismissForwardSheet();
  EXPECT_FALSE(screen_->selection()->showForwardSheet());
  EXPECT_TRUE(screen_->selection()->selectedMessageIds().isEmpty());

  select({m});
  screen_->selection()->requestForward(screen_->selection()->selectedMessageIds());
  screen_->selection()->dismissForwardSheet();
  EXPECT_TRUE(screen_->selection()->isSelecting());
  EXPECT_EQ(screen_->selection()->selectedMessageIds().size(), 1);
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
    EXPECT_EQ(screen_->selection()->senderNameFor(c.id).toStdString(), c.name);
  }
  chat::testing::sessionOf(*chatVM_).setSelfId("alice");
  EXPECT_EQ(screen_->selection()->senderNameFor("me"), "alice");
  EXPECT_EQ(screen_->selection()->senderNameFor("alice"), "alice");
}

TEST_F(SelectionTest, TheMessageDialogFollowsRoleAndOwnMessages) {
  auto room = s().chats().ensureRoomChat("g-room", store::ChatKind::group);
  room->setGroupRole("member");
  auto own = addMessage(*room, "w1", 1, store::KandroChatMessage::MessageKind::text, true, "me");
  auto theirs = addMessage(*room, "w2", 2);
  ASSERT_TRUE(ctx().save().ok());
  vm_->reloadChats();
  auto screen = screenFor(*room);
  ChatScreenSelection* selection = screen->selection();
  const QString gone = QString::fromStdString(store::Uuid::random().toString());

  selection->requestDeleteMessages({QString::fromStdString(own->id().toString()), gone});
  EXPECT_TRUE(selection->showDeleteScopeDialog());
  EXPECT_EQ(selection->deleteDialogTitle(), "Delete 2 message(s)");
  EXPECT_TRUE(selection->deleteDialogForEveryone());

  selection->requestDeleteMessages({QString::fromStdString(own->id().toString()),
                                    QString::fromStdString(theirs->id().toString())});
  EXPECT_FALSE(selection->deleteDialogForEveryone());
  EXPECT_EQ(selection->deleteDialogMessage(), "The message is removed from this device only.");

  selection->requestDeleteMessages({gone});
  EXPECT_FALSE(selection->deleteDialogForEveryone());
}

TEST_F(SelectionTest, ClosingTheMessageDialogDropsOnlyARowsSelection) {
  auto m = addMessage(*chat_, "w1", 1);
  ASSERT_TRUE(ctx().save().ok());
  ChatScreenSelection* selection = screen_->selection();
  const QString id = QString::fromStdString(m->id().toString());

  // A row's delete action, then Cancel (or Escape): nothing stays selected,
  // but only on a later turn.
  selection->requestDeleteMessages({id});
  selection->setShowDeleteScopeDialog(false);
  EXPECT_EQ(selection->selectedMessageIds().size(), 1);
  QCoreApplication::processEvents();
  EXPECT_TRUE(selection->selectedMessageIds().isEmpty());

  // From selection mode the selection stays.
  selection->setSelecting(true);
  selection->requestDeleteMessages({id});
  selection->setShowDeleteScopeDialog(false);
  QCoreApplication::processEvents();
  EXPECT_EQ(selection->selectedMessageIds().size(), 1);
  EXPECT_TRUE(selection->isSelecting());

  // Cancel of selection mode leaves it and empties the selection.
  selection->cancelSelection();
  EXPECT_FALSE(selection->isSelecting());
  EXPECT_TRUE(selection->selectedMessageIds().isEmpty());
}

TEST_F(SelectionTest, DeleteForMeRemovesTheSelectedMessagesAndLeavesSelection) {
  auto m = addMessage(*chat_, "w1", 1);
  addMessage(*chat_, "w2", 2);
  ASSERT_TRUE(ctx().save().ok());
  ChatScreenSelection* selection = screen_->selection();
  selection->setSelecting(true);
  selection->requestDeleteMessages({QString::fromStdString(m->id().toString())});
  selection->deleteSelected("for_me");
  EXPECT_FALSE(selection->isSelecting());
  EXPECT_TRUE(selection->selectedMessageIds().isEmpty());
  EXPECT_EQ(s().messages().messageCount(chat_->id(), 10), 1);
}

}  // namespace
}  // namespace kandro::chat
