// The application entry: the command line, the start-up order and the two
// windows. Runs the real start-up once (the shared view models exist once
// per process) over a temporary data folder. With KANDRO_SCREENSHOT set to a
// file name, the main window is also saved there as a picture.
#include <sys/stat.h>

#include <memory>

#include <QDirIterator>
#include <QLocalSocket>
#include <QProcess>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QtTest>

#include "app/entry/app_entry.h"
#include "app/entry/instance_socket.h"
#include "share-extension/app_wake.h"

using kandro::entry::AppEntry;
using kandro::entry::parseCommandLine;

class AppEntryTest : public QObject {
  Q_OBJECT

 private slots:
  void commandLine_data();
  void commandLine();
  void startUpOrderAndWindows();
  void aSecondProgramHandsItsLinkOver();
  void aConnectionOpenAtTheEndIsDroppedUnread();
  void aTerminationRequestQuitsTheApp();
  void whatTheAppKeepsOnDiskIsTheOwnersAlone();

 private:
  QTemporaryDir home_;
};

void AppEntryTest::commandLine_data() {
  QTest::addColumn<QStringList>("args");
  QTest::addColumn<bool>("runs");
  QTest::addColumn<bool>("hidden");
  QTest::addColumn<QString>("dataFolder");
  QTest::addColumn<int>("exitCode");
  QTest::addColumn<QString>("link");
  QTest::newRow("plain") << QStringList{"kandro"} << true << false << "" << 0 << "";
  QTest::newRow("hidden") << QStringList{"kandro", "--hidden"} << true << true << "" << 0 << "";
  QTest::newRow("data folder") << QStringList{"kandro", "--data-dir", "/tmp/k"} << true << false
                               << "/tmp/k" << 0 << "";
  QTest::newRow("help stops") << QStringList{"kandro", "--help"} << false << false << "" << 0 << "";
  QTest::newRow("unknown option") << QStringList{"kandro", "--bogus"} << false << false << "" << 2
                                  << "";
  QTest::newRow("data folder without value")
      << QStringList{"kandro", "--data-dir"} << false << false << "" << 2 << "";
  QTest::newRow("stray argument") << QStringList{"kandro", "file.txt"} << false << false << "" << 2
                                  << "";
  const QString link = "https://kandro.org/confirm?type=email_change&token=t1";
  QTest::newRow("link") << QStringList{"kandro", link} << true << false << "" << 0 << link;
  QTest::newRow("link after options")
      << QStringList{"kandro", "--hidden", link} << true << true << "" << 0 << link;
  QTest::newRow("two links") << QStringList{"kandro", link, link} << false << false << "" << 2
                             << "";
  QTest::newRow("link without host")
      << QStringList{"kandro", "https:confirm"} << false << false << "" << 2 << "";
}

void AppEntryTest::commandLine() {
  QFETCH(QStringList, args);
  QFETCH(bool, runs);
  QFETCH(bool, hidden);
  QFETCH(QString, dataFolder);
  QFETCH(int, exitCode);
  QFETCH(QString, link);
  const auto parsed = parseCommandLine(args);
  QCOMPARE(parsed.options.has_value(), runs);
  QCOMPARE(parsed.exitCode, exitCode);
  if (runs) {
    QCOMPARE(parsed.options->hidden, hidden);
    QCOMPARE(parsed.options->dataFolder, dataFolder);
    QCOMPARE(parsed.options->link, link);
  } else {
    QVERIFY(!parsed.output.isEmpty());
  }
}

void AppEntryTest::startUpOrderAndWindows() {
  QVERIFY(home_.isValid());
  kandro::entry::useDataFolder(home_.path());
  AppEntry entry;
  QVERIFY(entry.start({}));
  QCOMPARE(entry.steps(),
           QStringList({"language", "logStore", "storeContainer", "appModels", "windows"}));
  QVERIFY(QFile::exists(home_.path() + "/data/kandro/kandro.sqlite"));

  QQuickWindow* main = entry.mainWindow();
  QVERIFY(main);
  QVERIFY(main->isVisible());
  QCOMPARE(main->minimumSize(), QSize(760, 480));
  QVERIFY(main->findChild<QQuickItem*>("rootView"));

  QQuickWindow* call = entry.callWindow();
  QVERIFY(call);
  QCOMPARE(call->objectName(), QString("call"));
  QCOMPARE(call->title(), QString("Call"));
  QCOMPARE(call->size(), QSize(520, 600));
  QCOMPARE(call->minimumSize(), QSize(300, 240));
  QVERIFY(call->flags().testFlag(Qt::FramelessWindowHint));
  QVERIFY(!call->isVisible());

  QVERIFY(QTest::qWaitForWindowExposed(main));
  // The first launch shows the settings tab with the sign-in panel.
  auto* panel = main->findChild<QQuickItem*>("connect.panel");
  QVERIFY(panel);
  QTRY_VERIFY(panel->isVisible());

  if (const QByteArray shot = qgetenv("KANDRO_SCREENSHOT"); !shot.isEmpty()) {
    const QImage image = main->grabWindow();
    QVERIFY(!image.isNull());
    QVERIFY(image.save(QString::fromLocal8Bit(shot)));
  }
}

void AppEntryTest::aSecondProgramHandsItsLinkOver() {
  QTemporaryDir runtime;
  QVERIFY(runtime.isValid());
  qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
  const QString link = "https://kandro.org/confirm?type=email_change&token=t%201";
  // Nothing runs yet: the hand-off fails and the caller starts the app.
  QVERIFY(!kandro::entry::handOffLink(link));

  QStringList received;
  kandro::entry::InstanceSocket socket([&received](const QString& l) { received << l; });
  QVERIFY(socket.listen());
  // Only the owner may connect.
  QCOMPARE(QFile::permissions(kandro::share::appSocketPath()) &
               (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther |
                QFileDevice::WriteOther),
           QFileDevice::Permissions());
  // `kandro-share` asks whether the app runs and sends nothing.
  QVERIFY(kandro::share::appIsRunning());

  QProcess second;
  // With the folder of this app, as it was started.
  second.start(QStringLiteral(KANDRO_PROGRAM), {"--data-dir", home_.path(), link});
  QVERIFY(second.waitForStarted());
  QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, 30000);
  QCOMPARE(second.exitStatus(), QProcess::NormalExit);
  QCOMPARE(second.exitCode(), 0);
  QTRY_COMPARE(received, QStringList{link});

  // A connection that sends more than a link may be is dropped unread.
  QLocalSocket flood;
  flood.connectToServer(kandro::share::appSocketPath());
  QVERIFY(flood.waitForConnected());
  flood.write(QByteArray(kandro::entry::InstanceSocket::kMaxBytes + 10, 'a') + "\n" +
              link.toUtf8() + "\n");
  flood.flush();
  QTRY_VERIFY(flood.state() == QLocalSocket::UnconnectedState);
  QVERIFY(kandro::entry::handOffLink(link + "2"));
  QTRY_COMPARE(received, (QStringList{link, link + "2"}));
}

void AppEntryTest::aConnectionOpenAtTheEndIsDroppedUnread() {
  QTemporaryDir runtime;
  QVERIFY(runtime.isValid());
  qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
  QStringList received;
  auto socket = std::make_unique<kandro::entry::InstanceSocket>(
      [&received](const QString& l) { received << l; });
  QVERIFY(socket->listen());
  // One connection sends half a line and stays open...
  QLocalSocket open;
  open.connectToServer(kandro::share::appSocketPath());
  QVERIFY(open.waitForConnected());
  open.write("https://kandro.org/confirm?type=email_change&token=half");
  QVERIFY(open.waitForBytesWritten());
  // ... and is taken before a later one, whose link has arrived.
  QLocalSocket later;
  later.connectToServer(kandro::share::appSocketPath());
  QVERIFY(later.waitForConnected());
  later.write("https://kandro.org/confirm?type=email_change&token=whole\n");
  later.disconnectFromServer();
  QTRY_COMPARE(received, QStringList{"https://kandro.org/confirm?type=email_change&token=whole"});
  // The app ends with the first still open: nothing of it is acted on, and
  // nothing reads the socket's records once they are gone.
  socket.reset();
  QCOMPARE(received, QStringList{"https://kandro.org/confirm?type=email_change&token=whole"});
}

void AppEntryTest::aTerminationRequestQuitsTheApp() {
  QTemporaryDir runtime;
  QTemporaryDir folder;
  QVERIFY(runtime.isValid() && folder.isValid());
  qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
  QProcess app;
  app.setProcessChannelMode(QProcess::ForwardedChannels);
  app.start(QStringLiteral(KANDRO_PROGRAM), {"--data-dir", folder.path(), "--hidden"});
  QVERIFY(app.waitForStarted());
  // Its socket answers once its windows are made.
  kandro::share::useAppSocketFor(folder.path());
  QTRY_VERIFY_WITH_TIMEOUT(kandro::share::appIsRunning(), 30000);
  app.terminate();
  // It quits as from its menu (closing what is open on the way) and is not
  // ended by the signal.
  QTRY_VERIFY_WITH_TIMEOUT(app.state() == QProcess::NotRunning, 30000);
  QCOMPARE(app.exitStatus(), QProcess::NormalExit);
  QCOMPARE(app.exitCode(), 0);
}

// A first start on a folder of its own, under the umask most users have:
// every folder the app makes there and in its runtime folder is 0700, every
// file 0600 (the chat store and its journal, the logs, the settings, the
// share outbox), while the app runs.
void AppEntryTest::whatTheAppKeepsOnDiskIsTheOwnersAlone() {
  QTemporaryDir runtime;
  QTemporaryDir parent;
  QVERIFY(runtime.isValid() && parent.isValid());
  qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
  const QString folder = parent.path() + "/instance";
  QProcess app;
  app.setProcessChannelMode(QProcess::ForwardedChannels);
  const mode_t saved = ::umask(022);
  app.start(QStringLiteral(KANDRO_PROGRAM), {"--data-dir", folder, "--hidden"});
  ::umask(saved);
  QVERIFY(app.waitForStarted());
  kandro::share::useAppSocketFor(folder);
  QTRY_VERIFY_WITH_TIMEOUT(kandro::share::appIsRunning(), 30000);
  QVERIFY(QFileInfo::exists(folder + "/data/kandro/kandro.sqlite-wal"));

  QStringList tooOpen;
  int seen = 0;
  for (const QString& root : {folder, runtime.path() + "/kandro"}) {
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    QStringList paths{root};
    while (it.hasNext()) paths << it.next();
    for (const QString& path : paths) {
      struct stat info {};
      QVERIFY(::lstat(QFile::encodeName(path).constData(), &info) == 0);
      ++seen;
      const bool open = (S_ISDIR(info.st_mode) && (info.st_mode & 0777) != 0700) ||
                        (S_ISREG(info.st_mode) && (info.st_mode & 0777) != 0600);
      if (open) tooOpen << QString::number(info.st_mode & 0777, 8) + " " + path;
    }
  }
  app.terminate();
  QTRY_VERIFY_WITH_TIMEOUT(app.state() == QProcess::NotRunning, 30000);
  QVERIFY(seen > 10);
  QVERIFY2(tooOpen.isEmpty(), qPrintable(tooOpen.join("\n")));
}

QTEST_MAIN(AppEntryTest)
#include "app_entry_test.moc"
