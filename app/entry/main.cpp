// The `kandro` program.
#include <malloc.h>

#include <cstdio>

#include <QApplication>
#include <QCoreApplication>

#include "app/entry/app_entry.h"
#include "app/entry/instance_socket.h"
#include "app/entry/lost_display.h"
#include "app/entry/quit_on_terminate.h"
#include "app/entry/scene_graph_backend.h"
#include "app/entry/scene_graph_settings.h"

int main(int argc, char** argv) {
  // Blocks of 256 KiB and more come straight from the system and go back to
  // it when freed. Left to itself, the allocator raises that bound to the
  // largest block freed so far, and the copies a megabyte message goes
  // through (its sealing, its row, what a screen reader reads of it) then
  // stay in the heap of each thread that made one, for the life of the app.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
  QStringList arguments;
  for (int i = 0; i < argc; ++i) {
    arguments << QString::fromLocal8Bit(argv[i]);
  }
  const kandro::entry::ParsedCommandLine parsed = kandro::entry::parseCommandLine(arguments);
  if (!parsed.options) {
    std::fputs(parsed.output.toLocal8Bit().constData(), parsed.exitCode == 0 ? stdout : stderr);
    return parsed.exitCode;
  }
  // The folder override must be in place before anything opens settings.
  if (!parsed.options->dataFolder.isEmpty()) {
    kandro::entry::useDataFolder(parsed.options->dataFolder);
  }
  // A link for the app that already runs is handed to it; this process
  // then has nothing left to do.
  if (!parsed.options->link.isEmpty()) {
    QCoreApplication handOff(argc, argv);
    if (kandro::entry::handOffLink(parsed.options->link)) {
      return 0;
    }
  }
  kandro::entry::applySceneGraphSettings();
  // Asked while the process has one thread; the answer is read before the
  // first window, the application object being made meanwhile.
  kandro::entry::GlRendererProbe openGl;
  // A widgets application: the file dialogs (saving the new account's CSV
  // file) are widgets.
  QApplication app(argc, argv);
  QGuiApplication::setApplicationName(QStringLiteral("kandro"));
  QGuiApplication::setApplicationDisplayName(QStringLiteral("Kandro"));
  QGuiApplication::setApplicationVersion(QStringLiteral(KANDRO_APP_VERSION));
  QGuiApplication::setDesktopFileName(QStringLiteral("org.kandro.Kandro"));

  kandro::entry::applySceneGraphBackend(openGl.result(3000));
  // Before the app's socket answers: from then on a termination request
  // may come, and it is carried out once the event loop runs.
  kandro::entry::quitOnTerminate();
  kandro::entry::endAtOnceWhenTheDisplayIsLost();

  kandro::entry::AppEntry entry;
  if (!entry.start(*parsed.options)) {
    return 1;
  }
  return QApplication::exec();
}
