// The program's view models wired together, driven through the root window
// against the in-process loopback service with real SDK sessions: the first
// launch, signing in, resuming the stored session at the next start, the
// auto-connect switch, a failed connection, the terms gate, an incoming
// message from a second client, a chat started from the new-chat sheet, and
// encrypted messages (one waiting for its key, one that came in the clear),
// a message reported to the moderation account with the sender blocked, a
// call from a second client answered from the incoming-call overlay, a
// second device linked by the code it shows, and two people verifying each
// other's keys.
//
// Each scenario runs in a process of its own (ctest passes its name), with a
// fresh home folder: the chat store and the keychain are per process. Within
// a scenario, a "start" of the app is one `AppModels` made directly from the
// program's factories plus a window with the root view over it; a second
// start over the same folders is the next launch.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <cstdio>
#include <future>
#include <memory>

#include <nlohmann/json.hpp>

#include "app/account/devices/devices_view_model.h"
#include "app/calls/call_view_model.h"
#include "app/chat/activity_log.h"
#include "app/chat/chat_view_model.h"
#include "app/client/app_paths.h"
#include "app/client/client_test_support.h"
#include "app/client/confirmation_link_routing.h"
#include "app/client/e2ee_message_marks.h"
#include "app/client/e2ee_status.h"
#include "app/client/identity_service.h"
#include "app/client/kandro_client.h"
#include "app/client/keychain_store.h"
#include "app/contacts/block_list.h"
#include "app/encryption/e2ee_verify_store.h"
#include "app/encryption/qr_reading.h"
#include "app/encryption/safety_code.h"
#include "app/entry/app_entry.h"
#include "app/entry/app_wiring_fixture.h"
#include "app/entry/instance_socket.h"
#include "app/root/root_view_model.h"
#include "app/sounds/fake_sound_output.h"
#include "app/sounds/notification_sounds.h"
#include "app/state/app_view_model.h"
#include "app/store/call_history_entry.h"
#include "app/store/model_container.h"
#include "app/store/storage_service.h"
#include "sdk/client/identity_client.h"
#include "sdk/mobile/identity_table.h"
#include "share-extension/app_wake.h"
#include "testing/service/test_service.h"

using Tab = kandro::root::RootViewModel::Tab;

using kandro::entry::testing::kWaitMs;
using kandro::entry::testing::Launch;

namespace {

// A loopback TCP port bound but never listened on, held while the object lives.
class ClosedPort {
 public:
  ClosedPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      return;
    }
    port_ = ntohs(addr.sin_port);
  }
  ~ClosedPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  ClosedPort(const ClosedPort&) = delete;
  ClosedPort& operator=(const ClosedPort&) = delete;

  bool ok() const { return port_ != 0; }
  quint16 number() const { return port_; }

 private:
  int fd_ = -1;
  quint16 port_ = 0;
};

}  // namespace

class AppWiringTest : public QObject, protected kandro::entry::testing::AppWiringHarness {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  // After a failed scenario: the app's activity log, to see what the
  // connection did.
  void cleanup();

  void firstLaunchShowsPanelAndSignInLandsInChats();
  void firstLaunchNotificationAnswerReachesPushRegistration();
  void storedSessionResumesAtNextStart();
  void autoConnectOffStopsTheResume();
  void unreachableServerShowsTheSignInError();
  void termsGateOpensOnRequestAndOnlyAcceptCloses();
  void incomingMessageShowsChatWithUnreadCount();
  void chatRoundTripThroughTheScreens();
  void newChatFromThePlusMenuReachesThePeer();
  void formattedDraftReachesThePeerWithItsEntities();
  void contactUsOpensTheModerationChat();
  void encryptedMessageWaitsForItsKeyAndOpensInPlace();
  void reportedMessageReachesModerationAndBlocks();
  void incomingCallIsAnsweredFromTheOverlay();
  void missedCallBadgesTheCallsTabUntilItIsOpened();
  void aLinkedDeviceOpensTheMessagesItWaitedFor();
  void twoPeopleVerifyEachOthersKeys();
  void emailChangeLinkFromASecondProcessIsConfirmed();
  void accountSheetsChangeEmailPasswordAndDelete();
  void devicesPageSignsOutTheOtherDevice();

 private:
  // Encryption on: the service announces it and every client turns it on,
  // as the program's start-up sets it.
  void startEncryptedService();
  // The SDK says the client's keys can be used.
  static bool keysReady(const kandro::app::KandroClient& client);
  // A bare SDK client of `account` (see connectPeer) once its keys can be
  // used; null when it could not connect or its keys were not ready in time.
  std::shared_ptr<kandro::app::KandroClient> readyPeer(const Account& account,
                                                       const QString& downloads);
  // The preview of the first chat row; the list rebuilds its rows as chats
  // change, so it is looked up each time.
  static QString previewOf(Launch& launch);
  // With KANDRO_SHOTS naming a folder, saves the window there as
  // "<name>.png".
  static void shoot(Launch& launch, const QString& name);
  // Enters `text` in a revealable secure field of the window, as typing does.
  static void typeSecret(Launch& launch, const char* name, const QString& text);
  // Settings -> Contact Us -> "Write in Kandro".
  static void openSupportChat(Launch& launch);

  // Every sound the app played.
  std::shared_ptr<std::vector<kandro::sounds::testing::Played>> played_ =
      std::make_shared<std::vector<kandro::sounds::testing::Played>>();
};

void AppWiringTest::cleanup() { dumpActivityIfFailed(); }

void AppWiringTest::cleanupTestCase() { stopService(); }

void AppWiringTest::initTestCase() {
  // No sound device in the tests: the app's sounds go to a recorder.
  kandro::sounds::NotificationSounds::setOutput(
      std::make_unique<kandro::sounds::testing::FakeSoundOutput>(played_));
  kandro::testing::ServiceOptions options;
  options.moderation = "kandro-moderation";
  startService(options);

  // The store, as the program's start-up makes it.
  auto container = kandro::store::sharedModelContainer({});
  QVERIFY2(container.ok(), container.ok() ? "" : container.error().message().c_str());
  kandro::store::StorageService::shared().configure(container.value()->mainContext());
}

void AppWiringTest::startEncryptedService() {
  kandro::testing::ServiceOptions options;
  options.moderation = "kandro-moderation";
  options.features = {"e2ee"};
  startService(options);
  kandro::app::KandroClient::Services services;
  services.enableE2EE = [](kandro::app::KandroClient& client) { client.enableE2EE(); };
  kandro::app::KandroClient::installDefaultServices(std::move(services));
}

bool AppWiringTest::keysReady(const kandro::app::KandroClient& client) {
  return kandro::app::testing_support::e2eeStateOf(client) == "ready";
}

std::shared_ptr<kandro::app::KandroClient> AppWiringTest::readyPeer(const Account& account,
                                                                    const QString& downloads) {
  auto client = connectPeer(account, downloads);
  if (!client || !QTest::qWaitFor([&client] { return keysReady(*client); }, kWaitMs)) return {};
  return client;
}

QString AppWiringTest::previewOf(Launch& launch) {
  auto* preview = launch.find<QQuickItem>("chat.row.preview");
  return preview ? preview->property("text").toString() : QString();
}

void AppWiringTest::shoot(Launch& launch, const QString& name) {
  const QString folder = qEnvironmentVariable("KANDRO_SHOTS");
  if (folder.isEmpty()) return;
  QTest::qWait(200);  // the popups finish their opening transitions
  QVERIFY(launch.window().grabWindow().save(folder + "/" + name + ".png"));
}

void AppWiringTest::typeSecret(Launch& launch, const char* name, const QString& text) {
  auto* field = launch.find<QQuickItem>(name);
  QVERIFY(field);
  QVERIFY(QMetaObject::invokeMethod(field, "edited", Q_ARG(QString, text)));
}

void AppWiringTest::firstLaunchShowsPanelAndSignInLandsInChats() {
  const Account alice = registerUser("alice");
  QVERIFY(!alice.password.isEmpty());
  saveLoopbackConnection();
  rememberTermsAccepted(alice.user);

  Launch launch;
  QVERIFY(launch.ok());
  QVERIFY(QTest::qWaitForWindowExposed(&launch.window()));
  // The screens reach the real view models through the shared holder.
  auto* chatVM = qobject_cast<kandro::chat::ChatViewModel*>(launch.models().chatViewModel());
  QVERIFY(chatVM);
  QVERIFY(qobject_cast<kandro::state::AppViewModel*>(launch.models().appViewModel()));

  // Nothing stored: the settings tab with the sign-in panel, pushed by the
  // hub, which lowered the request.
  QVERIFY(!launch.chat().openConnectRequested());
  QCOMPARE(launch.root().selectedTab(), Tab::Settings);
  auto* panel = launch.find<QQuickItem>("connect.panel");
  QVERIFY(panel);
  QTRY_VERIFY(panel->isVisible());

  // The user fills in the panel and presses Connect.
  pointAtService(launch);
  launch.chat().setSelfId(alice.user);
  typePassword(launch, alice.password);
  click(launch.find<QQuickItem>("connect.connect"));

  QTRY_VERIFY_WITH_TIMEOUT(launch.chat().connected(), kWaitMs);
  QTRY_COMPARE(launch.root().selectedTab(), Tab::Chats);
  QCOMPARE(chatVM->selfId(), alice.user);
  QVERIFY(!launch.chat().hasConnectError());
  QVERIFY(!launch.app().termsPending());
}

// The first launch asks for the permissions; the notification answer reaches
// the chat view model's push registration, which names the stored token.
void AppWiringTest::firstLaunchNotificationAnswerReachesPushRegistration() {
  kandro::app::openUserSettings()->setValue("kandro_apns_device_token_hex", "00112233aabbcc");
  auto logged = [](const QString& text) {
    for (const QString& line : kandro::chat::LogPanel::shared().lines()) {
      if (line.endsWith(text)) return true;
    }
    return false;
  };
  Launch launch;
  QVERIFY(launch.ok());
  QTRY_VERIFY(logged("push: registering device (apns token ...aabbcc, voip none)"));
  QVERIFY(kandro::app::openUserSettings()->value("kandro_all_permissions_asked").toBool());
}

void AppWiringTest::storedSessionResumesAtNextStart() {
  const Account alice = registerUser("alice");
  saveLoopbackConnection();
  rememberTermsAccepted(alice.user);
  {
    Launch first;
    QVERIFY(first.ok());
    signIn(first, alice);
  }

  Launch next;
  QVERIFY(next.ok());
  pointAtService(next);
  QSignalSpy panelRequests(&next.chat(),
                           &kandro::account::ChatSurface::openConnectRequestedChanged);
  // A stored session: no panel request, and the resume is on its way.
  QVERIFY(!next.chat().openConnectRequested());
  QVERIFY(next.root().deferredAutoConnectPending());

  QTRY_VERIFY_WITH_TIMEOUT(next.chat().connected(), kWaitMs);
  QVERIFY(next.chat().usingStoredSession());
  QCOMPARE(next.chat().selfId(), alice.user);
  QTRY_COMPARE(next.root().selectedTab(), Tab::Chats);
  QCOMPARE(panelRequests.count(), 0);
}

void AppWiringTest::autoConnectOffStopsTheResume() {
  const Account alice = registerUser("alice");
  saveLoopbackConnection();
  rememberTermsAccepted(alice.user);
  {
    Launch first;
    QVERIFY(first.ok());
    signIn(first, alice);
  }
  kandro::app::openUserSettings()->setValue("kandro_auto_connect", false);

  Launch next;
  QVERIFY(next.ok());
  pointAtService(next);
  QVERIFY(QTest::qWaitForWindowExposed(&next.window()));
  // A stored session exists, so no panel is requested; nothing resumes it.
  QVERIFY(!next.chat().openConnectRequested());
  QVERIFY(!next.root().deferredAutoConnectPending());
  // Becoming active does not resume it either.
  next.root().handleActivation(true);
  QVERIFY(!next.chat().isConnecting());
  QVERIFY(!next.chat().connected());
  QVERIFY(next.chat().client() == nullptr);
}

void AppWiringTest::unreachableServerShowsTheSignInError() {
  saveLoopbackConnection();
  // A port held by this test without listening: connections to it are
  // refused, and no other test's server can take it meanwhile (a port merely
  // found free could be taken by one of the tests running beside this one).
  ClosedPort port;
  QVERIFY(port.ok());
  const QString closed = QStringLiteral("127.0.0.1:%1").arg(port.number());

  Launch launch;
  QVERIFY(launch.ok());
  QVERIFY(QTest::qWaitForWindowExposed(&launch.window()));
  launch.chat().setAddr(closed);
  launch.chat().setSelfId(QStringLiteral("alice"));
  typePassword(launch, QStringLiteral("secret"));
  click(launch.find<QQuickItem>("connect.connect"));

  QTRY_VERIFY_WITH_TIMEOUT(launch.chat().hasConnectError(), kWaitMs);
  QVERIFY(!launch.chat().connected());
  QVERIFY(!launch.chat().isConnecting());
  auto* error = launch.find<QQuickItem>("connect.error");
  QVERIFY(error);
  QTRY_VERIFY(error->isVisible());
  const QString shown = error->property("text").toString();
  QVERIFY2(shown.startsWith(QStringLiteral("\u26A0 Sign-in failed: Could not reach the server: ")),
           qPrintable(shown));
  QCOMPARE(launch.root().selectedTab(), Tab::Settings);
}

void AppWiringTest::termsGateOpensOnRequestAndOnlyAcceptCloses() {
  const Account alice = registerUser("alice");
  saveLoopbackConnection();

  Launch launch;
  QVERIFY(launch.ok());
  QVERIFY(QTest::qWaitForWindowExposed(&launch.window()));
  auto* gate = launch.find("sheet.terms");
  QVERIFY(gate);
  QVERIFY(!gate->property("opened").toBool());

  signIn(launch, alice);
  QTRY_VERIFY_WITH_TIMEOUT(launch.app().termsPending(), kWaitMs);
  QTRY_VERIFY(gate->property("opened").toBool());

  // Escape and a click outside leave it open.
  QTest::keyClick(&launch.window(), Qt::Key_Escape);
  QTest::mouseClick(&launch.window(), Qt::LeftButton, {}, QPoint(4, 4));
  QVERIFY(gate->property("opened").toBool());
  QVERIFY(launch.app().termsPending());

  click(launch.find<QQuickItem>("terms.accept"));
  QTRY_VERIFY_WITH_TIMEOUT(!launch.app().termsPending(), kWaitMs);
  QTRY_VERIFY(!gate->property("opened").toBool());
  QCOMPARE(kandro::app::openUserSettings()->value("kandro_terms_accepted_" + alice.user).toString(),
           QString(kandro::state::AppViewModel::kTermsVersion));
  auto* failed = launch.find<QQuickItem>("terms.failed");
  QVERIFY(failed);
  QVERIFY(!failed->isVisible());
}

void AppWiringTest::incomingMessageShowsChatWithUnreadCount() {
  const Account alice = registerUser("alice");
  const Account bob = registerUser("bob");
  QVERIFY(!bob.accessToken.isEmpty());
  saveLoopbackConnection();
  rememberTermsAccepted(alice.user);

  Launch launch;
  QVERIFY(launch.ok());
  signIn(launch, alice);
  QCOMPARE(launch.app().chats().size(), 0);

  // Bob is a bare SDK client of his own.
  QTemporaryDir downloads;
  const auto sender = connectPeer(bob, downloads.path());
  QVERIFY(sender);

  std::string to = alice.user.toStdString(), body = "hello alice", id = "m-1";
  QVERIFY(sender->sendTextMessage(to, body, id));

  QTRY_COMPARE_WITH_TIMEOUT(launch.app().chats().size(), 1, kWaitMs);
  const kandro::root::ChatSummary row = launch.app().chats().front();
  QCOMPARE(row.kind, QString("direct"));
  QCOMPARE(row.unreadCount, 1);
  QVERIFY(row.title.contains(bob.user));
  // The chats tab carries the unread count.
  QTRY_COMPARE(launch.root().totalUnreadCount(), 1);
  auto* badge = launch.find<QQuickItem>("tab.chats.badgeText");
  QVERIFY(badge);
  QTRY_COMPARE(badge->property("text").toString(), QString("1"));
  // A new session (here: a reconnect with the stored session) gets the app
  // state's callbacks too.
  auto* chatVM = qobject_cast<kandro::chat::ChatViewModel*>(launch.models().chatViewModel());
  QVERIFY(chatVM);
  const auto firstSession = chatVM->client();
  chatVM->reconnect();
  QTRY_VERIFY_WITH_TIMEOUT(chatVM->connected() && chatVM->client() != firstSession, kWaitMs);
  body = "still there?";
  id = "m-2";
  QVERIFY(sender->sendTextMessage(to, body, id));
  QTRY_COMPARE_WITH_TIMEOUT(launch.app().chats().front().unreadCount, 2, kWaitMs);
  QCOMPARE(launch.app().chats().size(), 1);

  saveScreenshotIfAsked(launch);

  closePeer(*sender);
}

void AppWiringTest::chatRoundTripThroughTheScreens() {
  const Account alice = registerUser("alice");
  const Account bob = registerUser("bob");
  saveLoopbackConnection();
  rememberTermsAccepted(alice.user);

  Launch launch;
  QVERIFY(launch.ok());
  signIn(launch, alice);

  QTemporaryDir downloads;
  const auto peer = connectPeer(bob, downloads.path());
  QVERIFY(peer);
  QStringList bobGot;
  QStringList bobReceipts;
  peer->setOnMessage([&](const QString& sender, const QString&, const QString& id,
                         const QString& body, int64_t, const std::optional<QString>&) {
    if (sender == alice.user) bobGot << id + " " + body;
  });
  peer->setOnMessageEvent([&](const kandro::app::MessageEventPayload& e) {
    if (e.kind == "receipt" && e.body.receipt) {
      bobReceipts << QString::fromStdString(e.body.receipt->messageId + " " +
                                            e.body.receipt->status);
    }
  });

  // Bob writes first, a few dozen lines: the chat appears in the list with
  // the newest as its preview and the count on its badge.
  constexpr int kLines = 30;
  std::string to = alice.user.toStdString();
  for (int i = 1; i <= kLines; ++i) {
    std::string body = i == kLines ? "hello alice" : "line " + std::to_string(i);
    std::string id = "m-" + std::to_string(i);
    QVERIFY(peer->sendTextMessage(to, body, id));
  }
  QTRY_COMPARE_WITH_TIMEOUT(launch.app().chats().size(), 1, kWaitMs);
  const QString chatId = launch.app().chats().front().id;
  const QByteArray rowName = ("chat.list.row." + chatId).toUtf8();
  QTRY_VERIFY(launch.find<QQuickItem>(rowName.constData()));
  auto* preview = launch.find<QQuickItem>("chat.row.preview");
  QVERIFY(preview);
  QTRY_COMPARE(preview->property("text").toString(), QString("hello alice"));
  auto* badge = launch.find<QQuickItem>("chat.row.badgeText");
  QVERIFY(badge);
  QTRY_COMPARE_WITH_TIMEOUT(badge->property("text").toString(), QString::number(kLines), kWaitMs);

  // Opening the chat shows Bob's message and reads it: the badge goes and
  // Bob gets the read receipt.
  closeEncryptionNotice(launch);
  click(launch.find<QQuickItem>(rowName.constData()));
  QTRY_VERIFY(launch.find<QQuickItem>("chatDetail"));
  auto* detail = launch.find<QQuickItem>("chatDetail");
  auto* rows = detail->property("listModel").value<QAbstractItemModel*>();
  QVERIFY(rows);
  QTRY_COMPARE(rows->rowCount(), kLines);
  QTRY_COMPARE_WITH_TIMEOUT(launch.app().chats().front().unreadCount, 0, kWaitMs);
  QTRY_VERIFY_WITH_TIMEOUT(bobReceipts.contains(QString("m-%1 read").arg(kLines)), kWaitMs);
  // It opens at the newest line.
  auto* screenState = detail->property("screenState").value<QObject*>();
  QVERIFY(screenState);
  QTRY_VERIFY(screenState->property("endInSight").toBool());

  // Alice answers from the composer: the row is there at once, still on its
  // way, the field is empty again, and Bob receives the text.
  auto* field = launch.find<QQuickItem>("chatDetail.messageField");
  QVERIFY(field);
  field->forceActiveFocus();
  QTRY_VERIFY(field->hasActiveFocus());
  for (const char c : std::string("hi bob")) QTest::keyClick(&launch.window(), c);
  QCOMPARE(field->property("text").toString(), QString("hi bob"));
  // Return alone starts a new line until the user picks "Send with Enter";
  // Ctrl+Return sends.
  QTest::keyClick(&launch.window(), Qt::Key_Return, Qt::ControlModifier);
  QCOMPARE(rows->rowCount(), kLines + 1);
  const QVariantMap own = rows->index(kLines, 0).data(rows->roleNames().key("message")).toMap();
  QCOMPARE(own.value("body").toString(), QString("hi bob"));
  QVERIFY2(QStringList({"pending", "sent"}).contains(own.value("deliveryMark").toString()),
           qPrintable(own.value("deliveryMark").toString()));
  QCOMPARE(field->property("text").toString(), QString());
  QTRY_COMPARE_WITH_TIMEOUT(bobGot.size(), 1, kWaitMs);
  const QString answerId = bobGot.front().section(' ', 0, 0);
  QCOMPARE(bobGot.front().section(' ', 1), QString("hi bob"));

  // Bob's receipts turn the mark to delivered, then read.
  auto markOfAnswer = [&] {
    return rows->index(kLines, 0)
        .data(rows->roleNames().key("message"))
        .toMap()
        .value("deliveryMark");
  };
  std::string target = alice.user.toStdString(), answer = answerId.toStdString();
  for (const char* status : {"delivered", "read"}) {
    std::string wanted = status;
    QVERIFY(peer->sendReceipt(target, answer, wanted));
    QTRY_COMPARE_WITH_TIMEOUT(markOfAnswer().toString(), QString(status), kWaitMs);
  }
  QTRY_VERIFY(launch.find<QQuickItem>("deliveryMark.read"));
  // The list followed the answer down.
  QTRY_VERIFY(screenState->property("endInSight").toBool());

  saveScreenshotIfAsked(launch);

  closePeer(*peer);
}

void AppWiringTest::newChatFromThePlusMenuReachesThePeer() {
  const Account alice = registerUser("alice");
  const Account bob = registerUser("bob");
  saveLoopbackConnection();
  rememberTermsAccepted(alice.user);

  Launch launch;
  QVERIFY(launch.ok());
  signIn(launch, alice);
  QCOMPARE(launch.app().chats().size(), 0);

  QTemporaryDir downloads;
  const auto peer = connectPeer(bob, downloads.path());
  QVERIFY(peer);
  QStringList bobGot;
  peer->setOnMessage([&](const QString& sender, const QString&, const QString&, const QString& body,
                         int64_t, const std::optional<QString>&) {
    if (sender == alice.user) bobGot << body;
  });

  // + -> New Chat opens the sheet.
  click(launch.find<QQuickItem>("chat.list.newChat"));
  QTRY_VERIFY(launch.find<QQuickItem>("chat.list.newChat.direct"));
  click(launch.find<QQuickItem>("chat.list.newChat.direct"));
  auto* sheet = launch.find("sheet.newChat");
  QVERIFY(sheet);
  QTRY_VERIFY(sheet->property("opened").toBool());
  QTRY_VERIFY(launch.find<QQuickItem>("newChat.kandroId.field"));
  auto* field = launch.find<QQuickItem>("newChat.kandroId.field");
  auto* create = launch.find<QQuickItem>("newChat.create");
  QVERIFY(create);
  QVERIFY(!create->isEnabled());

  // Bob's ID as a user might paste it: the field keeps its normal form.
  click(field);
  QTRY_VERIFY(field->hasActiveFocus());
  for (const char c : std::string("@Bob ")) QTest::keyClick(&launch.window(), c);
  QCOMPARE(field->property("text").toString(), bob.user);
  QTRY_VERIFY(create->isEnabled());
  saveScreenshotIfAsked(launch);
  click(create);

  // The sheet closes, the chat is listed and open in the detail pane.
  QTRY_VERIFY(!sheet->property("visible").toBool());
  QTRY_COMPARE(launch.app().chats().size(), 1);
  const QString chatId = launch.app().chats().front().id;
  QCOMPARE(launch.root().selectedChatId(), chatId);
  QCOMPARE(launch.root().selectedTab(), Tab::Chats);
  const QByteArray rowName = ("chat.list.row." + chatId).toUtf8();
  QTRY_VERIFY(launch.find<QQuickItem>(rowName.constData()));
  QTRY_VERIFY(launch.find<QQuickItem>("chatDetail"));
  // Nothing went to the service for the chat itself.
  QVERIFY(bobGot.isEmpty());

  // The first message reaches Bob.
  auto* composer = launch.find<QQuickItem>("chatDetail.messageField");
  QVERIFY(composer);
  composer->forceActiveFocus();
  QTRY_VERIFY(composer->hasActiveFocus());
  for (const char c : std::string("hi bob")) QTest::keyClick(&launch.window(), c);
  QTest::keyClick(&launch.window(), Qt::Key_Return, Qt::ControlModifier);
  QTRY_COMPARE_WITH_TIMEOUT(bobGot, QStringList{"hi bob"}, kWaitMs);
  QCOMPARE(launch.app().chats().size(), 1);

  closePeer(*peer);
}

void AppWiringTest::formattedDraftReachesThePeerWithItsEntities() {
  const Account alice = registerUser("alice");
  const Account bob = registerUser("bob");
  saveLoopbackConnection();
  rememberTermsAccepted(alice.user);

  Launch launch;
  QVERIFY(launch.ok());
  signIn(launch, alice);

  QTemporaryDir downloads;
  const auto peer = connectPeer(bob, downloads.path());
  QVERIFY(peer);
  QStringList bobGot;
  std::vector<nlohmann::json> bobEntities;
  peer->setOnMessage([&](const QString& sender, const QString&, const QString&, const QString& body,
                         int64_t, const std::optional<QString>& entities) {
    if (sender != alice.user) return;
    bobGot << body;
    bobEntities.push_back(entities ? nlohmann::json::parse(entities->toStdString())
                                   : nlohmann::json());
  });
  QVERIFY(peer->sendTextMessage(alice.user.toStdString(), "hello alice", "m-1"));
  QTRY_COMPARE_WITH_TIMEOUT(launch.app().chats().size(), 1, kWaitMs);
  const QByteArray rowName = ("chat.list.row." + launch.app().chats().front().id).toUtf8();
  QTRY_VERIFY(launch.find<QQuickItem>(rowName.constData()));
  closeEncryptionNotice(launch);
  click(launch.find<QQuickItem>(rowName.constData()));
  QTRY_VERIFY(launch.find<QQuickItem>("chatDetail"));

  // Bold typed after Ctrl+B, a link set on a selection through Ctrl+K, a
  // spoiler from the format bar.
  auto* field = launch.find<QQuickItem>("chatDetail.messageField");
  QVERIFY(field);
  field->forceActiveFocus();
  QTRY_VERIFY(field->hasActiveFocus());
  auto type = [&](const std::string& text) {
    for (const char c : text) QTest::keyClick(&launch.window(), c);
  };
  QTest::keyClick(&launch.window(), Qt::Key_B, Qt::ControlModifier);
  type("bold");
  QTest::keyClick(&launch.window(), Qt::Key_B, Qt::ControlModifier);
  type(" link ");
  QMetaObject::invokeMethod(field, "select", Q_ARG(int, 5), Q_ARG(int, 9));
  QTest::keyClick(&launch.window(), Qt::Key_K, Qt::ControlModifier);
  QQuickItem* address = nullptr;
  QTRY_VERIFY((address = launch.find<QQuickItem>("richEditor.linkAddress")) &&
              address->hasActiveFocus());
  QCOMPARE(address->property("text").toString(), QString("https://"));
  address->setProperty("text", "https://example.org/a");
  QTest::keyClick(&launch.window(), Qt::Key_Return);
  QTRY_VERIFY(field->hasActiveFocus());
  field->setProperty("cursorPosition", 10);
  auto* spoiler = launch.find<QQuickItem>("richEditor.bar.spoiler");
  QVERIFY(spoiler);
  click(spoiler);
  type("secret");
  saveScreenshotIfAsked(launch);
  QTest::keyClick(&launch.window(), Qt::Key_Return, Qt::ControlModifier);

  QTRY_COMPARE_WITH_TIMEOUT(bobGot, QStringList{"bold link secret"}, kWaitMs);
  const nlohmann::json expected = nlohmann::json::array(
      {{{"type", "bold"}, {"offset", 0}, {"length", 4}},
       {{"type", "spoiler"}, {"offset", 10}, {"length", 6}},
       {{"type", "link"}, {"offset", 5}, {"length", 4}, {"url", "https://example.org/a"}}});
  QVERIFY2(bobEntities.front() == expected, bobEntities.front().dump().c_str());
  QCOMPARE(field->property("text").toString(), QString());
  QVERIFY(!field->property("canUndo").toBool());

  closePeer(*peer);
}

void AppWiringTest::openSupportChat(Launch& launch) {
  launch.root().setSelectedTab(Tab::Settings);
  QTRY_VERIFY(launch.find<QQuickItem>("settings.contactUs"));
  click(launch.find<QQuickItem>("settings.contactUs"));
  QTRY_VERIFY(launch.find<QQuickItem>("contactUs.chat"));
  auto* chatRow = launch.find<QQuickItem>("contactUs.chat");
  QTRY_VERIFY(chatRow->isVisible());
  QTRY_VERIFY(!launch.find("settings.hub")->property("busy").toBool());
  click(chatRow);
}

void AppWiringTest::contactUsOpensTheModerationChat() {
  const Account alice = registerUser("alice");
  saveLoopbackConnection();
  rememberTermsAccepted(alice.user);

  Launch launch;
  QVERIFY(launch.ok());
  signIn(launch, alice);

  // Settings -> Contact Us -> Write in Kandro.
  openSupportChat(launch);

  // The chat with the server's moderation account is made and opened.
  QTRY_COMPARE(launch.root().selectedTab(), Tab::Chats);
  const auto moderationChats = [] {
    int n = 0;
    for (const auto& c : kandro::store::StorageService::shared().allChats()) {
      n += c->peerKandroId() == "kandro-moderation" ? 1 : 0;
    }
    return n;
  };
  QCOMPARE(moderationChats(), 1);
  const auto chat = kandro::store::StorageService::shared().chat(std::string("kandro-moderation"));
  QVERIFY(chat);
  const QString chatId = QString::fromStdString(chat->id().toString());
  QTRY_COMPARE(launch.root().selectedChatId(), chatId);
  QTRY_VERIFY(launch.find<QQuickItem>("chatDetail"));
  saveScreenshotIfAsked(launch);

  // A second visit opens the same chat again.
  openSupportChat(launch);
  QTRY_COMPARE(launch.root().selectedTab(), Tab::Chats);
  QCOMPARE(launch.root().selectedChatId(), chatId);
  QCOMPARE(moderationChats(), 1);
}

// Alice writes to Bob, both with encryption on, while the service holds back
// alice's key packets: Bob's row and chat-list preview wait for the key, also
// after Bob's app starts again; once the keys come the text shows in the
// same row. A later message from alice that comes in the clear is marked
// "Not encrypted".
void AppWiringTest::encryptedMessageWaitsForItsKeyAndOpensInPlace() {
  const QString waitingText = QStringLiteral("Waiting for the key\u2026");
  startEncryptedService();
  auto& marks = kandro::app::E2EEMessageMarks::shared();
  // Bob's keys are ready once the client the status names is his and says so.
  const auto bobReady = [](const QString& user) {
    const auto client = kandro::app::E2EEStatus::shared().client();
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
    QVERIFY(sender->sendTextMessage(bob.user.toStdString(), "held back", "m-1"));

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
  QVERIFY(plain->sendTextMessage(bob.user.toStdString(), "in the clear", "m-2"));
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

// Bob's messages sound on Alice's side; Alice reports the last one from its
// menu with a reason and a comment. The moderation account receives the
// sealed report naming the message and its context (the five messages
// before it and the message itself), then those messages forwarded; Block
// in the closing dialog puts Bob in Alice's block list.
void AppWiringTest::reportedMessageReachesModerationAndBlocks() {
  // A service with end-to-end encryption and block lists, where the
  // moderation account can sign in too; the app encrypts as it does at start.
  kandro::testing::ServiceOptions options;
  options.moderation = "kandro-moderation";
  options.features = kandro::testing::servedFeatures();
  options.tokens["tok-moderation"] = "kandro-moderation";
  startService(options);
  kandro::app::KandroClient::Services appServices;
  appServices.deviceSecret = &kandro::app::IdentityService::deviceSecret;
  appServices.enableE2EE = [](kandro::app::KandroClient& client) { client.enableE2EE(); };
  kandro::app::KandroClient::installDefaultServices(std::move(appServices));

  const Account alice = registerUser("alice");
  const Account bob = registerUser("bob");
  saveLoopbackConnection();
  rememberTermsAccepted(alice.user);
  Launch launch;
  QVERIFY(launch.ok());
  signIn(launch, alice);

  QTemporaryDir downloads;
  const auto peer = connectPeer(bob, downloads.path());
  QVERIFY(peer);
  const auto moderator =
      connectPeer({"kandro-moderation", {}, "tok-moderation", {}}, downloads.path());
  QVERIFY(moderator);
  QStringList moderationGot;
  moderator->setOnMessage([&](const QString& sender, const QString&, const QString&,
                              const QString& body, int64_t, const std::optional<QString>&) {
    if (sender == alice.user) moderationGot << body;
  });

  // A first message opens the chat: the first sealed message of a new peer
  // may wait for its keys, and a message that replaces its waiting row makes
  // no sound. It is older than the report's context.
  auto& storage = kandro::store::StorageService::shared();
  const auto stored = [&storage, &bob] {
    const auto chat = storage.chat(bob.user.toStdString());
    return chat ? storage.messageCount(chat->id(), 100) : 0;
  };
  const auto bodyOf = [&storage, &bob](const std::string& wireId) {
    const auto chat = storage.chat(bob.user.toStdString());
    const auto row = chat ? storage.message(chat->id(), wireId) : nullptr;
    return row && row->body() ? QString::fromStdString(*row->body()) : QString();
  };
  QVERIFY(peer->sendTextMessage(alice.user.toStdString(), "hello", "m-0"));
  QTRY_COMPARE_WITH_TIMEOUT(bodyOf("m-0"), QString("hello"), kWaitMs);
  played_->clear();

  // Seven messages from Bob, each sent once the one before arrived (so each
  // is later than the one before); the first one sounds with the default
  // sound.
  const QStringList texts = {"one", "two", "three", "four", "five", "six", "buy now"};
  for (int i = 0; i < texts.size(); ++i) {
    QVERIFY(peer->sendTextMessage(alice.user.toStdString(), texts[i].toStdString(),
                                  "m-" + std::to_string(i + 1)));
    QTRY_COMPARE_WITH_TIMEOUT(stored(), std::int64_t(i + 2), kWaitMs);
    if (i == 0) {
      QTRY_VERIFY_WITH_TIMEOUT(!played_->empty(), kWaitMs);
      QCOMPARE(played_->front().resource, QString("message_received"));
      QCOMPARE(played_->front().volume, 0.8);
    }
  }
  QTRY_COMPARE_WITH_TIMEOUT(launch.app().chats().size(), 1, kWaitMs);

  // Alice opens the chat and reports the newest message from its menu.
  const QString chatId = launch.app().chats().front().id;
  const QByteArray rowName = ("chat.list.row." + chatId).toUtf8();
  QTRY_VERIFY(launch.find<QQuickItem>(rowName.constData()));
  closeEncryptionNotice(launch);
  QAbstractItemModel* rows = nullptr;
  openChat(launch, rowName, &rows);
  QVERIFY(rows);
  QTRY_COMPARE_WITH_TIMEOUT(rows->rowCount(), int(texts.size()) + 1, kWaitMs);
  const QVariantMap reported =
      rows->index(rows->rowCount() - 1, 0).data(rows->roleNames().key("message")).toMap();
  QCOMPARE(reported.value("body").toString(), QString("buy now"));
  const QByteArray bubbleName =
      ("chatDetail.message." + reported.value("id").toString().toUpper()).toUtf8();
  QTRY_VERIFY(launch.find<QQuickItem>(bubbleName.constData()));
  auto* bubble = launch.find<QQuickItem>(bubbleName.constData());
  QObject* menu = bubble->findChild<QObject*>("message.menu");
  QVERIFY(menu);
  auto* menuArea = qobject_cast<QQuickItem*>(menu->parent());
  QVERIFY(menuArea);
  QTRY_VERIFY(menuArea->isVisible());
  QTest::mouseClick(
      &launch.window(), Qt::RightButton, {},
      menuArea->mapToScene(QPointF(menuArea->width() / 2, menuArea->height() / 2)).toPoint());
  QTRY_VERIFY(menu->property("opened").toBool());
  QQuickItem* reportItem = nullptr;
  QVERIFY(QMetaObject::invokeMethod(menu, "itemAt", Q_RETURN_ARG(QQuickItem*, reportItem),
                                    Q_ARG(int, 0)));
  QVERIFY(reportItem);
  QCOMPARE(reportItem->property("text").toString(), QString("Report"));
  click(reportItem);

  QTRY_VERIFY(launch.find<QQuickItem>("report.reason.abuse"));
  click(launch.find<QQuickItem>("report.reason.abuse"));
  auto* comment = launch.find<QQuickItem>("report.comment");
  QVERIFY(comment);
  click(comment);
  QTRY_VERIFY(comment->hasActiveFocus());
  for (const char c : std::string("unsolicited ads")) QTest::keyClick(&launch.window(), c);
  QCOMPARE(comment->property("text").toString(), QString("unsolicited ads"));
  click(launch.find<QQuickItem>("report.send"));

  // The report, then its context forwarded.
  const auto reportBody = [&]() -> std::optional<nlohmann::json> {
    for (const QString& body : moderationGot) {
      auto j = nlohmann::json::parse(body.toStdString(), nullptr, false);
      if (j.is_object() && j.contains("report")) return j["report"];
    }
    return std::nullopt;
  };
  QTRY_VERIFY_WITH_TIMEOUT(reportBody().has_value(), kWaitMs);
  const nlohmann::json report = *reportBody();
  const auto field = [&report](const char* key) {
    return QString::fromStdString(report.value(key, std::string()));
  };
  QCOMPARE(field("target"), QString("message"));
  QCOMPARE(field("user"), bob.user);
  QCOMPARE(field("message_id"), QString("m-7"));
  QCOMPARE(field("reason"), QString("abuse"));
  QCOMPARE(field("comment"), QString("unsolicited ads"));
  QVERIFY2(report["forwards"] == nlohmann::json::array({"m-2", "m-3", "m-4", "m-5", "m-6", "m-7"}),
           report.dump().c_str());
  const auto forwarded = [&] {
    QStringList seen;
    for (const QString& text : texts.mid(1)) {
      for (const QString& body : moderationGot) {
        if (body.contains(text)) {
          seen << text;
          break;
        }
      }
    }
    return seen;
  };
  QTRY_COMPARE_WITH_TIMEOUT(forwarded(), texts.mid(1), kWaitMs);

  // "Report sent": Block puts Bob in the block list and closes the sheet.
  QTRY_VERIFY_WITH_TIMEOUT(launch.find<QQuickItem>("report.block"), kWaitMs);
  auto* block = launch.find<QQuickItem>("report.block");
  QTRY_VERIFY(block->isVisible());
  QCOMPARE(block->property("text").toString(), "Block " + bob.user);
  saveScreenshotIfAsked(launch);
  click(block);
  QTRY_VERIFY(kandro::contacts::BlockList::shared().isBlocked(bob.user));
  QTRY_VERIFY(launch.find<QQuickItem>("chatDetail")->property("reportSheet").value<QObject*>() ==
              nullptr);

  closePeer(*moderator);
  closePeer(*peer);
}

void AppWiringTest::incomingCallIsAnsweredFromTheOverlay() {
  const Account alice = registerUser("alice");
  const Account bob = registerUser("bob");
  saveLoopbackConnection();
  rememberTermsAccepted(alice.user);

  Launch launch;
  QVERIFY(launch.ok());
  signIn(launch, alice);
  auto* calls = qobject_cast<kandro::calls::CallViewModel*>(launch.models().call());
  QVERIFY(calls);

  QTemporaryDir downloads;
  const auto caller = connectPeer(bob, downloads.path());
  QVERIFY(caller);
  QString answeredCall;
  caller->setOnCallAnswered(
      [&answeredCall](const QString& id, const QString&) { answeredCall = id; });
  QString ackedCall;
  caller->setOnCallInviteAck([&ackedCall](const QString& id, const QString&, const QString&,
                                          const QString&) { ackedCall = id; });
  QCOMPARE(caller->startCall(alice.user, "room-bob-alice", "audio"), 0);

  QTRY_VERIFY_WITH_TIMEOUT(calls->callState().is(kandro::calls::CallState::Case::incoming),
                           kWaitMs);
  QTRY_VERIFY(launch.find<QQuickItem>("call.incoming.overlay"));
  auto* name = launch.find<QQuickItem>("call.incoming.name");
  QVERIFY(name);
  QTRY_VERIFY(name->isVisible());
  QCOMPARE(name->property("text").toString(), bob.user);
  saveScreenshotIfAsked(launch);

  click(launch.find<QQuickItem>("call.incoming.accept"));
  QVERIFY(calls->callState().is(kandro::calls::CallState::Case::active));
  QTRY_VERIFY_WITH_TIMEOUT(!answeredCall.isEmpty(), kWaitMs);
  QTRY_VERIFY_WITH_TIMEOUT(!ackedCall.isEmpty(), kWaitMs);
  QCOMPARE(answeredCall, ackedCall);

  // The caller joins the media and speaks; the app counts its frames.
  const uint32_t stream = 77;
  QCOMPARE(caller->joinCallMedia(answeredCall, "room-bob-alice", stream), 0);
  const std::vector<uint8_t> packet(60, 0x5a);
  QVERIFY(QTest::qWaitFor(
      [&] {
        caller->sendAudioFrame(stream, 20, packet.data(), static_cast<int>(packet.size()));
        return calls->didReceiveAnyMediaFrame();
      },
      kWaitMs));

  // The caller hangs up: the call ends here, returns to idle and leaves one
  // completed row.
  caller->hangUp(stream);
  QTRY_VERIFY_WITH_TIMEOUT(calls->callState().is(kandro::calls::CallState::Case::idle), kWaitMs);
  auto rows =
      kandro::store::StorageService::shared().context().fetch<kandro::store::CallHistoryEntry>();
  QVERIFY(rows.ok());
  QCOMPARE(rows.value().size(), size_t(1));
  QCOMPARE(rows.value()[0]->statusRaw(), std::string("completed"));
  QCOMPARE(rows.value()[0]->peerKandroId(), bob.user.toStdString());

  closePeer(*caller);
}

// Bob calls and gives up while it rings: the calls tab counts the missed call
// until alice opens it, and the call history lists it.
void AppWiringTest::missedCallBadgesTheCallsTabUntilItIsOpened() {
  const Account alice = registerUser("alice");
  const Account bob = registerUser("bob");
  saveLoopbackConnection();
  rememberTermsAccepted(alice.user);

  Launch launch;
  QVERIFY(launch.ok());
  signIn(launch, alice);
  auto* calls = qobject_cast<kandro::calls::CallViewModel*>(launch.models().call());
  QVERIFY(calls);

  QTemporaryDir downloads;
  const auto caller = connectPeer(bob, downloads.path());
  QVERIFY(caller);
  QString ackedCall;
  caller->setOnCallInviteAck([&ackedCall](const QString& id, const QString&, const QString&,
                                          const QString&) { ackedCall = id; });
  QCOMPARE(caller->startCall(alice.user, "room-missed", "audio"), 0);
  QTRY_VERIFY_WITH_TIMEOUT(calls->callState().is(kandro::calls::CallState::Case::incoming),
                           kWaitMs);
  QTRY_VERIFY_WITH_TIMEOUT(!ackedCall.isEmpty(), kWaitMs);
  QCOMPARE(caller->cancelCall(ackedCall, "room-missed", "cancelled_by_caller"), 0);
  QTRY_VERIFY_WITH_TIMEOUT(calls->callState().is(kandro::calls::CallState::Case::idle), kWaitMs);

  auto* badge = launch.find<QQuickItem>("tab.calls.badge");
  QVERIFY(badge);
  QTRY_VERIFY(badge->isVisible());
  QCOMPARE(launch.find<QQuickItem>("tab.calls.badgeText")->property("text").toString(),
           QString("1"));

  click(launch.find<QQuickItem>("tab.calls"));
  QTRY_VERIFY(launch.find<QQuickItem>("calls.list"));
  auto* list = launch.find<QQuickItem>("calls.list");
  QTRY_COMPARE(list->property("count").toInt(), 1);
  QTRY_VERIFY(!badge->isVisible());
  saveScreenshotIfAsked(launch);

  closePeer(*caller);
}

// Alice's first device (a bare client) holds the account's keys; her second
// device is the app. It needs a link, so its link sheet shows the code; the
// code is read from a picture of the window, as another device's camera
// would, and the first device accepts it. The second device turns ready, its
// sheet closes, and the message Bob sent while it waited opens.
void AppWiringTest::aLinkedDeviceOpensTheMessagesItWaitedFor() {
  startEncryptedService();
  auto& status = kandro::app::E2EEStatus::shared();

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

  QVERIFY(peer->sendTextMessage(alice.user.toStdString(), "sent while it waited", "m-1"));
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
  QTRY_VERIFY_WITH_TIMEOUT(accepted || (accepted = firstDevice->e2eeAcceptLink(read.front())),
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
void AppWiringTest::twoPeopleVerifyEachOthersKeys() {
  using Step = kandro::encryption::E2EEVerifyStore::Step;
  startEncryptedService();
  auto& status = kandro::app::E2EEStatus::shared();
  auto& store = kandro::encryption::E2EEVerifyStore::shared();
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
  QVERIFY(app.ok());
  signIn(app, alice);
  QTRY_VERIFY_WITH_TIMEOUT(
      status.client() && status.client()->cfg().userId == alice.user && keysReady(*status.client()),
      kWaitMs);
  // Her first device made her account's key: the notice comes, modal, and
  // goes before anything else is clicked.
  QTRY_VERIFY_WITH_TIMEOUT(status.showUpdateOtherDevices(), kWaitMs);
  closeEncryptionNotice(app);
  QVERIFY(peer->sendTextMessage(alice.user.toStdString(), "hello", "m-1"));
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
  QVERIFY(peer->e2eeVerifyAccept(alice.user, QString::fromUtf8(runId)));
  QTRY_VERIFY_WITH_TIMEOUT(store.run(bob.user) && store.run(bob.user)->step == Step::pieces &&
                               store.run(alice.user)->step == Step::pieces,
                           kWaitMs);
  QCOMPARE(store.run(bob.user)->pieces.size(), 6u);
  QCOMPARE(store.run(bob.user)->pieces, store.run(alice.user)->pieces);
  saveScreenshotIfAsked(app);

  click(app.find<QQuickItem>("verify.match"));
  QVERIFY(peer->e2eeVerifyConfirm(alice.user, QString::fromUtf8(runId), true));
  QTRY_VERIFY_WITH_TIMEOUT(store.isVerified(bob.user), kWaitMs);
  QTRY_VERIFY_WITH_TIMEOUT(peer->e2eePeerVerified(alice.user), kWaitMs);
  QTRY_VERIFY(app.find<QQuickItem>("verify.done") &&
              app.find<QQuickItem>("verify.done")->isVisible());
  click(app.find<QQuickItem>("verify.done"));

  // Both hold the same safety code: twelve groups of five digits.
  const auto bobsCode = [&] {
    const auto digits = peer->e2eeSafetyCode(alice.user);
    const auto board = peer->e2eeSafetyBoard(alice.user);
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
  QVERIFY(peer->e2eeVerifyAccept(alice.user, QString::fromUtf8(runId)));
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

void AppWiringTest::emailChangeLinkFromASecondProcessIsConfirmed() {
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
  kandro::entry::InstanceSocket socket(&kandro::app::handleConfirmationLink);
  QVERIFY(socket.listen());
  QCOMPARE(QFile::permissions(kandro::share::appSocketPath()) &
               (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                QFileDevice::WriteOther),
           QFileDevice::Permissions());

  auto* chatVM = qobject_cast<kandro::chat::ChatViewModel*>(launch.models().chatViewModel());
  QVERIFY(chatVM);
  const std::string newEmail = "alice.new@example.org";
  chatVM->changeEmail(QString::fromStdString(newEmail), alice.codeword);
  QTRY_VERIFY_WITH_TIMEOUT(chatVM->changeEmailSucceeded(), kWaitMs);
  const auto mail = service_->core().identity().mailbox(newEmail);
  QCOMPARE(mail.size(), size_t{1});
  QCOMPARE(service_->core().identity().emailOf(alice.user.toStdString()),
           std::string("alice@example.org"));

  // A second program started with the link hands it over and ends.
  const QString link =
      "https://kandro.org/confirm?type=email_change&token=" +
      QString::fromLatin1(QUrl::toPercentEncoding(QString::fromStdString(mail.front())));
  QProcess second;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_RUNTIME_DIR", runtime.path());
  second.setProcessEnvironment(env);
  second.start(QStringLiteral(KANDRO_PROGRAM), {link});
  QVERIFY(second.waitForStarted(kWaitMs));
  QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, kWaitMs);
  QCOMPARE(second.exitStatus(), QProcess::NormalExit);
  QCOMPARE(second.exitCode(), 0);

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
  QVERIFY(!launch.root().showEmailChangeConfirm());
}

void AppWiringTest::accountSheetsChangeEmailPasswordAndDelete() {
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
  click(confirm);
  QTRY_VERIFY_WITH_TIMEOUT(!deleteSheet->property("opened").toBool(), kWaitMs);
  QVERIFY(!service_->core().identity().hasAccount(alice.user.toStdString()));
  QVERIFY(launch.chat().selfId().isEmpty());
}

void AppWiringTest::devicesPageSignsOutTheOtherDevice() {
  // The registration's session is the other device.
  const Account alice = registerUser("alice");
  saveLoopbackConnection();
  rememberTermsAccepted(alice.user);
  Launch launch;
  QVERIFY(launch.ok());
  QVERIFY(QTest::qWaitForWindowExposed(&launch.window()));
  signIn(launch, alice);
  closeEncryptionNotice(launch);

  launch.root().setSelectedTab(Tab::Settings);
  auto* hub = launch.find("settings.hub");
  QVERIFY(hub);
  // Back to the hub's list from the connect page of the first launch.
  if (hub->property("depth").toInt() > 1) click(launch.find<QQuickItem>("settings.back"));
  QTRY_COMPARE(hub->property("depth").toInt(), 1);
  QTRY_VERIFY(launch.find<QQuickItem>("settings.devices"));
  QTRY_VERIFY(!hub->property("busy").toBool());
  click(launch.find<QQuickItem>("settings.devices"));
  QTRY_VERIFY(launch.find<QQuickItem>("devices.view"));
  auto* current = launch.find<QQuickItem>("devices.current");
  QTRY_VERIFY_WITH_TIMEOUT(current && current->isVisible(), kWaitMs);
  auto* view = launch.find<QQuickItem>("devices.view");
  auto* devices = view->property("model").value<kandro::account::DevicesViewModel*>();
  QVERIFY(devices);
  QTRY_VERIFY_WITH_TIMEOUT(!devices->loading(), kWaitMs);
  QVERIFY(!devices->failed());
  const auto others = kandro::account::otherSessions(devices->sessions());
  QCOMPARE(others.size(), size_t{1});
  const QByteArray rowName = ("devices.session." + others.front().id).toUtf8();
  QTRY_VERIFY(launch.find<QQuickItem>(rowName.constData()));
  QVERIFY(!launch.find<QQuickItem>("devices.none")->isVisible());
  shoot(launch, "devices");

  click(launch.find<QQuickItem>(rowName.constData()));
  auto* dialog = launch.find("devices.deviceDialog");
  QTRY_VERIFY(dialog->property("opened").toBool());
  shoot(launch, "devices-sign-out-dialog");
  click(launch.find<QQuickItem>("devices.deviceDialog.signOut"));
  auto* confirm = launch.find("devices.confirm");
  QTRY_VERIFY(confirm->property("opened").toBool());
  launch.find<QQuickItem>("devices.phrase")->setProperty("text", alice.codeword);
  shoot(launch, "devices-confirm");
  click(launch.find<QQuickItem>("devices.confirm.signOut"));
  QTRY_VERIFY(!confirm->property("opened").toBool());
  auto* none = launch.find<QQuickItem>("devices.none");
  QTRY_VERIFY_WITH_TIMEOUT(none->isVisible(), kWaitMs);
  QVERIFY(current->isVisible());
  QVERIFY(!launch.find("devices.notice")->property("opened").toBool());
  shoot(launch, "devices-after-sign-out");

  // All other devices: none left, so the button is gone too.
  QVERIFY(!launch.find<QQuickItem>("devices.signOutAll")->isVisible());
}

int main(int argc, char** argv) {
  return kandro::entry::testing::runScenarios(argc, argv, [](int argc, char** argv) {
    AppWiringTest test;
    return QTest::qExec(&test, argc, argv);
  });
}

#include "app_wiring_test.moc"
