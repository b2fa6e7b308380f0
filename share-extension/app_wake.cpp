#include "share-extension/app_wake.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>

namespace kandro::share {

namespace {

// The suffix of the socket's name for the data folder in use.
QString& socketSuffix() {
  static QString suffix;
  return suffix;
}

}  // namespace

void useAppSocketFor(const QString& dataFolder) {
  if (dataFolder.isEmpty()) {
    socketSuffix().clear();
    return;
  }
  const QFileInfo info(dataFolder);
  const QString canonical = info.canonicalFilePath();
  const QString path = canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
  const QByteArray digest = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256);
  socketSuffix() = QLatin1Char('-') + QString::fromLatin1(digest.toHex().left(16));
}

QString appSocketPath() {
  QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (folder.isEmpty()) folder = QDir::tempPath();
  return folder + QStringLiteral("/kandro-") + QString::number(getuid()) + socketSuffix();
}

bool appIsRunning() {
  QLocalSocket socket;
  socket.connectToServer(appSocketPath());
  const bool running = socket.waitForConnected(1000);
  socket.abort();
  return running;
}

QString appProgram() {
  const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/kandro");
  if (QFileInfo(beside).isExecutable()) return beside;
  return QStandardPaths::findExecutable(QStringLiteral("kandro"));
}

bool wakeContainingApp(const QString& program, const QString& dataFolder) {
  if (appIsRunning()) return true;
  if (program.isEmpty()) return false;
  QStringList arguments{QStringLiteral("--hidden")};
  if (!dataFolder.isEmpty()) arguments << QStringLiteral("--data-dir") << dataFolder;
  return QProcess::startDetached(program, arguments);
}

}  // namespace kandro::share
