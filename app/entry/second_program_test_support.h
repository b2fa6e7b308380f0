// For the wiring tests: a second app program started with a link, as the
// desktop's link handler starts it, which hands the link to the running app's
// socket under `runtimeDir` and ends.
#pragma once

#include <QDir>
#include <QProcess>
#include <QString>
#include <QtTest>

namespace kandro::entry::testing {

// Runs `program --data-dir <home> <link>` and waits until it ended normally
// with status 0; a failure is recorded on the running test, which checks
// QTest::currentTestFailed() after the call.
inline void handLinkBySecondProgram(const QString& program, const QString& runtimeDir,
                                    const QString& link, int waitMs) {
  QProcess second;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("XDG_RUNTIME_DIR", runtimeDir);
  second.setProcessEnvironment(env);
  // For the app's data folder, as the app runs with --data-dir.
  second.start(program, {"--data-dir", QDir::homePath(), link});
  QVERIFY(second.waitForStarted(waitMs));
  QTRY_VERIFY_WITH_TIMEOUT(second.state() == QProcess::NotRunning, waitMs);
  QCOMPARE(second.exitStatus(), QProcess::NormalExit);
  QCOMPARE(second.exitCode(), 0);
}

}  // namespace kandro::entry::testing
