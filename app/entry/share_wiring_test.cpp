// What reaches the running app from outside its window, driven against the
// in-process loopback service with real SDK sessions: files and texts that
// the `kandro-share` program hands over through the share outbox, and the
// desktop notification of a message to a hidden app, clicked or dismissed
// on the test notification server of a private session bus.
//
// Each scenario runs in a process of its own (ctest passes its name) with a
// fresh home folder; the notification scenario runs under dbus-run-session.
#include <algorithm>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "app/client/app_notifications.h"
#include "app/entry/app_wiring_fixture.h"
#include "app/entry/instance_socket.h"
#include "app/platform/app_paths.h"
#include "app/platform/keychain_store.h"
#include "app/platform/push_notification_service.h"
#include "app/root/root_view_model.h"
#include "app/sounds/fake_sound_output.h"
#include "app/sounds/notification_sounds.h"
#include "app/store/model_container.h"
#include "app/store/storage_service.h"
#include "share-extension/share_outbox.h"
#include "testing/notifications/notification_server.h"

using kandro::entry::testing::kWaitMs;
using kandro::entry::testing::Launch;
using kandro::share::ShareOutbox;

class ShareWiringTest : public QObject, protected kandro::entry::testing::AppWiringHarness {
  Q_OBJECT

 private slots:
  void initTestCase();
  void cleanupTestCase();
  void cleanup();

  void sharedItemsFromTheCommandLineReachThePeer();
  void aNotificationOfAHiddenAppOpensItsChat();

 private:
  // Runs `kandro-share` with `arguments` in `folder` for the app's data
  // folder (unless `arguments` name one); its exit code.
  static int runShareTool(const QStringList& arguments, const QString& folder);
  // What `peer` receives from `sender`: "text " and the body of each text,
  // "file" for each file announced.
  static void collectReceived(kandro::app::KandroClient& peer, const QString& sender,
                              QStringList* received);
  static int sentPhotos(const QString& peerId);
  // Before a launch: the loopback connection saved, the terms accepted by
  // `user`.
  void prepareSignIn(const Account& user);
  static QStringList sorted(QStringList list);

  std::shared_ptr<std::vector<kandro::sounds::testing::Played>> played_ =
      std::make_shared<std::vector<kandro::sounds::testing::Played>>();
};

void ShareWiringTest::initTestCase() {
  // The private session bus has a keyring to start on demand; the scenarios
  // keep their secrets in a file store instead.
  kandro::app::installDefaultKeychainStore(
      kandro::app::chooseKeychainStore(nullptr, kandro::app::appDataFolder()));
  // The app's socket and private folder in a runtime folder of the test's own.
  const QString runtime = QDir::homePath() + "/runtime";
  QVERIFY(QDir().mkpath(runtime));
  QVERIFY(QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
  // No sound device in the tests: the app's sounds go to a recorder.
  kandro::sounds::NotificationSounds::setOutput(
      std::make_unique<kandro::sounds::testing::FakeSoundOutput>(played_));
  startService({});
  // The store, as the program's start-up makes it.
  configureStore();
}

void ShareWiringTest::cleanupTestCase() { stopService(); }

void ShareWiringTest::cleanup() { dumpActivityIfFailed(); }

void ShareWiringTest::prepareSignIn(const Account& user) {
  saveLoopbackConnection();
  rememberTermsAccepted(user.user);
}

int ShareWiringTest::runShareTool(const QStringList& arguments, const QString& folder) {
  QProcess tool;
  tool.setWorkingDirectory(folder);
  tool.setProcessChannelMode(QProcess::ForwardedChannels);
  // The app runs on the test's home folder as with --data-dir: the tool is
  // told the same folder unless the case names another.
  const QStringList forTheApp = arguments.contains("--data-dir")
                                    ? arguments
                                    : QStringList{"--data-dir", QDir::homePath()} + arguments;
  tool.start(QStringLiteral(KANDRO_SHARE_PROGRAM), forTheApp);
  if (!tool.waitForFinished(kWaitMs) || tool.exitStatus() != QProcess::NormalExit) return -1;
  return tool.exitCode();
}

void ShareWiringTest::collectReceived(kandro::app::KandroClient& peer, const QString& sender,
                                      QStringList* received) {
  peer.handlers().setOnMessage([sender, received](const std::string& from, const std::string&,
                                                  const std::string&, const std::string& body,
                                                  int64_t,
                                                  const std::vector<kandro::store::TextEntity>&) {
    if (QString::fromStdString(from) == sender) *received << "text " + QString::fromStdString(body);
  });
  // A picture or video reaches a peer as a file the service announces.
  peer.handlers().setOnFileAvail([sender, received](const QString&, const QString&, int64_t,
                                                    const QString& from, const QString&) {
    if (from == sender) *received << QStringLiteral("file");
  });
}

// The photo rows of the chat with `peerId` that have gone out whole.
int ShareWiringTest::sentPhotos(const QString& peerId) {
  auto& storage = kandro::entry::testing::scenarioStore();
  const auto chat = storage.chats().chat(peerId.toStdString());
  if (!chat) return 0;
  int count = 0;
  for (const auto& row : storage.messages().messages(chat->id(), std::nullopt, 50)) {
    if (row->mediaType() == std::optional<std::string>("photo") &&
        row->fileState() == kandro::store::KandroChatMessage::FileState::done) {
      ++count;
    }
  }
  return count;
}

QStringList ShareWiringTest::sorted(QStringList list) {
  list.sort();
  return list;
}

// kandro-share --peer bob --no-ui --text hi photo.png photo.png https://x.example/a
void ShareWiringTest::sharedItemsFromTheCommandLineReachThePeer() {
  const Account alice = registerUser("alice");
  const Account bob = registerUser("bob");
  prepareSignIn(alice);
  Launch launch;
  QVERIFY(launch.ok());
  signIn(launch, alice);
  // The running app answers kandro-share on its socket, so the tool starts
  // no second app.
  kandro::entry::InstanceSocket socket([](const QString&) {});
  QVERIFY(socket.listen());
  QTemporaryDir downloads;
  const auto peer = connectPeer(bob, downloads.path());
  QVERIFY(peer);
  QStringList bobGot;
  collectReceived(*peer, alice.user, &bobGot);

  QTemporaryDir source;
  QImage picture(64, 48, QImage::Format_RGB32);
  picture.fill(Qt::darkCyan);
  QVERIFY(picture.save(source.filePath("photo.png"), "PNG"));
  const QStringList command{"--peer", bob.user,    "--no-ui",   "--text",
                            "hi",     "photo.png", "photo.png", "https://x.example/a"};
  // Sorted: the pictures arrive after their preparation.
  const QStringList everything = sorted({"text hi", "file", "file", "text https://x.example/a"});

  // Bob's chat is not offered yet: the entry waits, as does one for a chat
  // the app never offers.
  QCOMPARE(runShareTool(command, source.path()), 0);
  QCOMPARE(
      runShareTool({"--peer", "mallory", "--no-ui", "--text", "not for mallory"}, source.path()),
      0);
  // A share for the folder of an app that never ran there is refused and
  // leaves nothing behind, there or here.
  QTemporaryDir noApp;
  QCOMPARE(
      runShareTool({"--data-dir", noApp.path(), "--peer", bob.user, "--no-ui", "--text", "lost"},
                   source.path()),
      1);
  QVERIFY(QDir(noApp.path()).isEmpty());
  auto waiting = ShareOutbox::readEntries();
  QCOMPARE(waiting.size(), size_t(2));
  const auto [bobFolder, bobEntry] = waiting[0].second.peerId == bob.user ? waiting[0] : waiting[1];
  using Kind = ShareOutbox::Item::Kind;
  const std::vector<ShareOutbox::Item> items{{Kind::text, std::nullopt, "hi"},
                                             {Kind::file, "photo.png", std::nullopt},
                                             {Kind::file, "photo 2.png", std::nullopt},
                                             {Kind::text, std::nullopt, "https://x.example/a"}};
  QVERIFY(bobEntry.items == items);
  QVERIFY(QFile::exists(bobFolder + "/photo.png") && QFile::exists(bobFolder + "/photo 2.png"));

  // Once Bob has written, his chat is offered; the app's next activation
  // sends the waiting entry and removes it.
  QVERIFY(peer->messages().sendTextMessage(alice.user.toStdString(), "hello", "m-1"));
  QTRY_COMPARE_WITH_TIMEOUT(ShareOutbox::readTargets().size(), size_t(1), kWaitMs);
  QCOMPARE(ShareOutbox::readTargets().front().peerId, bob.user);
  launch.root().handleActivation(true);
  QTRY_COMPARE_WITH_TIMEOUT(sorted(bobGot), everything, kWaitMs);
  QVERIFY(!QFileInfo::exists(bobFolder));
  // Both pictures went as photos.
  QTRY_COMPARE_WITH_TIMEOUT(sentPhotos(bob.user), 2, kWaitMs);

  // The same share again: the outbox watcher alone sends it.
  bobGot.clear();
  QCOMPARE(runShareTool(command, source.path()), 0);
  QTRY_COMPARE_WITH_TIMEOUT(sorted(bobGot), everything, kWaitMs);
  QTRY_COMPARE_WITH_TIMEOUT(sentPhotos(bob.user), 4, kWaitMs);
  waiting = ShareOutbox::readEntries();
  QCOMPARE(waiting.size(), size_t(1));
  QCOMPARE(waiting[0].second.peerId, QString("mallory"));
  // The tool's own copies were the ones sent: the user's file stays.
  QVERIFY(QFile::exists(source.filePath("photo.png")));
  closePeer(*peer);
}

void ShareWiringTest::aNotificationOfAHiddenAppOpensItsChat() {
  kandro::testing::NotificationServer server;
  QVERIFY2(server.ok(), "no private session bus: run under dbus-run-session");
  // What goes over the bus, as a desktop's own tools see it.
  QProcess monitor;
  monitor.start(QStringLiteral("dbus-monitor"),
                {"--session", "interface='org.freedesktop.Notifications',member='Notify'"});
  QVERIFY(monitor.waitForStarted());
  QByteArray monitored;
  connect(&monitor, &QProcess::readyReadStandardOutput, this,
          [&] { monitored += monitor.readAllStandardOutput(); });

  const Account alice = registerUser("alice");
  const Account bob = registerUser("bob");
  // Alice's app started hidden: no window of it is in front.
  prepareSignIn(alice);
  Launch launch(true);
  QVERIFY(launch.ok());
  signIn(launch, alice);
  QTemporaryDir downloads;
  const auto peer = connectPeer(bob, downloads.path(), false);
  QVERIFY(peer);
  QVERIFY(!launch.window().isVisible());
  QVERIFY(QGuiApplication::applicationState() != Qt::ApplicationActive);
  auto& service = launch.services().notifications();
  QSignalSpy opened(&service, &kandro::app::PushNotificationService::chatTapped);
  const auto notify = [&](const std::string& text, const std::string& wireId) -> uint {
    const size_t before = server.notifications().size();
    if (!peer->messages().sendTextMessage(alice.user.toStdString(), text, wireId)) return 0;
    if (!QTest::qWaitFor([&] { return server.notifications().size() > before; }, kWaitMs)) return 0;
    const uint id = server.notifications().back().id;
    // Clicks count once the app has learnt the notification's id.
    return QTest::qWaitFor([&] { return service.isShown(id); }, kWaitMs) ? id : 0;
  };

  // Bob's message gives one notification, with his chat's name.
  const uint first = notify("are you there?", "m-1");
  QVERIFY(first != 0);
  QCOMPARE(server.notifications().size(), size_t(1));
  const auto bobChat = kandro::entry::testing::scenarioStore().chats().chat(bob.user.toStdString());
  QVERIFY(bobChat);
  QVERIFY(!bobChat->title().empty());
  QCOMPARE(server.notifications()[0].summary, QString::fromStdString(bobChat->title()));
  QCOMPARE(server.notifications()[0].body, QString("are you there?"));
  QTRY_VERIFY_WITH_TIMEOUT(
      monitored.contains("member=Notify") && monitored.contains("\"are you there?\""), kWaitMs);

  // Clicking it opens Bob's chat.
  const QString bobChatId = QString::fromStdString(bobChat->id().toString());
  QVERIFY(launch.root().selectedChatId() != bobChatId);
  server.invoke(first, "default");
  QTRY_COMPARE_WITH_TIMEOUT(launch.root().selectedChatId(), bobChatId, kWaitMs);
  QCOMPARE(opened.count(), 1);

  // Dismissing the next one opens nothing: the chat stays closed until a
  // third one is clicked, and only that click opens it.
  launch.root().setSelectedChatId(QString());
  const uint second = notify("still there?", "m-2");
  QVERIFY(second != 0);
  server.dismiss(second);
  QTRY_VERIFY(!service.isShown(second));
  QCOMPARE(launch.root().selectedChatId(), QString());
  const uint third = notify("last one", "m-3");
  QVERIFY(third != 0);
  server.invoke(third, "default");
  QTRY_COMPARE_WITH_TIMEOUT(launch.root().selectedChatId(), bobChatId, kWaitMs);
  QCOMPARE(opened.count(), 2);
  QCOMPARE(server.notifications().size(), size_t(3));

  closePeer(*peer);
  monitor.kill();
  monitor.waitForFinished();
}

int main(int argc, char** argv) {
  return kandro::entry::testing::runScenarios(
      argc, argv,
      [](int argc, char** argv) {
        ShareWiringTest test;
        return QTest::qExec(&test, argc, argv);
      },
      /*keepSessionBus=*/true);
}

#include "share_wiring_test.moc"
