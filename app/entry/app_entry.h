// The program's entry: the command line, the start-up steps in their fixed
// order, and the two windows.
//
// Start-up, in order: the app language (moved from the older suite, read as
// the launch choice, handed to the SDK as its first call), the diagnostic log
// store, the chat store's model container and `StorageService`, the shared
// view models (`AppModels`), then the main window. The call window is made
// with the main window but shown only when a call asks for it.
//
// Thread safety: main thread only; one entry per process.
#pragma once

#include <memory>
#include <optional>

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "app/entry/app_services.h"
#include "app/root/app_models.h"
#include "app/state/store_save_retry.h"

class QQmlApplicationEngine;
class QQuickWindow;

namespace kandro::entry {

struct EntryOptions {
  // Start without showing the main window.
  bool hidden = false;
  // Keeps settings and data under this folder instead of the user's own.
  QString dataFolder;
  // A link the program was opened with (a confirmation link from an e-mail).
  QString link;
};

struct ParsedCommandLine {
  std::optional<EntryOptions> options;
  // Set when the program should stop at once: the help text, or an error.
  QString output;
  int exitCode = 0;
};

ParsedCommandLine parseCommandLine(const QStringList& arguments);

// Points the settings and data folders at `folder` ("<folder>/config",
// "<folder>/data") and the app's socket at one of that folder's own; must
// run before anything opens them.
void useDataFolder(const QString& folder);

// The program's view models: the chat view model over SDK sessions, the app
// state over it, and the call view model (idle until calls exist). The store
// must be configured before `AppModels` runs them.
// `services` must outlive the view models.
root::AppModelFactories appModelFactories(AppServices& services);
// Gives `engine` the view models and the profile store of the chat view
// model among them; `models` must outlive the engine.
void provideModelsTo(QObject& engine, root::AppModels& models);

class InstanceSocket;

class AppEntry : public QObject {
  Q_OBJECT

 public:
  explicit AppEntry(QObject* parent = nullptr);
  ~AppEntry() override;

  // Runs the start-up steps and opens the windows; false when the window
  // description could not be loaded.
  bool start(const EntryOptions& options);

  // The names of the steps in the order they ran.
  const QStringList& steps() const { return steps_; }
  QQuickWindow* mainWindow() const;
  QQuickWindow* callWindow() const;

 private:
  QStringList steps_;
  // Made at the start; outlives the engine it is given to.
  std::unique_ptr<AppServices> services_;
  // Never released (see the destructor).
  root::AppModels* models_ = nullptr;
  std::unique_ptr<QQmlApplicationEngine> engine_;
  // Saves again what a failed save left pending (a full disk, an I/O error).
  std::unique_ptr<state::StoreSaveRetry> storeRetry_;
  // Tells `kandro-share` that the app runs, and takes the links that a
  // second `kandro` hands over.
  std::unique_ptr<InstanceSocket> instanceSocket_;
};

}  // namespace kandro::entry
