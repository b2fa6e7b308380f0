#include "app/entry/app_wiring_harness.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <cstdio>
#include <future>

#include "app/chat/activity_log.h"
#include "app/client/app_paths.h"
#include "app/client/e2ee_status.h"
#include "app/client/keychain_store.h"
#include "app/state/app_view_model.h"
#include "sdk/client/identity_client.h"
#include "sdk/mobile/identity_table.h"

namespace kandro::entry::testing {

void AppWiringHarness::startService(kandro::testing::ServiceOptions options) {
  service_.reset();
  service_ = std::make_unique<kandro::testing::TestService>(options);
  wsAddr_ = QString::fromStdString(service_->wsAddr());

  // Sign-in dials the identity service in every mode at the mode's own
  // port; the loopback service has each on an ephemeral port instead.
  kandro::client::IdentityDialer dialer = kandro::client::defaultIdentityDialer();
  auto* service = service_.get();
  const std::string ws = service_->wsAddr();
  dialer.addrFor = [service, ws](std::string_view addr, std::string_view mode) {
    if (addr != ws) return std::string(addr);
    const std::string own = service->addrFor(std::string(mode));
    return own.empty() ? ws : own;
  };
  kandro::mobile::setIdentityDialerForTest(dialer);
}

void AppWiringHarness::dumpActivityIfFailed() {
  if (!QTest::currentTestFailed()) return;
  for (const QString& line : kandro::chat::LogPanel::shared().lines()) {
    std::fprintf(stderr, "activity: %s\n", line.toUtf8().constData());
  }
}

void AppWiringHarness::stopService() {
  kandro::mobile::setIdentityDialerForTest(std::nullopt);
  service_.reset();
}

AppWiringHarness::Account AppWiringHarness::registerUser(const std::string& user) {
  using namespace std::chrono_literals;
  auto dialed = kandro::client::dialIdentityWith(
      {kandro::client::WithIdentityAddr(service_->wsAddr()), kandro::client::WithIdentityMode("ws"),
       kandro::client::WithIdentityInsecure(), kandro::client::WithIdentityTimeout(20s)},
      kandro::mobile::identityDialerInUse());
  if (!dialed.ok()) {
    qWarning() << "identity dial:" << dialed.error().message().c_str();
    return {};
  }
  auto& id = **dialed;
  const std::string email = user + "@example.org";
  auto check = id.RegisterCheckUsername(user);
  if (!check.ok() || !check->Available) return {};
  auto sent = id.RegisterSubmitEmail(user, email);
  if (!sent.err.ok()) return {};
  auto mail = service_->core().identity().mailbox(email);
  if (mail.empty()) return {};
  auto done = id.RegisterConfirm(mail.back());
  (void)id.Close();
  if (!done.err.ok()) return {};
  return {QString::fromStdString(user), QString::fromStdString(done.record.Password),
          QString::fromStdString(done.record.AccessToken)};
}

void AppWiringHarness::saveLoopbackConnection() {
  auto settings = kandro::app::openUserSettings();
  settings->setValue("kandro_saved_transport", "ws");
  settings->setValue("kandro_saved_skipTls", true);
}

void AppWiringHarness::rememberTermsAccepted(const QString& user) {
  kandro::app::openUserSettings()->setValue("kandro_terms_accepted_" + user,
                                            kandro::state::AppViewModel::kTermsVersion);
}

void AppWiringHarness::pointAtService(Launch& launch) { launch.chat().setAddr(wsAddr_); }

void AppWiringHarness::signIn(Launch& launch, const Account& account) {
  pointAtService(launch);
  launch.chat().setSelfId(account.user);
  launch.chat().connectWithPassword(account.password);
  QTRY_VERIFY_WITH_TIMEOUT(launch.chat().connected(), kWaitMs);
  // Until the service reports the history caught up, a store without chats
  // is in its first synchronisation, where incoming messages raise no unread
  // count: wait for it, so what the scenario sends next counts as new.
  auto* appVM = qobject_cast<kandro::state::AppViewModel*>(launch.models().appViewModel());
  QVERIFY(appVM);
  QTRY_VERIFY_WITH_TIMEOUT(!appVM->firstSync(), kWaitMs);
}

std::shared_ptr<kandro::app::KandroClient> AppWiringHarness::connectPeer(const Account& account,
                                                                         const QString& downloads,
                                                                         bool encrypted) {
  kandro::app::KandroClient::Config cfg;
  cfg.addr = wsAddr_;
  cfg.token = account.accessToken;
  cfg.mode = "ws";
  cfg.insecure = true;
  cfg.downloadDir = downloads;
  cfg.userId = account.user;
  kandro::app::KandroClient::Services services{
      std::make_shared<kandro::app::MemoryKeychainStore>(), {}, {}};
  if (!encrypted) services.enableE2EE = [](kandro::app::KandroClient&) {};
  auto client = std::make_shared<kandro::app::KandroClient>(cfg, std::move(services));
  // Connecting waits for the service, so it runs off the main thread.
  auto connected = std::async(std::launch::async, [&client] { return client->connect(); });
  if (!QTest::qWaitFor(
          [&] { return connected.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
          kWaitMs)) {
    return nullptr;
  }
  if (!connected.get().ok()) return nullptr;
  return client;
}

void AppWiringHarness::click(QQuickItem* item) {
  QVERIFY(item);
  QTRY_VERIFY(item->isVisible() && item->isEnabled());
  const QPointF centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
  QTest::mouseClick(item->window(), Qt::LeftButton, {}, centre.toPoint());
}

void AppWiringHarness::closeEncryptionNotice(Launch& launch) {
  if (!kandro::app::E2EEStatus::shared().showUpdateOtherDevices()) return;
  QTRY_VERIFY(launch.find<QQuickItem>("e2ee.noticeOk"));
  click(launch.find<QQuickItem>("e2ee.noticeOk"));
  QTRY_VERIFY(!kandro::app::E2EEStatus::shared().showUpdateOtherDevices());
}

void AppWiringHarness::typePassword(Launch& launch, const QString& password) {
  auto* field = launch.find<QQuickItem>("connect.password");
  QVERIFY(field);
  QVERIFY(QMetaObject::invokeMethod(field, "edited", Q_ARG(QString, password)));
}

void AppWiringHarness::saveScreenshotIfAsked(Launch& launch) {
  if (const QByteArray shot = qgetenv("KANDRO_SCREENSHOT"); !shot.isEmpty()) {
    QVERIFY(launch.window().grabWindow().save(QString::fromLocal8Bit(shot)));
  }
}

void AppWiringHarness::openChat(Launch& launch, const QByteArray& rowName,
                                QAbstractItemModel** rows) {
  *rows = nullptr;
  click(launch.find<QQuickItem>(rowName.constData()));
  QTRY_VERIFY(launch.find<QQuickItem>("chatDetail"));
  *rows = launch.find<QQuickItem>("chatDetail")->property("listModel").value<QAbstractItemModel*>();
}

void AppWiringHarness::closePeer(kandro::app::KandroClient& peer) {
  bool closed = false;
  peer.close([&closed] { closed = true; });
  QTRY_VERIFY_WITH_TIMEOUT(closed, kWaitMs);
}

int runScenarios(int argc, char** argv, const std::function<int(int, char**)>& run) {
  QTemporaryDir home;
  if (!home.isValid()) {
    return 2;
  }
  qputenv("HOME", home.path().toUtf8());
  kandro::entry::useDataFolder(home.path());
  // Only a private keyring started for the test may answer, never the user's.
  qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + home.path() + "/no-bus").toUtf8());
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("kandro"));
  return run(argc, argv);
}

}  // namespace kandro::entry::testing
