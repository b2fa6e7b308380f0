#include "share-extension/app_wake.h"

#include <unistd.h>

#include <QDir>
#include <QLocalSocket>
#include <QProcess>

namespace kandro::share {

QString appSocketPath() {
  QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (folder.isEmpty()) folder = QDir::tempPath();
  return folder + QStringLiteral("/kandro-") + QString::number(getuid());
}

bool appIsRunning() {
  QLocalSocket socket;
  socket.connectToServer(appSocketPath());
  const bool running = socket.waitForConnected(1000);
  socket.abort();
  return running;
}

void wakeContainingApp(const QString& program) {
  if (appIsRunning()) return;
  QProcess::startDetached(program, {QStringLiteral("--hidden")});
}

}  // namespace kandro::share
