// The account's own pages of the app, driven through the root window against
// the in-process loopback service: an e-mail change confirmed by a link that
// a second process of the program hands over, the e-mail, password and
// delete sheets, and the devices page signing out the other device (also with
// encryption on, where the signed-out device leaves the account's key
// record). One process per scenario, as the other scenario programs run.
#include <QApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "app/account/credential_changes.h"
#include "app/account/devices/devices_view_model.h"
#include "app/client/confirmation_link_routing.h"
#include "app/client/e2ee_message_marks.h"
#include "app/client/e2ee_status.h"
#include "app/client/e2ee_test_support.h"
#include "app/client/identity_service.h"
#include "app/client/kandro_client.h"
#include "app/entry/app_wiring_fixture.h"
#include "app/entry/instance_socket.h"
#include "app/entry/second_program_test_support.h"
#include "app/platform/app_paths.h"
#include "app/platform/keychain_store.h"
#include "app/root/root_view_model.h"
#include "app/state/app_view_model.h"
#include "share-extension/app_wake.h"
#include "testing/service/directory_routes.h"

using Tab = kandro::root::RootViewModel::Tab;

using kandro::entry::testing::kWaitMs;
using kandro::entry::testing::Launch;

class AccountWiringTest : public QObject, protected kandro::entry::testing::AppWiringHarness {
  Q_OBJECT

 private slots:
  void initTestCase() { startAppService(played_); }
  void cleanupTestCase() { stopService(); }
  void cleanup() { dumpActivityIfFailed(); }

  void emailChangeLinkFromASecondProcessIsConfirmed();
  void accountSheetsChangeEmailPasswordAndDelete();
  void devicesPageSignsOutTheOtherDevice();
  void signingOutALinkedDeviceTakesItOutOfTheKeyRecord();

 private:
  // Opens the devices page from the settings hub; its model, or null when a
  // step failed.
  kandro::account::DevicesViewModel* openDevicesPage(Launch& launch);
  // Signs the only other session out from its row, confirmed with the
  // account's recovery phrase, and waits until the list shows none.
  void signOutTheOtherSession(Launch& launch, kandro::account::DevicesViewModel& devices,
                              const QString& codeword, bool shots);
  // The device ids of `user`'s key record as the service holds it.
  QStringList recordDevices(const QString& user) const;

  std::shared_ptr<std::vector<kandro::sounds::testing::Played>> played_ =
      std::make_shared<std::vector<kandro::sounds::testing::Played>>();
};

void AccountWiringTest::emailChangeLinkFromASecondProcessIsConfirmed() {
  const Account alice = registerUser("alice");
  QVERIFY(!alice.codeword.isEmpty());
  saveLoopbackConnection();
  rememberTermsAccepted(alice.user);
  // The confirmation goes to the saved server.
  kandro::app::openUserSettings()->setValue("kandro_saved_addr", wsAddr_);

  Launch launch;
  QVERIFY(launch.ok());
  signIn(launch, alice);
  closeEncryptionNotice(launch);
  // This process is the running app: its socket takes the handed-over links.
  QTemporaryDir runtime;
  QVERIFY(runtime.isValid());
  qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
  kandro::entry::InstanceSocket socket(
      [&bus = launch.services().appNotifications()](const QString& link) {
        kandro::app::handleConfirmationLink(bus, link);
      });
  QVERIFY(socket.listen());
  QCOMPARE(QFile::permissions(kandro::share::appSocketPath()) &
               (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                QFileDevice::WriteOther),
           QFileDevice::Permissions());

  kandro::account::CredentialChanges* credentials = launch.chat().credentials();
  QVERIFY(credentials);
  const std::string newEmail = "alice.new@example.org";
  credentials->changeEmail(QString::fromStdString(newEmail), alice.codeword);
  QTRY_VERIFY_WITH_TIMEOUT(credentials->changeEmailSucceeded(), kWaitMs);
  const auto mail = service_->core().identity().mailbox(newEmail);
  QCOMPARE(mail.size(), size_t{1});
  QCOMPARE(service_->core().identity().emailOf(alice.user.toStdString()),
           std::string("alice@example.org"));

  // A second program started with the link hands it over and ends.
  const QString link =
      "https://kandro.org/confirm?type=email_change&token=" +
      QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(mail.front())));
  kandro::entry::testing::handLinkBySecondProgram(QStringLiteral(KANDRO_PROGRAM), runtime.path(),
                                                  link, kWaitMs);
  if (QTest::currentTestFailed()) return;

  auto* sheet = launch.find("sheet.emailChange");
  QVERIFY(sheet);
  QTRY_VERIFY_WITH_TIMEOUT(sheet->property("opened").toBool(), kWaitMs);
  auto* success = launch.find<QQuickItem>("emailConfirm.success");
  QVERIFY(success);
  QTRY_VERIFY_WITH_TIMEOUT(success->isVisible(), kWaitMs);
  QCOMPARE(service_->core().identity().emailOf(alice.user.toStdString()), newEmail);
  saveScreenshotIfAsked(launch);
  shoot(launch, "email-change-confirmed");
  click(launch.find<QQuickItem>("emailConfirm.done"));
  QTRY_VERIFY(!sheet->property("opened").toBool());
  QVERIFY(!launch.root().sheets()->showEmailChangeConfirm());
}

void AccountWiringTest::accountSheetsChangeEmailPasswordAndDelete() {
  const Account alice = registerUser("alice");
  QVERIFY(!alice.codeword.isEmpty());
  saveLoopbackConnection();
  rememberTermsAccepted(alice.user);
  Launch launch;
  QVERIFY(launch.ok());
  QVERIFY(QTest::qWaitForWindowExposed(&launch.window()));
  signIn(launch, alice);
  closeEncryptionNotice(launch);
  // The first launch left the connect page on the hub; otherwise it opens
  // from its row.
  QObject* hub = nullptr;
  auto openPanel = [&] {
    launch.root().setSelectedTab(Tab::Settings);
    QTRY_VERIFY((hub = launch.find("settings.hub")) != nullptr);
    auto shown = [&] {
      auto* button = launch.find<QQuickItem>("connect.changeEmail");
      return button && button->isVisible();
    };
    QTRY_VERIFY(!hub->property("busy").toBool());
    if (hub->property("depth").toInt() == 1) click(launch.find<QQuickItem>("settings.connect"));
    QTRY_VERIFY(shown());
    QTRY_VERIFY(!hub->property("busy").toBool());
  };
  openPanel();
  const QString wrong = "lamp wrong words";
  const QString mismatch = "That recovery phrase doesn't match this account";

  // E-mail: a wrong phrase is refused under the fields, which keep their
  // texts; the right one shows the sent page until Done.
  click(launch.find<QQuickItem>("connect.changeEmail"));
  auto* emailSheet = launch.find("connect.changeEmailSheet");
  QVERIFY(emailSheet);
  QTRY_VERIFY(emailSheet->property("opened").toBool());
  auto* send = launch.find<QQuickItem>("changeEmail.send");
  QVERIFY(send);
  QVERIFY(!send->isEnabled());
  launch.find<QQuickItem>("changeEmail.email")->setProperty("text", "alice.new@example.org");
  typeSecret(launch, "changeEmail.phrase", wrong);
  QTRY_VERIFY(send->isEnabled());
  click(send);
  auto* emailError = launch.find<QQuickItem>("changeEmail.error");
  QTRY_COMPARE_WITH_TIMEOUT(emailError->property("text").toString(), mismatch, kWaitMs);
  QVERIFY(emailError->isVisible());
  QCOMPARE(launch.find<QQuickItem>("changeEmail.email")->property("text").toString(),
           QString("alice.new@example.org"));
  shoot(launch, "change-email-wrong-phrase");
  typeSecret(launch, "changeEmail.phrase", alice.codeword);
  click(send);
  auto* sent = launch.find<QQuickItem>("changeEmail.sent");
  QTRY_VERIFY_WITH_TIMEOUT(sent->isVisible(), kWaitMs);
  shoot(launch, "change-email-sent");
  click(launch.find<QQuickItem>("changeEmail.close"));
  QTRY_VERIFY(!emailSheet->property("opened").toBool());
  click(launch.find<QQuickItem>("connect.changeEmail"));
  QTRY_VERIFY(emailSheet->property("opened").toBool());
  QVERIFY(sent->isVisible());
  click(launch.find<QQuickItem>("changeEmail.done"));
  QTRY_VERIFY(!emailSheet->property("opened").toBool());
  click(launch.find<QQuickItem>("connect.changeEmail"));
  QTRY_VERIFY(emailSheet->property("opened").toBool());
  QVERIFY(!sent->isVisible());
  QCOMPARE(launch.find<QQuickItem>("changeEmail.email")->property("text").toString(), QString());
  click(launch.find<QQuickItem>("changeEmail.close"));
  QTRY_VERIFY(!emailSheet->property("opened").toBool());

  // Password: a wrong phrase is refused; while disconnected nothing is sent
  // and no spinner shows.
  click(launch.find<QQuickItem>("connect.changePassword"));
  auto* passwordSheet = launch.find("connect.changePasswordSheet");
  QTRY_VERIFY(passwordSheet->property("opened").toBool());
  auto* regenerate = launch.find<QQuickItem>("changePassword.regenerate");
  QVERIFY(!regenerate->isEnabled());
  typeSecret(launch, "changePassword.phrase", " \n ");
  QVERIFY(!regenerate->isEnabled());
  typeSecret(launch, "changePassword.phrase", wrong);
  QTRY_VERIFY(regenerate->isEnabled());
  click(regenerate);
  auto* passwordError = launch.find<QQuickItem>("changePassword.error");
  QTRY_COMPARE_WITH_TIMEOUT(passwordError->property("text").toString(), mismatch, kWaitMs);
  shoot(launch, "change-password-wrong-phrase");
  launch.chat().disconnectFromServer(false);
  QTRY_VERIFY_WITH_TIMEOUT(!launch.chat().connected(), kWaitMs);
  click(regenerate);
  QTRY_COMPARE(passwordError->property("text").toString(), QString("Not connected"));
  QVERIFY(!launch.find<QQuickItem>("changePassword.spinner")->isVisible());
  QVERIFY(regenerate->isEnabled());
  click(launch.find<QQuickItem>("changePassword.close"));
  QTRY_VERIFY(!passwordSheet->property("opened").toBool());

  // Deletion: the own id in capitals with blanks confirms it; the sheet
  // closes once the account is gone.
  QTRY_VERIFY_WITH_TIMEOUT(!launch.chat().isDisconnecting(), kWaitMs);
  launch.chat().connectWithPassword(alice.password);
  QTRY_VERIFY_WITH_TIMEOUT(launch.chat().connected(), kWaitMs);
  openPanel();
  QTRY_VERIFY(launch.find<QQuickItem>("connect.deleteAccount"));
  click(launch.find<QQuickItem>("connect.deleteAccount"));
  auto* deleteSheet = launch.find("connect.deleteAccountSheet");
  QTRY_VERIFY(deleteSheet->property("opened").toBool());
  auto* confirm = launch.find<QQuickItem>("deleteAccount.confirm");
  auto* field = launch.find<QQuickItem>("deleteAccount.confirmField");
  field->setProperty("text", "alic");
  QVERIFY(!confirm->isEnabled());
  field->setProperty("text", "  " + alice.user.toUpper() + "\t");
  QTRY_VERIFY(confirm->isEnabled());
  shoot(launch, "delete-account");
  // A message still waiting for its key: the wipe forgets it with the rest.
  auto& marks = kandro::app::testing_support::processE2EEEvents().marks;
  QVERIFY(marks.recordWaiting("m-waiting", true, "held"));
  click(confirm);
  QTRY_VERIFY_WITH_TIMEOUT(!deleteSheet->property("opened").toBool(), kWaitMs);
  QVERIFY(!service_->core().identity().hasAccount(alice.user.toStdString()));
  QVERIFY(launch.chat().selfId().isEmpty());
  QVERIFY(!marks.isWaiting("m-waiting"));
  QVERIFY(marks.waitingPayloads().isEmpty());
}

kandro::account::DevicesViewModel* AccountWiringTest::openDevicesPage(Launch& launch) {
  launch.root().setSelectedTab(Tab::Settings);
  auto* hub = launch.find("settings.hub");
  if (!hub) return nullptr;
  // Back to the hub's list from the connect page of the first launch.
  if (hub->property("depth").toInt() > 1) click(launch.find<QQuickItem>("settings.back"));
  if (!QTest::qWaitFor([&] { return hub->property("depth").toInt() == 1; }) ||
      !QTest::qWaitFor([&] {
        return launch.find<QQuickItem>("settings.devices") && !hub->property("busy").toBool();
      })) {
    return nullptr;
  }
  click(launch.find<QQuickItem>("settings.devices"));
  // A person taps the page's rows once it has slid in.
  if (!QTest::qWaitFor([&] {
        return launch.find<QQuickItem>("devices.view") != nullptr &&
               !hub->property("busy").toBool();
      })) {
    return nullptr;
  }
  auto* devices = launch.find<QQuickItem>("devices.view")
                      ->property("model")
                      .value<kandro::account::DevicesViewModel*>();
  if (!devices || !QTest::qWaitFor([&] { return !devices->loading(); }, kWaitMs)) return nullptr;
  return devices;
}

void AccountWiringTest::signOutTheOtherSession(Launch& launch,
                                               kandro::account::DevicesViewModel& devices,
                                               const QString& codeword, bool shots) {
  auto* current = launch.find<QQuickItem>("devices.current");
  QTRY_VERIFY_WITH_TIMEOUT(current && current->isVisible(), kWaitMs);
  QVERIFY(!devices.failed());
  const auto others = kandro::account::otherSessions(devices.sessions());
  QCOMPARE(others.size(), size_t{1});
  const QByteArray rowName = ("devices.session." + others.front().id).toUtf8();
  QTRY_VERIFY(launch.find<QQuickItem>(rowName.constData()));
  QVERIFY(!launch.find<QQuickItem>("devices.none")->isVisible());
  if (shots) shoot(launch, "devices");

  click(launch.find<QQuickItem>(rowName.constData()));
  auto* dialog = launch.find("devices.deviceDialog");
  QTRY_VERIFY(dialog->property("opened").toBool());
  if (shots) shoot(launch, "devices-sign-out-dialog");
  // Cancel chooses nothing: no confirmation, the device stays listed.
  click(launch.find<QQuickItem>("devices.deviceDialog.cancel"));
  QTRY_VERIFY(!dialog->property("visible").toBool());
  QVERIFY(!launch.find("devices.confirm")->property("opened").toBool());
  QVERIFY(launch.find<QQuickItem>(rowName.constData())->isVisible());
  click(launch.find<QQuickItem>(rowName.constData()));
  QTRY_VERIFY(dialog->property("opened").toBool());
  click(launch.find<QQuickItem>("devices.deviceDialog.signOut"));
  auto* confirm = launch.find("devices.confirm");
  QTRY_VERIFY(confirm->property("opened").toBool());
  launch.find<QQuickItem>("devices.phrase")->setProperty("text", codeword);
  if (shots) shoot(launch, "devices-confirm");
  click(launch.find<QQuickItem>("devices.confirm.signOut"));
  QTRY_VERIFY(!confirm->property("opened").toBool());
  auto* none = launch.find<QQuickItem>("devices.none");
  QTRY_VERIFY_WITH_TIMEOUT(none->isVisible(), kWaitMs);
  QVERIFY(current->isVisible());
  QVERIFY(!launch.find("devices.notice")->property("opened").toBool());
  if (shots) shoot(launch, "devices-after-sign-out");
}

QStringList AccountWiringTest::recordDevices(const QString& user) const {
  const auto record = QJsonDocument::fromJson(
      QByteArray::fromStdString(service_->core().directory().record(user.toStdString())));
  QStringList ids;
  for (const auto& device : record.object().value("devices").toArray()) {
    ids << device.toObject().value("id").toString();
  }
  return ids;
}

void AccountWiringTest::devicesPageSignsOutTheOtherDevice() {
  // The registration's session is the other device.
  const Account alice = registerUser("alice");
  saveLoopbackConnection();
  rememberTermsAccepted(alice.user);
  Launch launch;
  QVERIFY(launch.ok());
  QVERIFY(QTest::qWaitForWindowExposed(&launch.window()));
  signIn(launch, alice);
  closeEncryptionNotice(launch);

  auto* devices = openDevicesPage(launch);
  QVERIFY(devices);
  signOutTheOtherSession(launch, *devices, alice.codeword, true);
  if (QTest::currentTestFailed()) return;

  // All other devices: none left, so the button is gone too.
  QVERIFY(!launch.find<QQuickItem>("devices.signOutAll")->isVisible());
}

// With encryption on: alice's first device (a bare client on the
// registration's session) made the account's keys; the app signs in as her
// second device and is linked by the code it shows. The devices page keeps
// both while both are signed in; signing the first device out (switched off
// meanwhile) leaves only the app's device in the key record the service
// hands to her contacts.
void AccountWiringTest::signingOutALinkedDeviceTakesItOutOfTheKeyRecord() {
  startEncryptedService();
  auto& status = kandro::app::testing_support::processE2EEEvents().status;
  const Account alice = registerUser("alice");
  saveLoopbackConnection();
  rememberTermsAccepted(alice.user);
  QTemporaryDir downloads;
  auto firstDevice = readyPeer(alice, downloads.path());
  QVERIFY(firstDevice);
  kandro::app::testing_support::drainMainThread();
  status.setShowUpdateOtherDevices(false);
  const QStringList first = recordDevices(alice.user);
  QCOMPARE(first.size(), 1);

  Launch launch;
  QVERIFY(launch.ok());
  QVERIFY(QTest::qWaitForWindowExposed(&launch.window()));
  signIn(launch, alice);
  QTRY_VERIFY_WITH_TIMEOUT(status.client() && status.client()->cfg().userId == alice.user &&
                               status.state() == "needs_link",
                           kWaitMs);
  // The first device made the account's key in this process, so its
  // "Encryption Is On" notice may come up first: the link sheet waits behind
  // it until OK, as a person would press it.
  const auto linkSheetShown = [&launch] {
    auto* ok = launch.find<QQuickItem>("e2ee.noticeOk");
    if (ok && ok->isVisible()) click(ok);
    auto* picture = launch.find<QQuickItem>("link.qrPicture");
    return picture && picture->isVisible() && !picture->property("text").toString().isEmpty();
  };
  QTRY_VERIFY(linkSheetShown());
  const QString code = launch.find<QQuickItem>("link.qrPicture")->property("text").toString();
  bool accepted = false;
  QTRY_VERIFY_WITH_TIMEOUT(accepted || (accepted = firstDevice->e2ee().acceptLink(code)), kWaitMs);
  QTRY_VERIFY_WITH_TIMEOUT(status.state() == "ready", kWaitMs);
  QTRY_VERIFY(!launch.find<QQuickItem>("link.thisDevice"));
  QTRY_COMPARE_WITH_TIMEOUT(recordDevices(alice.user).size(), 2, kWaitMs);
  const QStringList linked = recordDevices(alice.user);
  status.setShowUpdateOtherDevices(false);

  auto* devices = openDevicesPage(launch);
  QVERIFY(devices);
  QTRY_COMPARE_WITH_TIMEOUT(devices->sessions().size(), size_t{2}, kWaitMs);
  // Listing both signed-in devices takes neither out.
  QTest::qWait(500);
  QCOMPARE(recordDevices(alice.user), linked);

  closePeer(*firstDevice);
  signOutTheOtherSession(launch, *devices, alice.codeword, false);
  if (QTest::currentTestFailed()) return;
  QTRY_COMPARE_WITH_TIMEOUT(recordDevices(alice.user).size(), 1, kWaitMs);
  QVERIFY(!recordDevices(alice.user).contains(first.front()));
  QCOMPARE(status.state(), QString("ready"));
}

int main(int argc, char** argv) {
  return kandro::entry::testing::runScenarios(argc, argv, [](int argc, char** argv) {
    AccountWiringTest test;
    return QTest::qExec(&test, argc, argv);
  });
}

#include "account_wiring_test.moc"
