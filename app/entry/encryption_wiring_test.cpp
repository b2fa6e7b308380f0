// The app with end-to-end encryption on, driven through the root window
// against the in-process loopback service with real SDK sessions: a message
// that waits for its key and opens in place, a second device linked by the
// code it shows, and two people verifying each other's keys. One process per
// scenario, as the other scenario programs run.
#include <QApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "app/chat/chat_view_model.h"
#include "app/client/e2ee_message_marks.h"
#include "app/client/e2ee_status.h"
#include "app/client/e2ee_test_support.h"
#include "app/client/kandro_client.h"
#include "app/encryption/e2ee_verify_store.h"
#include "app/encryption/qr_reading.h"
#include "app/encryption/safety_code.h"
#include "app/entry/app_wiring_fixture.h"
#include "app/root/root_view_model.h"
#include "app/state/app_view_model.h"
#include "app/store/storage_service.h"

using Tab = kandro::root::RootViewModel::Tab;

using kandro::entry::testing::kWaitMs;
using kandro::entry::testing::Launch;

class EncryptionWiringTest : public QObject, protected kandro::entry::testing::AppWiringHarness {
  Q_OBJECT

 private slots:
  void initTestCase() { startAppService(played_); }
  void cleanupTestCase() { stopService(); }
  void cleanup() { dumpActivityIfFailed(); }

  void encryptedMessageWaitsForItsKeyAndOpensInPlace();
  void aLinkedDeviceOpensTheMessagesItWaitedFor();
  void twoPeopleVerifyEachOthersKeys();

 private:
  std::shared_ptr<std::vector<kandro::sounds::testing::Played>> played_ =
      std::make_shared<std::vector<kandro::sounds::testing::Played>>();
};

// Alice writes to Bob, both with encryption on, while the service holds back
// alice's key packets: Bob's row and chat-list preview wait for the key, also
// after Bob's app starts again; once the keys come the text shows in the
// same row. A later message from alice that comes in the clear is marked
// "Not encrypted".
void EncryptionWiringTest::encryptedMessageWaitsForItsKeyAndOpensInPlace() {
  const QString waitingText = QStringLiteral("Waiting for the key\u2026");
  startEncryptedService();
  auto& marks = kandro::app::testing_support::processE2EEEvents().marks;
  // Bob's keys are ready once the client the status names is his and says so.
  const auto bobReady = [](const QString& user) {
    const auto client = kandro::app::testing_support::processE2EEEvents().status.client();
    return client && client->cfg().userId == user && keysReady(*client);
  };

  const Account alice = registerUser("alice");
  const Account bob = registerUser("bob");
  QVERIFY(!alice.accessToken.isEmpty() && !bob.password.isEmpty());
  saveLoopbackConnection();
  rememberTermsAccepted(bob.user);
  QTemporaryDir downloads;
  auto sender = readyPeer(alice, downloads.path());
  QVERIFY(sender);
  service_->core().controls().holdBack(alice.user.toStdString(), "e2e_key");

  QString chatId;
  QDateTime waitingTime;
  {
    Launch first;
    QVERIFY(first.ok());
    signIn(first, bob);
    QTRY_VERIFY_WITH_TIMEOUT(bobReady(bob.user), kWaitMs);
    // The sign-out confirmation warns of the keys once they are ready.
    QTRY_COMPARE(first.chat().e2eeState(), QString("ready"));
    QVERIFY(sender->messages().sendTextMessage(bob.user.toStdString(), "held back", "m-1"));

    QTRY_COMPARE_WITH_TIMEOUT(first.app().chats().size(), 1, kWaitMs);
    chatId = first.app().chats().front().id;
    const QByteArray rowName = ("chat.list.row." + chatId).toUtf8();
    QTRY_VERIFY(first.find<QQuickItem>(rowName.constData()));
    QTRY_COMPARE(previewOf(first), waitingText);
    QVERIFY(marks.isWaiting("m-1"));

    closeEncryptionNotice(first);
    QAbstractItemModel* rows = nullptr;
    openChat(first, rowName, &rows);
    QVERIFY(rows);
    QTRY_COMPARE(rows->rowCount(), 1);
    const QVariantMap row = rows->index(0, 0).data(rows->roleNames().key("message")).toMap();
    QCOMPARE(row.value("wireId").toString(), QString("m-1"));
    QCOMPARE(row.value("body").toString(), QString());
    QVERIFY(row.value("waitingShown").toBool());
    waitingTime = row.value("date").toDateTime();
    const auto shownTitle = [&first] {
      auto* title = first.find<QQuickItem>("message.waitingTitle");
      return title && title->isVisible() ? title->property("text").toString() : QString();
    };
    QTRY_COMPARE(shownTitle(), waitingText);
    saveScreenshotIfAsked(first);
  }

  // The next start: the stored session resumes and the message still waits.
  Launch next;
  QVERIFY(next.ok());
  pointAtService(next);
  QTRY_VERIFY_WITH_TIMEOUT(next.chat().connected(), kWaitMs);
  QTRY_VERIFY_WITH_TIMEOUT(bobReady(bob.user), kWaitMs);
  const QByteArray rowName = ("chat.list.row." + chatId).toUtf8();
  QTRY_VERIFY(next.find<QQuickItem>(rowName.constData()));
  QTRY_COMPARE(previewOf(next), waitingText);
  QVERIFY(marks.isWaiting("m-1"));

  // The keys come: the text takes the placeholder's place.
  QVERIFY(service_->core().releaseHeld(alice.user.toStdString(), "e2e_key") >= 1);
  QTRY_COMPARE_WITH_TIMEOUT(previewOf(next), QString("held back"), kWaitMs);
  QVERIFY(!marks.isWaiting("m-1"));
  closeEncryptionNotice(next);
  QAbstractItemModel* rows = nullptr;
  openChat(next, rowName, &rows);
  QVERIFY(rows);
  const int messageRole = rows->roleNames().key("message");
  QTRY_COMPARE(rows->rowCount(), 1);
  QVariantMap row = rows->index(0, 0).data(messageRole).toMap();
  QCOMPARE(row.value("wireId").toString(), QString("m-1"));
  QCOMPARE(row.value("body").toString(), QString("held back"));
  QCOMPARE(row.value("date").toDateTime(), waitingTime);  // the same place in the list
  QVERIFY(!row.value("waitingShown").toBool());
  QVERIFY(!row.value("notEncrypted").toBool());

  // Alice writes again from a client without encryption: Bob knows her keys,
  // so the clear message is marked.
  closePeer(*sender);
  auto plain = connectPeer(alice, downloads.path(), false);
  QVERIFY(plain);
  QVERIFY(plain->messages().sendTextMessage(bob.user.toStdString(), "in the clear", "m-2"));
  QTRY_COMPARE_WITH_TIMEOUT(rows->rowCount(), 2, kWaitMs);
  row = rows->index(1, 0).data(messageRole).toMap();
  QCOMPARE(row.value("body").toString(), QString("in the clear"));
  QVERIFY(row.value("notEncrypted").toBool());
  QVERIFY(!rows->index(0, 0).data(messageRole).toMap().value("notEncrypted").toBool());
  const auto shownMarks = [&next] {
    int shown = 0;
    for (QQuickItem* mark : next.findItems("message.notEncrypted")) shown += mark->isVisible();
    return shown;
  };
  QTRY_COMPARE(shownMarks(), 1);
  saveScreenshotIfAsked(next);
  closePeer(*plain);
}

// Alice's first device (a bare client) holds the account's keys; her second
// device is the app. It needs a link, so its link sheet shows the code; the
// code is read from a picture of the window, as another device's camera
// would, and the first device accepts it. The second device turns ready, its
// sheet closes, and the message Bob sent while it waited opens.
void EncryptionWiringTest::aLinkedDeviceOpensTheMessagesItWaitedFor() {
  startEncryptedService();
  auto& status = kandro::app::testing_support::processE2EEEvents().status;

  const Account alice = registerUser("alice");
  const Account bob = registerUser("bob");
  QVERIFY(!alice.accessToken.isEmpty() && !bob.accessToken.isEmpty());
  saveLoopbackConnection();
  rememberTermsAccepted(alice.user);
  QTemporaryDir downloads;
  auto firstDevice = readyPeer(alice, downloads.path());
  QVERIFY(firstDevice);
  auto peer = readyPeer(bob, downloads.path());
  QVERIFY(peer);
  // The bare clients made their accounts' keys and raised the "Encryption Is
  // On" notice in this process's status; it is not the second device's.
  kandro::app::testing_support::drainMainThread();
  status.setShowUpdateOtherDevices(false);

  Launch second;
  QVERIFY(second.ok());
  signIn(second, alice);
  QTRY_VERIFY_WITH_TIMEOUT(status.client() && status.client()->cfg().userId == alice.user &&
                               status.state() == "needs_link",
                           kWaitMs);
  // A bare client's notice can still land after the drain above (on a busy
  // machine): it is not this device's, so it is put away again.
  status.setShowUpdateOtherDevices(false);
  // The sheet's screen, made while the sheet is shown.
  QTRY_VERIFY(second.find<QQuickItem>("link.thisDevice") &&
              second.find<QQuickItem>("link.thisDevice")->isVisible());
  QTRY_VERIFY(second.find<QQuickItem>("link.qrPicture") &&
              !second.find<QQuickItem>("link.qrPicture")->property("text").toString().isEmpty());
  const QString shown = second.find<QQuickItem>("link.qrPicture")->property("text").toString();
  QVERIFY(shown.startsWith("kandro-link:"));

  QVERIFY(
      peer->messages().sendTextMessage(alice.user.toStdString(), "sent while it waited", "m-1"));
  QTRY_COMPARE_WITH_TIMEOUT(second.app().chats().size(), 1, kWaitMs);

  // The code as a camera sees it: the only QR code in the window.
  QStringList read;
  QTRY_VERIFY_WITH_TIMEOUT(
      (status.setShowUpdateOtherDevices(false),
       !(read = kandro::encryption::qrPayloads(second.window().grabWindow())).isEmpty()),
      kWaitMs);
  QCOMPARE(read, QStringList{shown});
  saveScreenshotIfAsked(second);

  // As the link screen of a working device does: again until it takes
  // (the wait checks its condition once more after it held).
  bool accepted = false;
  QTRY_VERIFY_WITH_TIMEOUT(accepted || (accepted = firstDevice->e2ee().acceptLink(read.front())),
                           kWaitMs);
  QTRY_VERIFY_WITH_TIMEOUT(status.state() == "ready", kWaitMs);
  QTRY_VERIFY(!second.find<QQuickItem>("link.thisDevice"));
  QTRY_COMPARE_WITH_TIMEOUT(previewOf(second), QString("sent while it waited"), kWaitMs);
  closePeer(*peer);
  closePeer(*firstDevice);
}

// Alice (the app) verifies Bob's keys from the chat's menu; Bob is a bare
// client that answers through the SDK as his app would. Bob hears the
// request, both hold the same six pieces, Alice's sheet offers them, both
// say they match, and then each holds the other as verified.
void EncryptionWiringTest::twoPeopleVerifyEachOthersKeys() {
  using Step = kandro::encryption::E2EEVerifyStore::Step;
  startEncryptedService();
  auto& status = kandro::app::testing_support::processE2EEEvents().status;
  const Account alice = registerUser("alice");
  const Account bob = registerUser("bob");
  QVERIFY(!alice.password.isEmpty() && !bob.accessToken.isEmpty());
  saveLoopbackConnection();
  rememberTermsAccepted(alice.user);
  QTemporaryDir downloads;
  auto peer = readyPeer(bob, downloads.path());
  QVERIFY(peer);
  kandro::app::testing_support::drainMainThread();
  status.setShowUpdateOtherDevices(false);

  Launch app;
  auto& store = app.services().verifyStore();
  QVERIFY(app.ok());
  signIn(app, alice);
  QTRY_VERIFY_WITH_TIMEOUT(
      status.client() && status.client()->cfg().userId == alice.user && keysReady(*status.client()),
      kWaitMs);
  // Her first device made her account's key: the notice comes, modal, and
  // goes before anything else is clicked.
  QTRY_VERIFY_WITH_TIMEOUT(status.showUpdateOtherDevices(), kWaitMs);
  closeEncryptionNotice(app);
  QVERIFY(peer->messages().sendTextMessage(alice.user.toStdString(), "hello", "m-1"));
  QTRY_COMPARE_WITH_TIMEOUT(app.app().chats().size(), 1, kWaitMs);
  const QByteArray rowName = ("chat.list.row." + app.app().chats().front().id).toUtf8();
  QTRY_VERIFY(app.find<QQuickItem>(rowName.constData()));
  click(app.find<QQuickItem>(rowName.constData()));
  QTRY_VERIFY(app.find<QQuickItem>("chatDetail.menuButton"));
  click(app.find<QQuickItem>("chatDetail.menuButton"));
  QTRY_VERIFY(app.find<QQuickItem>("chatDetail.verify"));
  click(app.find<QQuickItem>("chatDetail.verify"));

  // Bob's request event reaches this process's store under Alice's id.
  QTRY_VERIFY_WITH_TIMEOUT(store.run(alice.user) && store.run(alice.user)->step == Step::incoming,
                           kWaitMs);
  QByteArray runId = store.run(alice.user)->id.toUtf8();
  QVERIFY(peer->e2ee().verifyAccept(alice.user, QString::fromUtf8(runId)));
  QTRY_VERIFY_WITH_TIMEOUT(store.run(bob.user) && store.run(bob.user)->step == Step::pieces &&
                               store.run(alice.user)->step == Step::pieces,
                           kWaitMs);
  QCOMPARE(store.run(bob.user)->pieces.size(), 6u);
  QCOMPARE(store.run(bob.user)->pieces, store.run(alice.user)->pieces);
  saveScreenshotIfAsked(app);

  click(app.find<QQuickItem>("verify.match"));
  QVERIFY(peer->e2ee().verifyConfirm(alice.user, QString::fromUtf8(runId), true));
  QTRY_VERIFY_WITH_TIMEOUT(store.isVerified(bob.user), kWaitMs);
  QTRY_VERIFY_WITH_TIMEOUT(peer->e2ee().peerVerified(alice.user), kWaitMs);
  QTRY_VERIFY(app.find<QQuickItem>("verify.done") &&
              app.find<QQuickItem>("verify.done")->isVisible());
  click(app.find<QQuickItem>("verify.done"));

  // Both hold the same safety code: twelve groups of five digits.
  const auto bobsCode = [&] {
    const auto digits = peer->e2ee().safetyCode(alice.user);
    const auto board = peer->e2ee().safetyBoard(alice.user);
    return kandro::encryption::SafetyCode::parse(digits.value_or(""), board.value_or(""));
  };
  QTRY_VERIFY_WITH_TIMEOUT(store.safetyCode(bob.user) && bobsCode(), kWaitMs);
  QCOMPARE(store.safetyCode(bob.user)->digitGroupList().size(), 12);
  QCOMPARE(store.safetyCode(bob.user)->digitGroupList(), bobsCode()->digitGroupList());

  // A second run that Alice says does not match fails for her and ends for
  // Bob.
  QTRY_VERIFY(!store.run(bob.user) || store.run(bob.user)->step != Step::verified);
  store.start(bob.user);
  QTRY_VERIFY_WITH_TIMEOUT(store.run(alice.user) && store.run(alice.user)->step == Step::incoming &&
                               store.run(alice.user)->id.toUtf8() != runId,
                           kWaitMs);
  runId = store.run(alice.user)->id.toUtf8();
  QVERIFY(peer->e2ee().verifyAccept(alice.user, QString::fromUtf8(runId)));
  QTRY_VERIFY_WITH_TIMEOUT(store.run(bob.user) && store.run(bob.user)->step == Step::pieces,
                           kWaitMs);
  click(app.find<QQuickItem>("verify.mismatch"));
  QTRY_VERIFY(app.find<QQuickItem>("verify.close") &&
              app.find<QQuickItem>("verify.close")->isVisible());
  QCOMPARE(store.stepOf(bob.user), QString("failed"));
  // Bob's run ends too (the SDK tells him it was called off).
  const auto ended = [&store](const QString& peer) {
    const auto run = store.run(peer);
    return run && (run->step == Step::failed || run->step == Step::cancelled);
  };
  QTRY_VERIFY_WITH_TIMEOUT(ended(alice.user), kWaitMs);
  closePeer(*peer);
}

int main(int argc, char** argv) {
  return kandro::entry::testing::runScenarios(argc, argv, [](int argc, char** argv) {
    EncryptionWiringTest test;
    return QTest::qExec(&test, argc, argv);
  });
}

#include "encryption_wiring_test.moc"
