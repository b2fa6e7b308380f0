// Getting an account and its encrypted chats back on a wiped device, driven
// through the program's view models and the root window against the
// in-process loopback service with end-to-end encryption on.
//
// The first run: alice signs up in the app (her new phrase becomes the key
// backup's), bob writes to her, the backup is switched on again so that it
// holds his key, and alice signs out, which wipes the device's data. The
// next run: "Forgot password" with the user name and the phrase gives new
// credentials; once the phrase is typed back the app signs in, the device
// needs a link, restores the chat keys with the phrase it kept, turns ready
// and opens bob's old messages. In the second scenario the app quits while
// the restore is unanswered, and the launch after it still restores with
// the phrase the keychain kept.
//
// Each scenario runs in a process of its own (ctest passes its name).
#include <QPointer>
#include <QtTest>

#include <memory>

#include "app/account/recovery/recovery_view_model.h"
#include "app/account/registration/registration_view_model.h"
#include "app/client/client_test_support.h"
#include "app/client/connection_rules.h"
#include "app/client/e2ee_key_store.h"
#include "app/client/e2ee_status.h"
#include "app/client/e2ee_test_support.h"
#include "app/entry/app_wiring_fixture.h"
#include "app/platform/app_paths.h"
#include "app/platform/keychain_store.h"
#include "app/platform/stored_settings.h"
#include "app/store/model_container.h"
#include "app/store/storage_service.h"
#include "testing/service/backup_routes.h"

using kandro::account::RecoveredCredentials;
using kandro::account::RecoveryViewModel;
using kandro::account::RegistrationViewModel;
using kandro::app::E2EEStatus;
using kandro::entry::testing::kWaitMs;
using kandro::entry::testing::Launch;

namespace {

constexpr const char* kFirst = "before the wipe";
constexpr const char* kSecond = "and again";

// The item called `name` inside `root`; null when there is none.
QQuickItem* within(QObject* root, const char* name) {
  return root ? root->findChild<QQuickItem*>(QString::fromLatin1(name)) : nullptr;
}

// This device's key state as alice's own current client reports it; "" while
// the status holds no client of hers.
std::string aliceKeyState() {
  const auto client = kandro::app::testing_support::processE2EEEvents().status.client();
  if (!client || client->cfg().userId != QLatin1String("alice")) return {};
  return kandro::app::testing_support::e2eeStateOf(*client);
}

std::optional<QByteArray> keptRestorePhrase() {
  return kandro::app::defaultKeychainStore()->read(
      kandro::app::E2EEKeyStore::kService,
      kandro::app::E2EEPendingPhrases::restorePhraseAccount("alice"));
}

}  // namespace

class RecoveryWiringTest : public QObject, protected kandro::entry::testing::AppWiringHarness {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void cleanup();

  void phraseRecoveryOnAWipedDeviceBringsTheChatsBack();
  void aQuitBeforeTheRestoreKeepsThePhraseForTheNextLaunch();

 private:
  // The first run, up to the wiped device; alice's recovery phrase in `phrase`.
  void signUpChatAndWipe(QString* phrase);
  // "Forgot password" on the sign-in panel, the user name and the phrase,
  // the new credentials and the phrase typed back: the sheet closes and the
  // app signs in with the new session.
  void recoverWithPhrase(Launch& launch, const QString& phrase);
  // Bob's two messages open decrypted in alice's chat with him.
  void oldMessagesOpen(Launch& launch);

  Account bob_;
  std::shared_ptr<kandro::app::KandroClient> bobClient_;
  QTemporaryDir downloads_;
  // Every backup event and state this process heard, in order.
  QStringList backupEvents_, states_;
};

void RecoveryWiringTest::initTestCase() {
  kandro::testing::ServiceOptions options;
  options.features = {"e2ee"};
  startService(options);
  // Every client turns encryption on, as the program's start-up sets it.
  kandro::app::KandroClient::Services services;
  services.enableE2EE =
      [keys = std::make_shared<kandro::app::E2EEKeyStore>()](kandro::app::KandroClient& client) {
        client.enableE2EE(*keys, kandro::app::testing_support::processE2EEEvents());
      };
  kandro::app::KandroClient::installDefaultServices(std::move(services));
  configureStore();

  E2EEStatus& status = kandro::app::testing_support::processE2EEEvents().status;
  connect(&status, &E2EEStatus::backupChanged, this, [this] {
    if (auto event = kandro::app::testing_support::processE2EEEvents().status.backupEvent())
      backupEvents_ << *event;
  });
  connect(&status, &E2EEStatus::stateChanged, this,
          [this] { states_ << kandro::app::testing_support::processE2EEEvents().status.state(); });

  saveLoopbackConnection();
  // The sign-up and the recovery read the server from the saved connection.
  kandro::app::openUserSettings()->setValue(kandro::app::stored::kSavedAddr.name(), wsAddr_);
  rememberTermsAccepted("alice");
  bob_ = registerUser("bob");
  QVERIFY(!bob_.accessToken.isEmpty());
  bobClient_ = connectPeer(bob_, downloads_.path());
  QVERIFY(bobClient_);
  QTRY_COMPARE_WITH_TIMEOUT(kandro::app::testing_support::e2eeStateOf(*bobClient_),
                            std::string("ready"), kWaitMs);
}

void RecoveryWiringTest::cleanupTestCase() {
  if (bobClient_) closePeer(*bobClient_);
  bobClient_.reset();
  stopService();
}

void RecoveryWiringTest::cleanup() { dumpActivityIfFailed(); }

void RecoveryWiringTest::signUpChatAndWipe(QString* phrase) {
  Launch first;
  QVERIFY(first.ok());
  pointAtService(first);

  // The sign-up, from the user name to the confirmed link.
  first.root().sheets()->openRegistration();
  QTRY_VERIFY(first.find<QObject>("sheet.registration"));
  auto* reg = qobject_cast<RegistrationViewModel*>(
      first.find<QObject>("sheet.registration")->property("vm").value<QObject*>());
  QVERIFY(reg);
  reg->setUsername("alice");
  reg->submitUsername();
  QTRY_VERIFY_WITH_TIMEOUT(!reg->isBusy(), kWaitMs);
  QCOMPARE(reg->phase(), RegistrationViewModel::Phase::EnterEmail);
  reg->setEmail("alice@example.org");
  reg->submitEmail();
  QTRY_VERIFY_WITH_TIMEOUT(!reg->isBusy(), kWaitMs);
  QCOMPARE(reg->phase(), RegistrationViewModel::Phase::WaitingForLink);
  const auto mail = service_->core().identity().mailbox("alice@example.org");
  QCOMPARE(mail.size(), size_t(1));
  reg->redeem(QString::fromStdString(mail.back()));
  QTRY_COMPARE_WITH_TIMEOUT(reg->phase(), RegistrationViewModel::Phase::Credentials, kWaitMs);
  *phrase = reg->credential(RegistrationViewModel::Credential::Codeword);
  QCOMPARE(phrase->split(' ').size(), 8);
  QVERIFY(reg->checkPhrase(*phrase));
  reg->finish();
  first.root().sheets()->setShowRegistration(false);
  QTRY_VERIFY_WITH_TIMEOUT(first.chat().connected(), kWaitMs);
  QCOMPARE(first.chat().selfId(), QString("alice"));

  // The first device makes the account's keys; the phrase it kept becomes
  // the backup's.
  QTRY_COMPARE_WITH_TIMEOUT(aliceKeyState(), std::string("ready"), kWaitMs);
  QTRY_COMPARE_WITH_TIMEOUT(kandro::app::testing_support::processE2EEEvents().status.backupState(),
                            QString("on"), kWaitMs);
  QVERIFY(!kandro::app::testing_support::processE2EEEvents().status.pendingPhrases().phrase());
  closeEncryptionNotice(first);

  // One after the other, so that the chat's order is the sending order.
  QVERIFY(bobClient_->messages().sendTextMessage("alice", kFirst, "m-1"));
  QTRY_COMPARE_WITH_TIMEOUT(first.app().chats().size(), 1, kWaitMs);
  QTRY_COMPARE_WITH_TIMEOUT(previewOf(first), QString(kFirst), kWaitMs);
  QVERIFY(bobClient_->messages().sendTextMessage("alice", kSecond, "m-2"));
  QTRY_COMPARE_WITH_TIMEOUT(previewOf(first), QString(kSecond), kWaitMs);

  // Backup on from the chat backup switch: the upload that follows holds
  // bob's key. Each upload is one read and one write; when as many writes
  // as reads came after a read that followed the switch, it is stored.
  auto& backups = service_->core().backups();
  const size_t readsBefore = backups.requests("alice", "backup_get");
  kandro::app::testing_support::processE2EEEvents().status.setBackupOn(true);
  QTRY_VERIFY_WITH_TIMEOUT(
      backups.requests("alice", "backup_get") > readsBefore &&
          backups.requests("alice", "backup_put") == backups.requests("alice", "backup_get"),
      kWaitMs);
  QVERIFY(!backups.stored("alice").empty());

  // Sign out: the server ends the session and the device's data goes.
  first.chat().logout();
  QTRY_VERIFY_WITH_TIMEOUT(!first.chat().connected() && first.chat().selfId().isEmpty(), kWaitMs);
  QVERIFY(!first.chat().hasStoredSession());
  QVERIFY(kandro::entry::testing::scenarioStore().chats().allChats().empty());
}

void RecoveryWiringTest::recoverWithPhrase(Launch& launch, const QString& phrase) {
  // No session: the sign-in panel, and its "Forgot password".
  QVERIFY(!launch.chat().hasStoredSession());
  launch.root().sheets()->openRecovery();
  auto* sheet = launch.find<QObject>("sheet.recovery");
  QVERIFY(sheet);
  auto* vm = qobject_cast<RecoveryViewModel*>(sheet->property("vm").value<QObject*>());
  QVERIFY(vm);
  QTRY_VERIFY(sheet->property("opened").toBool());
  QCOMPARE(vm->phase(), RecoveryViewModel::Phase::ChooseMethod);

  click(launch.find<QQuickItem>("recovery.method.codeword"));
  QTRY_COMPARE(vm->phase(), RecoveryViewModel::Phase::EnterCodewordDirect);
  vm->setUsername("alice");
  vm->setDirectCodeword(phrase);
  click(launch.find<QQuickItem>("recovery.direct.confirm"));
  QTRY_VERIFY_WITH_TIMEOUT(!vm->isBusy(), kWaitMs);
  QCOMPARE(vm->phase(), RecoveryViewModel::Phase::Credentials);
  QVERIFY2(!vm->hasInlineError(), qPrintable(vm->inlineError()));
  QCOMPARE(vm->credentials()->credential(RecoveredCredentials::Credential::Username),
           QString("alice"));
  QCOMPARE(vm->credentials()->credential(RecoveredCredentials::Credential::Codeword), phrase);
  QVERIFY(!vm->credentials()->credential(RecoveredCredentials::Credential::Password).isEmpty());
  // The phrase the service kept waits for the restore, also in the keychain.
  QCOMPARE(
      kandro::app::testing_support::processE2EEEvents().status.pendingPhrases().restorePhrase(),
      std::optional<QString>(phrase));
  QCOMPARE(keptRestorePhrase(), std::optional<QByteArray>(phrase.toUtf8()));

  // The offer of a CSV file comes first: not now. Then saved, and typed
  // back: the sheet closes and the app signs in.
  const auto csvNotNow = [&launch] { return launch.find<QQuickItem>("recovery.csv.notNow"); };
  QTRY_VERIFY(csvNotNow() && csvNotNow()->isVisible());
  click(csvNotNow());
  QTRY_VERIFY(!csvNotNow() || !csvNotNow()->isVisible());
  click(launch.find<QQuickItem>("recovery.credentials.savedAck"));
  click(launch.find<QQuickItem>("recovery.credentials.done"));
  QQuickItem* check = launch.find<QQuickItem>("recovery.phraseCheck");
  QVERIFY(check);
  QTRY_VERIFY(check->isVisible());
  check->setProperty("typed", phrase.toUpper());
  click(within(check, "phrase.check"));
  QTRY_VERIFY(!sheet->property("opened").toBool());
  QTRY_VERIFY_WITH_TIMEOUT(launch.chat().connected(), kWaitMs);
  QCOMPARE(launch.chat().selfId(), QString("alice"));
  QVERIFY(launch.chat().hasStoredSession());
}

void RecoveryWiringTest::oldMessagesOpen(Launch& launch) {
  QTRY_COMPARE_WITH_TIMEOUT(launch.app().chats().size(), 1, kWaitMs);
  QTRY_COMPARE_WITH_TIMEOUT(previewOf(launch), QString(kSecond), kWaitMs);
  const QByteArray rowName = ("chat.list.row." + launch.app().chats().front().id).toUtf8();
  QTRY_VERIFY(launch.find<QQuickItem>(rowName.constData()));
  QAbstractItemModel* rows = nullptr;
  openChat(launch, rowName, &rows);
  QVERIFY(rows);
  const int messageRole = rows->roleNames().key("message");
  const auto bodies = [&] {
    QStringList out;
    for (int i = 0; i < rows->rowCount(); ++i) {
      out << rows->index(i, 0).data(messageRole).toMap().value("body").toString();
    }
    return out;
  };
  QTRY_COMPARE_WITH_TIMEOUT(bodies(), (QStringList{kFirst, kSecond}), kWaitMs);
  for (int i = 0; i < rows->rowCount(); ++i) {
    QVERIFY(!rows->index(i, 0).data(messageRole).toMap().value("waitingShown").toBool());
  }
  saveScreenshotIfAsked(launch);
}

void RecoveryWiringTest::phraseRecoveryOnAWipedDeviceBringsTheChatsBack() {
  QString phrase;
  signUpChatAndWipe(&phrase);
  if (QTest::currentTestFailed()) return;

  Launch next;
  QVERIFY(next.ok());
  pointAtService(next);
  states_.clear();
  backupEvents_.clear();
  recoverWithPhrase(next, phrase);
  if (QTest::currentTestFailed()) return;

  // A new device of the account: it needs a link, restores with the kept
  // phrase and is ready; the phrase is gone once used.
  QTRY_COMPARE_WITH_TIMEOUT(aliceKeyState(), std::string("ready"), kWaitMs);
  QVERIFY2(states_.contains("needs_link"), qPrintable(states_.join(',')));
  // The restore's event may come just after the state.
  QTRY_VERIFY2(backupEvents_.contains("restored"), qPrintable(backupEvents_.join(',')));
  QVERIFY(
      !kandro::app::testing_support::processE2EEEvents().status.pendingPhrases().restorePhrase());
  QVERIFY(!keptRestorePhrase());
  QCOMPARE(kandro::app::testing_support::processE2EEEvents().status.backupState(), QString("on"));
  oldMessagesOpen(next);
}

void RecoveryWiringTest::aQuitBeforeTheRestoreKeepsThePhraseForTheNextLaunch() {
  QString phrase;
  signUpChatAndWipe(&phrase);
  if (QTest::currentTestFailed()) return;

  // The service leaves the restore unanswered: the app quits meanwhile.
  auto& backups = service_->core().backups();
  backups.silence("alice", true);
  {
    Launch next;
    QVERIFY(next.ok());
    pointAtService(next);
    const size_t reads = backups.requests("alice", "backup_get");
    recoverWithPhrase(next, phrase);
    if (QTest::currentTestFailed()) return;
    QTRY_COMPARE_WITH_TIMEOUT(aliceKeyState(), std::string("needs_link"), kWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(backups.requests("alice", "backup_get") > reads, kWaitMs);
    QCOMPARE(keptRestorePhrase(), std::optional<QByteArray>(phrase.toUtf8()));
  }
  // What the process held in memory goes with it; the keychain stays. With
  // no client left, clearing the phrase touches no keychain item.
  QTRY_VERIFY(!kandro::app::testing_support::processE2EEEvents().status.client());
  kandro::app::testing_support::processE2EEEvents().status.pendingPhrases().setRestorePhrase(
      std::nullopt);
  QCOMPARE(keptRestorePhrase(), std::optional<QByteArray>(phrase.toUtf8()));
  backups.silence("alice", false);

  // The next launch resumes the session and restores with the kept phrase.
  backupEvents_.clear();
  Launch last;
  QVERIFY(last.ok());
  pointAtService(last);
  QTRY_VERIFY_WITH_TIMEOUT(last.chat().connected(), kWaitMs);
  QTRY_COMPARE_WITH_TIMEOUT(aliceKeyState(), std::string("ready"), kWaitMs);
  // The restore's event may come just after the state.
  QTRY_VERIFY2(backupEvents_.contains("restored"), qPrintable(backupEvents_.join(',')));
  QVERIFY(!keptRestorePhrase());
  oldMessagesOpen(last);
}

int main(int argc, char** argv) {
  return kandro::entry::testing::runScenarios(argc, argv, [](int argc, char** argv) {
    RecoveryWiringTest test;
    return QTest::qExec(&test, argc, argv);
  });
}

#include "recovery_wiring_test.moc"
