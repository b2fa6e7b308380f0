// The card, the address-book picker and the blocked list under the model
// tester: the card's block goes to the service and comes back when refused.
#include <gtest/gtest.h>

#include <QAbstractItemModelTester>

#include "app/client/app_notifications.h"
#include "app/contacts/address_book_picker_model.h"
#include "app/contacts/blocked_users_model.h"
#include "app/contacts/contact_card_model.h"
#include "app/people/contacts/contacts_service_fixture.h"

namespace kandro::contacts {
namespace {

using testing_support::ContactsServiceTest;
using testing_support::pumpUntil;

TEST(AddressBookPickerModel, ListsTheFileInOrderAndHandsOverAPerson) {
  AddressBookPickerModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  EXPECT_TRUE(model.isLoading());
  ::testing::internal::CaptureStdout();
  model.load(QStringLiteral(CONTACTS_TESTDATA "/people.vcf"));
  const std::string printed = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(printed, "Failed to fetch contacts: card 4 is not UTF-8 text\n");
  EXPECT_FALSE(model.isLoading());
  ASSERT_EQ(model.rowCount(), 6);
  EXPECT_EQ(model.index(0).data(AddressBookPickerModel::NameLineRole).toString(), " ");
  EXPECT_EQ(model.index(1).data(AddressBookPickerModel::NameLineRole).toString(), "Ann Arbor");
  EXPECT_EQ(model.index(2).data(AddressBookPickerModel::FirstPhoneRole).toString(),
            "+44 20 7946 0001");
  EXPECT_EQ(model.index(4).data(AddressBookPickerModel::FirstPhoneRole).toString(), "");
  const QVariantMap anna = model.person(2);
  EXPECT_EQ(anna["phoneNumbers"].toStringList().size(), 2);
  EXPECT_TRUE(model.person(6).isEmpty());

  ::testing::internal::CaptureStdout();
  model.load(QStringLiteral("/nonexistent/people.vcf"));
  EXPECT_EQ(::testing::internal::GetCapturedStdout().rfind("Failed to fetch contacts: ", 0), 0u);
  EXPECT_EQ(model.rowCount(), 0);
}

class ContactViewsTest : public ContactsServiceTest {};

TEST_F(ContactViewsTest, BlockedUsersInCodePointOrderUnderTheirNames) {
  connect(one, "tok-a1");
  ASSERT_TRUE(settled(one));
  auto c = one.device->add("b_named", 1, false, "Bea");
  BlockedUsersModel model;
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  model.setStorage(&one.store());
  model.setBlockList(one.device->blockList.get());
  EXPECT_TRUE(model.isEmpty());
  for (const char* id : {"b_named", "ab", "a", "_x", "9z", "é"}) {
    one.device->blockList->setBlocked(id, true);
  }
  std::vector<std::string> rows;
  for (int i = 0; i < model.rowCount(); ++i) {
    rows.push_back(model.index(i).data(BlockedUsersModel::NameRole).toString().toStdString());
  }
  EXPECT_EQ(rows, (std::vector<std::string>{"9z", "_x", "a", "ab", "Bea", "é"}));
  EXPECT_EQ(model.index(4).data(BlockedUsersModel::UserIdRole).toString(), "b_named");
  model.unblock("b_named");
  ASSERT_TRUE(pumpUntil([&] { return one.device->blockList->asked().empty(); }));
  EXPECT_EQ(model.rowCount(), 5);
}

TEST_F(ContactViewsTest, TheCardBlocksAndARefusalRollsItBack) {
  connect(one, "tok-a1");
  ASSERT_TRUE(settled(one));
  auto self = one.device->add("alice", 1, false, "Me");
  auto bob = one.device->add("bob", 1, false, "Bob");
  app::AppNotifications bus;
  ContactCardModel card;
  card.setNotices(&bus);
  card.setStorage(&one.store());
  card.setBlockList(one.device->blockList.get());
  card.setContactId(QString::fromStdString(bob->id().toString()));
  EXPECT_TRUE(card.blockAvailable());
  EXPECT_EQ(card.initials(), "B");
  card.block(true);
  EXPECT_TRUE(card.blocked());
  ASSERT_TRUE(pumpUntil([&] { return one.device->blockList->asked().empty(); }));
  EXPECT_TRUE(card.blocked());

  // The service refuses to block the account itself: back to "Block".
  card.setContactId(QString::fromStdString(self->id().toString()));
  card.block(true);
  EXPECT_TRUE(card.blocked());
  ASSERT_TRUE(pumpUntil([&] { return !card.blocked(); }));

  // Mute and the message tile work on the direct chat, made when needed.
  // The store announces the chat it makes (so that the app state lists it)
  // before it is shown: a selection of a chat the list does not hold is
  // dropped.
  std::vector<std::pair<std::string, QString>> heard;
  store::StoreSubscription announced;
  announced.listen(one.store().announcements(), [&](const store::StoreChange& change) {
    for (const auto& entry : change.chats) {
      heard.emplace_back("announced", QString::fromStdString(entry.first.toString()));
    }
  });
  QObject::connect(&bus, &app::AppNotifications::showChat, &card,
                   [&](const QString& id) { heard.emplace_back("show", id); });
  EXPECT_FALSE(card.isMuted());
  card.toggleMute();
  EXPECT_TRUE(card.isMuted());
  // The room of a call placed from the card: the same chat, not shown.
  const QString room = card.directChatId();
  EXPECT_FALSE(room.isEmpty());
  const QString chatId = card.openChat();
  EXPECT_EQ(chatId, room);
  EXPECT_FALSE(chatId.isEmpty());
  EXPECT_EQ(one.store().chats().allChats().size(), 1u);
  ASSERT_TRUE(pumpUntil([&] { return !heard.empty() && heard.back().first == "show"; }));
  EXPECT_EQ(heard.front(), (std::pair<std::string, QString>{"announced", chatId}));
  for (const auto& [what, id] : heard) EXPECT_EQ(id, chatId) << what;
}

}  // namespace
}  // namespace kandro::contacts
