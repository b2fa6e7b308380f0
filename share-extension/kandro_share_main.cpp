// `kandro-share`: hands files, links and text to a Kandro chat through the
// share outbox, then wakes the app, which sends them. Without --no-ui it
// shows the share sheet, where the user picks the chat.
#include <cstdio>
#include <memory>

#include <QFile>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QTimer>

#include "share-extension/app_wake.h"
#include "share-extension/share_command.h"
#include "share-extension/share_sheet.h"

namespace {

using namespace kandro::share;

QString readStandardInput() {
  QFile in;
  if (!in.open(stdin, QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(in.readAll());
}

// Reports a failure on standard error and, when there is one, on the sheet.
int fail(const ShareOutbox::Failure& failure, ShareSheet* sheet = nullptr) {
  std::fprintf(stderr, "kandro-share: %s (error %d)\n", qPrintable(failure.text), failure.code);
  if (sheet) sheet->fail(failure.text);
  return kShareExitFailed;
}

// Reports the outcome of one share; the exit code of the tool. An entry
// that no app will send is taken back.
int finish(const ShareOutcome& outcome, const ShareCommand& command, ShareSheet* sheet = nullptr) {
  if (outcome.failure) return fail(*outcome.failure, sheet);
  if (outcome.empty || !outcome.entry) return 0;
  if (!wakeContainingApp(appProgram(), command.dataFolder)) {
    ShareOutbox::discard(*outcome.entry);
    return fail({ShareOutbox::kNoSuchFile,
                 QStringLiteral("Kandro is not running and could not be started, so nothing "
                                "would send the items; nothing was queued")},
                sheet);
  }
  return 0;
}

int runSheet(QGuiApplication& app, const ShareCommand& command) {
  QQuickStyle::setStyle(QStringLiteral("Fusion"));
  // The sheet's own close ends the tool with the cancelled status; quitting on
  // the last window would end it first, with success.
  app.setQuitOnLastWindowClosed(false);
  ShareSheet sheet(ShareOutbox::readTargets());
  QObject::connect(&sheet, &ShareSheet::cancelled, &app, [&app, &sheet] {
    // Closing a failed share ends the tool with its failure.
    if (!sheet.failure().isEmpty()) {
      app.exit(kShareExitFailed);
      return;
    }
    std::fputs("kandro-share: cancelled\n", stderr);
    app.exit(kShareExitCancelled);
  });
  QObject::connect(
      &sheet, &ShareSheet::picked, &app, [&app, &command, &sheet](const QString& peerId) {
        // After the sheet has shown "Preparing…".
        QTimer::singleShot(50, &app, [&app, &command, &sheet, peerId] {
          const int status = finish(sendShare(command, peerId, readStandardInput), command, &sheet);
          // A failure stays on the sheet until the user has read it.
          if (status != kShareExitFailed) app.exit(status);
        });
      });
  QQmlApplicationEngine engine;
  engine.setInitialProperties({{QStringLiteral("sheet"), QVariant::fromValue(&sheet)}});
  engine.load(QUrl(QStringLiteral("qrc:/kandro-share/ShareSheet.qml")));
  if (engine.rootObjects().isEmpty()) return kShareExitFailed;
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  const ParsedShareCommand parsed = parseShareCommand(arguments);
  if (!parsed.command) {
    std::fputs(qPrintable(parsed.output), parsed.exitCode == 0 ? stdout : stderr);
    return parsed.exitCode;
  }
  const ShareCommand& command = *parsed.command;
  if (!command.dataFolder.isEmpty()) useShareDataFolder(command.dataFolder);
  // Before anything is staged or a chat is picked.
  if (const auto nobody = checkShareRoot()) return fail(*nobody);
  if (command.noUi) {
    QCoreApplication app(argc, argv);
    return finish(sendShare(command, command.peerId, readStandardInput), command);
  }
  QGuiApplication app(argc, argv);
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Kandro"));
  return runSheet(app, command);
}
