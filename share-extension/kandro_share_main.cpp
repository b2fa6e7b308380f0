// `kandro-share`: hands files, links and text to a Kandro chat through the
// share outbox, then wakes the app, which sends them.
#include <cstdio>

#include <QCoreApplication>
#include <QFile>

#include "share-extension/app_wake.h"
#include "share-extension/share_command.h"

namespace {

using namespace kandro::share;

QString readStandardInput() {
  QFile in;
  if (!in.open(stdin, QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(in.readAll());
}

// Reports the outcome of one share; the exit code of the tool.
int finish(const ShareOutcome& outcome) {
  if (outcome.failure) {
    std::fprintf(stderr, "kandro-share: %s (error %d)\n",
                 qPrintable(outcome.failure->text), outcome.failure->code);
    return kShareExitFailed;
  }
  if (!outcome.empty) wakeContainingApp();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const ParsedShareCommand parsed = parseShareCommand(app.arguments());
  if (!parsed.command) {
    std::fputs(qPrintable(parsed.output), parsed.exitCode == 0 ? stdout : stderr);
    return parsed.exitCode;
  }
  const ShareCommand& command = *parsed.command;
  if (command.noUi) {
    return finish(sendShare(command, command.peerId, readStandardInput));
  }
  std::fputs("kandro-share: the chat picker is not available; use --peer ID --no-ui\n", stderr);
  return kShareExitUsage;
}
