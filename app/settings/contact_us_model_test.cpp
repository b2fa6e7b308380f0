#include "app/settings/contact_us_model.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QTemporaryDir>

#include "app/account/test_surfaces.h"
#include "app/client/app_notifications.h"
#include "app/store/chat.h"
#include "app/store/chat_store.h"
#include "app/store/storage_service.h"

namespace kandro::settings {
namespace {

using account::testing::FakeChatSurface;

class ContactUsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto ctx = store::openInMemoryChatStore();
    ASSERT_TRUE(ctx.ok()) << ctx.error().message();
    storage.configure(*ctx);
    model.setStorage(&storage);
    model.setNotices(&bus);
    model.openUrl = [this](const QUrl& url) {
      opened.push_back(url);
      return mailProgram;
    };
    announced.listen(storage.announcements(), [this](const store::StoreChange& change) {
      for (const auto& entry : change.chats) {
        events << "announced " + QString::fromStdString(entry.first.toString());
      }
    });
    QObject::connect(&bus, &app::AppNotifications::showChat, &model,
                     [this](const QString& id) { events << "show " + id; });
  }

  store::StorageService storage;
  store::StoreSubscription announced;
  app::AppNotifications bus;
  FakeChatSurface vm;
  ContactUsModel model;
  std::vector<QUrl> opened;
  bool mailProgram = true;
  QStringList events;
};

TEST_F(ContactUsTest, WithoutAModerationAccountOnlyMailIsOffered) {
  model.setVm(&vm);
  EXPECT_EQ(model.moderationAccount(), QString());
  EXPECT_EQ(model.openChat(), QString());
  QCoreApplication::processEvents();
  EXPECT_TRUE(events.isEmpty());
  EXPECT_TRUE(storage.chats().allChats().empty());

  model.openMail();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], QUrl("mailto:support@kandro.app"));
  EXPECT_FALSE(model.mailFailed());
}

TEST_F(ContactUsTest, AMailLinkNoProgramTakesIsShown) {
  mailProgram = false;
  model.openMail();
  EXPECT_TRUE(model.mailFailed());
  mailProgram = true;
  model.openMail();
  EXPECT_FALSE(model.mailFailed());
  EXPECT_EQ(opened.size(), 2u);
}

TEST_F(ContactUsTest, TheChatButtonOpensOneChatWithTheModerationAccount) {
  vm.moderator = "kandro-moderation";
  model.setVm(&vm);
  EXPECT_EQ(model.moderationAccount(), QString("kandro-moderation"));

  const QString first = model.openChat();
  ASSERT_FALSE(first.isEmpty());
  // The store announces the chat it made at once; it is shown on a later
  // turn.
  EXPECT_EQ(events, QStringList{"announced " + first});
  QCoreApplication::processEvents();
  EXPECT_EQ(events, (QStringList{"announced " + first, "show " + first}));

  // A second tap finds the same chat: nothing is written, it is shown again.
  EXPECT_EQ(model.openChat(), first);
  QCoreApplication::processEvents();
  ASSERT_EQ(storage.chats().allChats().size(), 1u);
  EXPECT_EQ(storage.chats().allChats()[0]->peerKandroId(), "kandro-moderation");
  EXPECT_EQ(events, (QStringList{"announced " + first, "show " + first, "show " + first}));
}

TEST_F(ContactUsTest, AnAccountThatWentAwayBeforeTheTapOpensNothing) {
  vm.moderator = "kandro-moderation";
  model.setVm(&vm);
  vm.moderator.clear();
  EXPECT_EQ(model.openChat(), QString());
  EXPECT_EQ(model.moderationAccount(), QString());
  QCoreApplication::processEvents();
  EXPECT_TRUE(events.isEmpty());
}

}  // namespace
}  // namespace kandro::settings
