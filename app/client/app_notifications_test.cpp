#include "app/client/app_notifications.h"

#include <array>
#include <chrono>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QMetaMethod>
#include <QTemporaryDir>
#include <QThread>

#include "app/client/confirmation_link_routing.h"
#include "app/client/pending_tokens.h"
#include "app/platform/app_paths.h"
#include "app/platform/badge_count.h"
#include "app/platform/stored_settings.h"

namespace kandro::app {
namespace {

// Runs the main thread's events until `done` holds or a generous limit.
template <typename Pred>
bool processUntil(Pred done) {
  QDeadlineTimer deadline(30'000);
  while (!done() && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  return done();
}

TEST(AppNotificationsTest, NamesAreExactlyTheBusSignals) {
  std::set<std::string> names(kNotificationNames.begin(), kNotificationNames.end());
  EXPECT_EQ(names.size(), kNotificationNames.size());
  std::set<std::string> signalNames;
  const QMetaObject& mo = AppNotifications::staticMetaObject;
  for (int i = mo.methodOffset(); i < mo.methodCount(); ++i) {
    if (mo.method(i).methodType() == QMetaMethod::Signal) {
      signalNames.insert(mo.method(i).name().toStdString());
    }
  }
  EXPECT_EQ(signalNames, names);
}

TEST(AppNotificationsTest, PostsFromOtherThreadsArriveOnTheBusThreadInOrder) {
  AppNotifications bus;
  ASSERT_EQ(bus.thread(), QCoreApplication::instance()->thread());
  QStringList seen;
  bool allOnMain = true;
  QObject receiver;
  QObject::connect(&bus, &AppNotifications::showChat, &receiver, [&](const QString& id) {
    allOnMain = allOnMain && QThread::currentThread() == bus.thread();
    seen.append(id);
  });
  QObject::connect(&bus, &AppNotifications::showMediaViewer, &receiver,
                   [&](const QString& path, bool isVideo, bool loops) {
                     seen.append(QString("%1/%2/%3").arg(path).arg(isVideo).arg(loops));
                   });
  // The process's bus hears none of this bus's posts.
  QStringList onProcessBus;
  QObject::connect(&AppNotifications::instance(), &AppNotifications::showChat, &receiver,
                   [&](const QString& id) { onProcessBus.append(id); });
  std::thread poster([&bus] {
    for (int i = 0; i < 5; ++i) {
      bus.post([i](AppNotifications& b) { emit b.showChat(QString("chat-%1").arg(i)); });
    }
    bus.post([](AppNotifications& b) { emit b.showMediaViewer("/tmp/a.gif", false, true); });
  });
  poster.join();
  ASSERT_TRUE(processUntil([&] { return seen.size() == 6; }));
  EXPECT_TRUE(allOnMain);
  EXPECT_EQ(seen,
            (QStringList{"chat-0", "chat-1", "chat-2", "chat-3", "chat-4", "/tmp/a.gif/0/1"}));

  // On the bus's thread a post is delivered at once.
  bus.post([](AppNotifications& b) { emit b.showChat("now"); });
  EXPECT_EQ(seen.last(), "now");
  EXPECT_TRUE(onProcessBus.isEmpty());

  // postToProcess() posts on the process's bus only.
  AppNotifications::postToProcess([](AppNotifications& b) { emit b.showChat("process"); });
  EXPECT_EQ(onProcessBus, QStringList{"process"});
  EXPECT_EQ(seen.last(), "now");
}

TEST(PendingTokenTest, SetReplacesTakeEmptiesClearDrops) {
  PendingToken t;
  EXPECT_FALSE(t.take());
  t.set("one");
  t.set("two");
  EXPECT_EQ(t.take(), QString("two"));
  EXPECT_FALSE(t.take());
  t.set("three");
  t.clear();
  EXPECT_FALSE(t.take());
}

TEST(PendingTokenTest, ConfirmationTokenIsActedOnOnce) {
  struct Case {
    const char* name;
    ConfirmationKind kind;
    PendingToken& (*holder)();
  };
  const std::array<Case, 3> kCases{{
      {"e-mail change", ConfirmationKind::emailChange, &PendingEmailChangeToken},
      {"recovery redeem", ConfirmationKind::recoveryRedeem, &PendingRecoveryRedeemToken},
      {"registration", ConfirmationKind::registration, &PendingRegistrationToken},
  }};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    AppNotifications bus;
    // Window running: its observer clears the holder and uses the token.
    QStringList used;
    {
      QObject window;
      const auto observe = [&](const QString& token) {
        c.holder().clear();
        used.append(token);
      };
      QObject::connect(&bus, &AppNotifications::emailChangeConfirmationTokenReceived, &window,
                       observe);
      QObject::connect(&bus, &AppNotifications::recoveryRedeemTokenReceived, &window, observe);
      QObject::connect(&bus, &AppNotifications::registrationConfirmationTokenReceived, &window,
                       observe);
      deliverConfirmationToken(bus, c.kind, "tok-1");
    }
    EXPECT_EQ(used, QStringList{"tok-1"});
    // A later start-up finds nothing to do.
    EXPECT_FALSE(c.holder().take());

    // No window yet: the start-up task takes the latest token.
    deliverConfirmationToken(bus, c.kind, "tok-2");
    deliverConfirmationToken(bus, c.kind, "tok-3");
    EXPECT_EQ(c.holder().take(), QString("tok-3"));
    EXPECT_EQ(used, QStringList{"tok-1"});
  }
}

TEST(PendingTokenTest, ConfirmationLinkIsRoutedByItsType) {
  struct Case {
    const char* link;
    const char* notification;  // "" when none is posted
    PendingToken* holder;      // where the token is parked, or none
  };
  const std::array<Case, 6> kCases{{
      {"https://kandro.org/confirm?token=t1", "registration", &PendingRegistrationToken()},
      {"https://kandro.org/confirm?type=email_change&token=t1", "emailChange",
       &PendingEmailChangeToken()},
      // Types are matched exactly: anything else is a registration token.
      {"https://kandro.org/confirm?type=EMAIL_CHANGE&token=t1", "registration",
       &PendingRegistrationToken()},
      {"https://Kandro.org/confirm?token=t1&type=recovery_redeem", "recovery",
       &PendingRecoveryRedeemToken()},
      {"https://kandro.org/confirm/?type=email_change&token=t1", "", nullptr},
      {"https://kandro.org/confirm?token=&token=t1", "", nullptr},
  }};
  AppNotifications bus;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.link);
    QStringList posted;
    QObject window;
    QObject::connect(&bus, &AppNotifications::emailChangeConfirmationTokenReceived, &window,
                     [&](const QString& t) { posted << "emailChange:" + t; });
    QObject::connect(&bus, &AppNotifications::recoveryRedeemTokenReceived, &window,
                     [&](const QString& t) { posted << "recovery:" + t; });
    QObject::connect(&bus, &AppNotifications::registrationConfirmationTokenReceived, &window,
                     [&](const QString& t) { posted << "registration:" + t; });
    handleConfirmationLink(bus, QString::fromLatin1(c.link));
    const QString want = QString::fromLatin1(c.notification);
    EXPECT_EQ(posted, want.isEmpty() ? QStringList{} : QStringList{want + ":t1"});
    for (PendingToken* holder :
         {&PendingRegistrationToken(), &PendingEmailChangeToken(), &PendingRecoveryRedeemToken()}) {
      EXPECT_EQ(holder->take(), holder == c.holder ? std::optional<QString>("t1") : std::nullopt);
    }
  }
}

TEST(BadgeCountTest, NeverNegative) {
  QTemporaryDir dir;
  struct Case {
    const char* name;
    int64_t n;
    qint64 want;
  };
  constexpr std::array<Case, 3> kCases{{{"negative", -3, 0}, {"positive", 7, 7}, {"zero", 0, 0}}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    setBadgeCount(c.n, dir.path());
    EXPECT_EQ(openAppGroupSettingsIn(dir.path())->value(app::stored::kBadgeCount.key).toLongLong(),
              c.want);
  }
  setBadgeCount(5);
  EXPECT_EQ(openAppGroupSettings()->value(app::stored::kBadgeCount.key).toLongLong(), 5);
}

TEST(BadgeCountTest, MissingGroupSuiteStoresNothing) {
  QTemporaryDir dir;
  QFile blocker(dir.path() + "/file");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  setBadgeCount(4, dir.path() + "/file/group");
  EXPECT_FALSE(QFile::exists(dir.path() + "/file/group/defaults.ini"));
}

}  // namespace
}  // namespace kandro::app
