// The program's view models wired together, driven through the root window
// against the in-process loopback service with real SDK sessions: the first
// launch, signing in, resuming the stored session at the next start, the
// auto-connect switch, a failed connection, the terms gate, an incoming
// message from a second client, a chat started from the new-chat sheet, a
// formatted draft, the support chat, and a message reported to the
// moderation account with the sender blocked. Encryption, calls and the
// account's own pages have scenario programs of their own beside this one.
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
#include "app/chat/chat_session_test_support.h"
#include "app/chat/chat_view_model.h"
#include "app/client/client_test_support.h"
#include "app/client/confirmation_link_routing.h"
#include "app/client/e2ee_message_marks.h"
#include "app/client/e2ee_status.h"
#include "app/client/identity_service.h"
#include "app/client/kandro_client.h"
#include "app/encryption/e2ee_verify_store.h"
#include "app/encryption/qr_reading.h"
#include "app/encryption/safety_code.h"
#include "app/entry/app_entry.h"
#include "app/entry/app_wiring_fixture.h"
#include "app/entry/instance_socket.h"
#include "app/people/contacts/block_list.h"
#include "app/platform/app_paths.h"
#include "app/platform/keychain_store.h"
#include "app/root/root_view_model.h"
#include "app/sounds/fake_sound_output.h"
#include "app/sounds/notification_sounds.h"
#include "app/state/app_view_model.h"
#include "app/store/call_history_entry.h"
#include "app/store/model_container.h"
#include "app/store/storage_service.h"
#include "app/store/text_entity_json.h"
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
  void reportedMessageReachesModerationAndBlocks();

 private:
  // Settings -> Contact Us -> "Write in Kandro".
  static void openSupportChat(Launch& launch);

  // Every sound the app played.
  std::shared_ptr<std::vector<kandro::sounds::testing::Played>> played_ =
      std::make_shared<std::vector<kandro::sounds::testing::Played>>();
};

void AppWiringTest::cleanup() { dumpActivityIfFailed(); }

void AppWiringTest::cleanupTestCase() { stopService(); }

void AppWiringTest::initTestCase() { startAppService(played_); }

void AppWiringTest::firstLaunchShowsPanelAndSignInLandsInChats() {
  const Account alice = registerUser("alice");
  QVERIFY(!alice.password.isEmpty());
  saveLoopbackConnection();
  rememberTermsAccepted(alice.user);

  Launch launch;
  QVERIFY(launch.ok());
  QVERIFY(QTest::qWaitForWindowExposed(&launch.window()));
  // The screens reach the real view models through the shared holder, as
  // the objects QML reads.
  auto* chatVM = launch.models().chatViewModel();
  QVERIFY(chatVM);
  QVERIFY(launch.models().appViewModel());
  QCOMPARE(launch.models().property("chatViewModel").value<QObject*>(),
           static_cast<QObject*>(chatVM));
  QCOMPARE(launch.models().property("appViewModel").value<QObject*>(),
           static_cast<QObject*>(launch.models().appViewModel()));

  // Nothing stored: the settings tab with the sign-in panel, pushed by the
  // hub, which lowered the request.
  QVERIFY(!launch.chat().alerts()->openConnectRequested());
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
  QCOMPARE(chatVM->session().selfId(), alice.user);
  QVERIFY(!launch.chat().hasConnectError());
  QVERIFY(!launch.app().termsPending());
}

// The first launch asks for the permissions; the notification answer reaches
// the chat view model's push registration, which names the stored token.
void AppWiringTest::firstLaunchNotificationAnswerReachesPushRegistration() {
  kandro::app::openUserSettings()->setValue("kandro_apns_device_token_hex", "00112233aabbcc");
  auto logged = [this](const QString& text) {
    for (const QString& line : activity_.lines()) {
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
  QSignalSpy panelRequests(next.chat().alerts(),
                           &kandro::account::SessionAlerts::openConnectRequestedChanged);
  // A stored session: no panel request, and the resume is on its way.
  QVERIFY(!next.chat().alerts()->openConnectRequested());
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
  QVERIFY(!next.chat().alerts()->openConnectRequested());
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
  launch.chat().address()->setAddr(closed);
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
  // One plain sentence; what the transports said is behind "Details".
  for (const char* word : {"\n", "transport", "bootstrap", "dial", "ARES", "127.0.0.1"}) {
    QVERIFY2(!shown.contains(QLatin1String(word)), qPrintable(shown));
  }
  QVERIFY2(launch.chat().connectErrorDetails().contains(QLatin1String("bootstrap")),
           qPrintable(launch.chat().connectErrorDetails()));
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
           QString(kandro::state::TermsCheck::kTermsVersion));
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
  QVERIFY(sender->messages().sendTextMessage(to, body, id));

  QTRY_COMPARE_WITH_TIMEOUT(launch.app().chats().size(), 1, kWaitMs);
  // The new chat is stored a moment before the message that made it: the list
  // may show it first without its message.
  QTRY_COMPARE(launch.app().chats().front().unreadCount, 1);
  const kandro::root::ChatSummary row = launch.app().chats().front();
  QCOMPARE(row.kind, QString("direct"));
  QVERIFY(row.title.contains(bob.user));
  // The chats tab carries the unread count.
  QTRY_COMPARE(launch.root().counts()->totalUnreadCount(), 1);
  auto* badge = launch.find<QQuickItem>("tab.chats.badgeText");
  QVERIFY(badge);
  QTRY_COMPARE(badge->property("text").toString(), QString("1"));
  // A new session (here: a reconnect with the stored session) gets the app
  // state's callbacks too.
  auto* chatVM = launch.models().chatViewModel();
  QVERIFY(chatVM);
  const auto firstSession = chatVM->session().client();
  kandro::chat::testing::sessionOf(*chatVM).reconnect();
  QTRY_VERIFY_WITH_TIMEOUT(
      chatVM->session().connected() && chatVM->session().client() != firstSession, kWaitMs);
  body = "still there?";
  id = "m-2";
  QVERIFY(sender->messages().sendTextMessage(to, body, id));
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
  peer->handlers().setOnMessage([&](const std::string& sender, const std::string&,
                                    const std::string& id, const std::string& body, int64_t,
                                    const std::vector<kandro::store::TextEntity>&) {
    if (QString::fromStdString(sender) == alice.user)
      bobGot << QString::fromStdString(id + " " + body);
  });
  peer->handlers().setOnMessageEvent([&](const kandro::app::MessageEventPayload& e) {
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
    QVERIFY(peer->messages().sendTextMessage(to, body, id));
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
  QTRY_VERIFY_WITH_TIMEOUT(launch.find<QQuickItem>("chatDetail"), kWaitMs);
  auto* detail = launch.find<QQuickItem>("chatDetail");
  auto* rows = detail->property("listModel").value<QAbstractItemModel*>();
  QVERIFY(rows);
  QTRY_COMPARE(rows->rowCount(), kLines);
  QTRY_COMPARE_WITH_TIMEOUT(launch.app().chats().front().unreadCount, 0, kWaitMs);
  QTRY_VERIFY_WITH_TIMEOUT(bobReceipts.contains(QString("m-%1 read").arg(kLines)), kWaitMs);
  // It opens at the newest line.
  auto* screenState = detail->property("screenState").value<QObject*>();
  QVERIFY(screenState);
  auto* list = screenState->property("list").value<QObject*>();
  QVERIFY(list);
  QTRY_VERIFY(list->property("endInSight").toBool());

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
    QVERIFY(peer->messages().sendReceipt(target, answer, wanted));
    QTRY_COMPARE_WITH_TIMEOUT(markOfAnswer().toString(), QString(status), kWaitMs);
  }
  QTRY_VERIFY(launch.find<QQuickItem>("deliveryMark.read"));
  // The list followed the answer down.
  QTRY_VERIFY(list->property("endInSight").toBool());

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
  peer->handlers().setOnMessage([&](const std::string& sender, const std::string&,
                                    const std::string&, const std::string& body, int64_t,
                                    const std::vector<kandro::store::TextEntity>&) {
    if (QString::fromStdString(sender) == alice.user) bobGot << QString::fromStdString(body);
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
  QTRY_VERIFY_WITH_TIMEOUT(launch.find<QQuickItem>("chatDetail"), kWaitMs);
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
  std::vector<std::vector<kandro::store::TextEntity>> bobEntities;
  peer->handlers().setOnMessage([&](const std::string& sender, const std::string&,
                                    const std::string&, const std::string& body, int64_t,
                                    const std::vector<kandro::store::TextEntity>& entities) {
    if (QString::fromStdString(sender) != alice.user) return;
    bobGot << QString::fromStdString(body);
    bobEntities.push_back(entities);
  });
  QVERIFY(peer->messages().sendTextMessage(alice.user.toStdString(), "hello alice", "m-1"));
  QTRY_COMPARE_WITH_TIMEOUT(launch.app().chats().size(), 1, kWaitMs);
  const QByteArray rowName = ("chat.list.row." + launch.app().chats().front().id).toUtf8();
  QTRY_VERIFY(launch.find<QQuickItem>(rowName.constData()));
  closeEncryptionNotice(launch);
  click(launch.find<QQuickItem>(rowName.constData()));
  QTRY_VERIFY_WITH_TIMEOUT(launch.find<QQuickItem>("chatDetail"), kWaitMs);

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
  const std::vector<kandro::store::TextEntity> expected{
      {"bold", 0, 4, std::nullopt},
      {"spoiler", 10, 6, std::nullopt},
      {"link", 5, 4, std::string("https://example.org/a")}};
  QVERIFY2(bobEntities.front() == expected,
           kandro::store::encodeTextEntities(bobEntities.front()).c_str());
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
    for (const auto& c : kandro::entry::testing::scenarioStore().chats().allChats()) {
      n += c->peerKandroId() == "kandro-moderation" ? 1 : 0;
    }
    return n;
  };
  QCOMPARE(moderationChats(), 1);
  const auto chat =
      kandro::entry::testing::scenarioStore().chats().chat(std::string("kandro-moderation"));
  QVERIFY(chat);
  const QString chatId = QString::fromStdString(chat->id().toString());
  QTRY_COMPARE(launch.root().selectedChatId(), chatId);
  QTRY_VERIFY_WITH_TIMEOUT(launch.find<QQuickItem>("chatDetail"), kWaitMs);
  saveScreenshotIfAsked(launch);

  // A second visit opens the same chat again.
  openSupportChat(launch);
  QTRY_COMPARE(launch.root().selectedTab(), Tab::Chats);
  QCOMPARE(launch.root().selectedChatId(), chatId);
  QCOMPARE(moderationChats(), 1);
}

// Bob's messages sound on Alice's side; Alice reports the last one from its
// menu with a reason and a comment. The moderation account receives the
// sealed report naming the message and its context (the five messages
// before it and the message itself), then those messages forwarded; Block
// in the closing dialog puts Bob in Alice's block list.
void AppWiringTest::reportedMessageReachesModerationAndBlocks() {
  startModeratedService();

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
      connectPeer({"kandro-moderation", {}, "tok-moderation", {}, {}, {}}, downloads.path());
  QVERIFY(moderator);
  QStringList moderationGot;
  moderator->handlers().setOnMessage([&](const std::string& sender, const std::string&,
                                         const std::string&, const std::string& body, int64_t,
                                         const std::vector<kandro::store::TextEntity>&) {
    if (QString::fromStdString(sender) == alice.user) moderationGot << QString::fromStdString(body);
  });

  // A first message opens the chat: the first sealed message of a new peer
  // may wait for its keys, and a message that replaces its waiting row makes
  // no sound. It is older than the report's context.
  auto& storage = kandro::entry::testing::scenarioStore();
  const auto stored = [&storage, &bob] {
    const auto chat = storage.chats().chat(bob.user.toStdString());
    return chat ? storage.messages().messageCount(chat->id(), 100) : 0;
  };
  const auto bodyOf = [&storage, &bob](const std::string& wireId) {
    const auto chat = storage.chats().chat(bob.user.toStdString());
    const auto row = chat ? storage.messages().message(chat->id(), wireId) : nullptr;
    return row && row->body() ? QString::fromStdString(*row->body()) : QString();
  };
  QVERIFY(peer->messages().sendTextMessage(alice.user.toStdString(), "hello", "m-0"));
  QTRY_COMPARE_WITH_TIMEOUT(bodyOf("m-0"), QString("hello"), kWaitMs);
  played_->clear();

  // Seven messages from Bob, each sent once the one before arrived (so each
  // is later than the one before); the first one sounds with the default
  // sound.
  const QStringList texts = {"one", "two", "three", "four", "five", "six", "buy now"};
  for (int i = 0; i < texts.size(); ++i) {
    QVERIFY(peer->messages().sendTextMessage(alice.user.toStdString(), texts[i].toStdString(),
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
  // The menu is made when it opens.
  openMenu(bubble);
  QObject* menu = nullptr;
  QTRY_VERIFY((menu = bubble->findChild<QObject*>("message.menu")) != nullptr);
  QTRY_VERIFY(menu->property("opened").toBool());
  // The menu starts with the reaction palette: the entry is found by its
  // accessibility name.
  QTRY_VERIFY(launch.find<QQuickItem>("message.report"));
  QQuickItem* reportItem = launch.find<QQuickItem>("message.report");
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
  shoot(launch, "report-sheet-message");
  click(launch.find<QQuickItem>("report.send"));

  // The report, then its context forwarded.
  QTRY_VERIFY_WITH_TIMEOUT(reportIn(moderationGot).has_value(), kWaitMs);
  const nlohmann::json report = *reportIn(moderationGot);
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
  // The document whole, as the moderation account received it: the time in
  // milliseconds, no thumbnail for a text, and the app's version when it has
  // one.
  const auto chat = storage.chats().chat(bob.user.toStdString());
  QVERIFY(chat);
  const auto reportedRow = storage.messages().message(chat->id(), "m-7");
  QVERIFY(reportedRow);
  nlohmann::json expected = {
      {"target", "message"},
      {"user", bob.user.toStdString()},
      {"message_id", "m-7"},
      {"sent_at", static_cast<std::int64_t>(
                      kandro::store::secondsSince1970(reportedRow->timestamp()) * 1000.0)},
      {"reason", "abuse"},
      {"comment", "unsolicited ads"},
      {"forwards", {"m-2", "m-3", "m-4", "m-5", "m-6", "m-7"}}};
  if (!QCoreApplication::applicationVersion().isEmpty()) {
    expected["app"] = QCoreApplication::applicationVersion().toStdString();
  }
  QVERIFY2(report == expected, report.dump().c_str());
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
  QTRY_VERIFY(launch.services().blockList().isBlocked(bob.user));
  QTRY_VERIFY(launch.find<QQuickItem>("chatDetail")->property("reportSheet").value<QObject*>() ==
              nullptr);

  closePeer(*moderator);
  closePeer(*peer);
}

int main(int argc, char** argv) {
  return kandro::entry::testing::runScenarios(argc, argv, [](int argc, char** argv) {
    AppWiringTest test;
    return QTest::qExec(&test, argc, argv);
  });
}

#include "app_wiring_test.moc"
