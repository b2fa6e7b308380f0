// Runs under dbus-run-session: the test notification server and the service
// meet on a private session bus.
#include "app/platform/push_notification_service.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/client/app_notifications.h"
#include "app/client/push_notification_wiring.h"
#include "app/platform/app_paths.h"
#include "app/platform/badge_count.h"
#include "app/platform/stored_settings.h"
#include "testing/notifications/notification_server.h"

namespace kandro::app {
namespace {

class PushNotificationServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server_.ok()) << "no session bus: run under dbus-run-session";
    connectPushNotifications(service_, notices_);
  }

  // Posts one notification and waits for the server to have it.
  uint post(const QString& roomId, const QString& senderId) {
    const size_t before = server_.notifications().size();
    service_.notifyIncoming("Bob", "hi", roomId, senderId);
    EXPECT_TRUE(QTest::qWaitFor([&] { return server_.notifications().size() > before; }, 5000));
    // The service learns the id from the reply, just after the server saw it.
    const uint id = server_.notifications().back().id;
    EXPECT_TRUE(QTest::qWaitFor([&] { return service_.isShown(id); }, 5000));
    return id;
  }

  testing::NotificationServer server_;
  AppNotifications notices_;
  PushNotificationService service_{QDBusConnection::sessionBus()};
};

TEST_F(PushNotificationServiceTest, ClickingOpensTheChatAndDismissingOpensNothing) {
  QSignalSpy opened(&service_, &PushNotificationService::chatTapped);
  const uint clicked = post("", "bob");
  EXPECT_EQ(server_.notifications().back().summary, "Bob");
  EXPECT_TRUE(server_.notifications().back().actions.contains("default"));
  server_.invoke(clicked, "default");
  ASSERT_TRUE(QTest::qWaitFor([&] { return opened.count() == 1; }, 5000));
  EXPECT_EQ(service_.takeTappedChat(), QString("bob"));
  EXPECT_EQ(service_.takeTappedChat(), std::nullopt);

  struct Case {
    const char* name;
    QString roomId, senderId, action;
    bool dismiss;
    std::optional<QString> tapped;
  };
  const Case cases[] = {
      {"room id wins", "room-1", "bob", "default", false, "room-1"},
      {"dismissed", "", "bob", "", true, std::nullopt},
      {"other action", "", "bob", "reply", false, std::nullopt},
      {"no chat id", "", "", "default", false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    opened.clear();
    const uint id = post(c.roomId, c.senderId);
    if (c.dismiss) {
      server_.dismiss(id);
    } else {
      server_.invoke(id, c.action);
    }
    // Every answer lets go of the notification, after any open it causes.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !service_.isShown(id); }, 5000));
    EXPECT_EQ(opened.count(), c.tapped ? 1 : 0);
    EXPECT_EQ(service_.takeTappedChat(), c.tapped);
  }
}

TEST_F(PushNotificationServiceTest, ACallsButtonsGoToItsPosterAndItIsTakenBack) {
  QSignalSpy opened(&service_, &PushNotificationService::chatTapped);
  QSignalSpy chosen(&service_, &PushNotificationService::actionInvoked);
  DesktopNotice ring;
  ring.title = "Bob";
  ring.body = "Voice call";
  ring.senderId = "bob";
  ring.category = "call.incoming";
  ring.actions = {{"accept", "Accept"}, {"decline", "Decline"}};
  ring.tag = "call-1";
  ring.urgent = true;
  service_.notify(ring);
  ASSERT_TRUE(QTest::qWaitFor([&] { return server_.notifications().size() == 1; }, 5000));
  const auto& shown = server_.notifications().back();
  EXPECT_EQ(shown.actions,
            (QStringList{"default", "Open", "accept", "Accept", "decline", "Decline"}));
  EXPECT_EQ(shown.hints.value("category").toString(), "call.incoming");
  EXPECT_EQ(shown.hints.value("urgency").toInt(), 2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return service_.isShown(shown.id); }, 5000));

  // A button goes to the poster with the tag; it opens no chat.
  server_.invoke(shown.id, "decline");
  ASSERT_TRUE(QTest::qWaitFor([&] { return chosen.count() == 1; }, 5000));
  EXPECT_EQ(chosen[0], (QVariantList{"call-1", "decline"}));
  EXPECT_EQ(opened.count(), 0);

  // Taken back once shown, and also while its id is still on its way.
  ring.tag = "call-2";
  service_.notify(ring);
  ASSERT_TRUE(QTest::qWaitFor([&] { return server_.notifications().size() == 2; }, 5000));
  const uint second = server_.notifications().back().id;
  ASSERT_TRUE(QTest::qWaitFor([&] { return service_.isShown(second); }, 5000));
  service_.close("call-2");
  ring.tag = "call-3";
  service_.notify(ring);
  service_.close("call-3");
  ASSERT_TRUE(QTest::qWaitFor([&] { return server_.closed().size() == 2; }, 5000));
  EXPECT_EQ(server_.closed()[0], second);
  EXPECT_EQ(server_.closed()[1], server_.notifications().back().id);
  EXPECT_FALSE(service_.isShown(server_.notifications().back().id));
}

TEST_F(PushNotificationServiceTest, ABodyIsEscapedOnlyWhereTheServerReadsMarkup) {
  const QString text = "<b>5 < 6</b> & <a href=\"x\">y</a>";
  service_.notifyIncoming("Bob", text, "", "bob");
  ASSERT_TRUE(QTest::qWaitFor([&] { return server_.notifications().size() == 1; }, 5000));
  EXPECT_EQ(server_.notifications().back().body, text);

  server_.setCapabilities({"actions", "body", "body-markup"});
  PushNotificationService marked(QDBusConnection::sessionBus());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !marked.capabilities().isEmpty(); }, 5000));
  marked.notifyIncoming("Bob", text, "", "bob");
  ASSERT_TRUE(QTest::qWaitFor([&] { return server_.notifications().size() == 2; }, 5000));
  EXPECT_EQ(server_.notifications().back().body,
            "&lt;b&gt;5 &lt; 6&lt;/b&gt; &amp; &lt;a href=&quot;x&quot;&gt;y&lt;/a&gt;");
}

TEST_F(PushNotificationServiceTest, LogoutClearsTheTokenAndTheBadge) {
  openUserSettings()->setValue("kandro_apns_device_token_hex", "abcd");
  service_.setBadgeCount(5);
  EXPECT_EQ(openAppGroupSettings()->value(app::stored::kBadgeCount.key).toInt(), 5);
  emit notices_.userDidLogout("test");
  EXPECT_FALSE(openUserSettings()->contains("kandro_apns_device_token_hex"));
  EXPECT_EQ(openAppGroupSettings()->value(app::stored::kBadgeCount.key).toInt(), 0);
  service_.setBadgeCount(-3);
  EXPECT_EQ(openAppGroupSettings()->value(app::stored::kBadgeCount.key).toInt(), 0);
}

}  // namespace
}  // namespace kandro::app

int main(int argc, char** argv) {
  QTemporaryDir home;
  if (!home.isValid()) return 2;
  qputenv("HOME", home.path().toUtf8());
  qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
  qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
  QCoreApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
