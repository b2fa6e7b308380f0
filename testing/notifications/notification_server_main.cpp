// `kandro-test-notifications`: the test notification server as a program,
// for trying the app by hand on a private session bus. Prints each Notify
// as "notify ID SUMMARY: BODY" on standard error and "notify ID" on standard
// output, each notification the app takes back as "closed ID" on standard
// output; reads "invoke ID ACTION" and "dismiss ID" lines from standard
// input.
#include <cstdio>

#include <unistd.h>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>

#include "testing/notifications/notification_server.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  kandro::testing::NotificationServer server;
  if (!server.ok()) {
    std::fputs("kandro-test-notifications: cannot own org.freedesktop.Notifications\n", stderr);
    return 1;
  }
  QObject::connect(&server, &kandro::testing::NotificationServer::notified, [](uint id) {
    std::printf("notify %u\n", id);
    std::fflush(stdout);
  });
  QObject::connect(&server, &kandro::testing::NotificationServer::closedByApp, [](uint id) {
    std::printf("closed %u\n", id);
    std::fflush(stdout);
  });
  std::puts("ready");
  std::fflush(stdout);
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QTextStream in(stdin);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    const QStringList words = in.readLine().split(' ', Qt::SkipEmptyParts);
    if (words.size() == 3 && words[0] == "invoke") server.invoke(words[1].toUInt(), words[2]);
    if (words.size() == 2 && words[0] == "dismiss") server.dismiss(words[1].toUInt());
  });
  return app.exec();
}
