// Where the app keeps its settings and data on Linux.
//
// User defaults are an INI file in the XDG config folder; the app group's
// defaults are an INI file in the folder shared with the share tool
// (`$XDG_DATA_HOME/kandro/group/`). Paths are read from the environment on
// every call, so tests point XDG_CONFIG_HOME and XDG_DATA_HOME at a temporary
// folder before touching them.
//
// Thread safety: free functions; each open call returns a new QSettings
// handle, which the caller uses on one thread (QSettings files are safe to
// share between handles and processes). The readers' handles belong to the
// calling thread.
#pragma once

#include <memory>

#include <QSettings>
#include <QString>

namespace kandro::app {

// `$XDG_DATA_HOME/kandro` (the app's own data folder).
QString appDataFolder();
// `$XDG_DATA_HOME/kandro/group` (shared with the share tool).
QString appGroupFolder();

// The user's own settings: `$XDG_CONFIG_HOME/kandro/kandro.ini`.
std::unique_ptr<QSettings> openUserSettings();

// The app group's settings: `<appGroupFolder()>/defaults.ini`. Null when the
// folder cannot be created (every read then gives nothing, writes are skipped).
std::unique_ptr<QSettings> openAppGroupSettings();
// The same for an explicit folder (tests, and callers that were given one).
std::unique_ptr<QSettings> openAppGroupSettingsIn(const QString& folder);

// For reads on busy paths (a text per incoming message, a sound per
// message): the calling thread's own long-lived handle of the file, opened on
// first use. A read touches no file: the handle sees every write of this
// process at once, and a change another process made once any new handle of
// the file is opened here. Write through a handle of the open calls above.
const QSettings& userSettingsForReading();
// Null when the folder cannot be created.
const QSettings* appGroupSettingsForReading();

// The older shared suite that earlier versions wrote the language choice to:
// `$XDG_CONFIG_HOME/kandro/group.org.kandro.ini`. Null when it does not exist;
// it is only read.
std::unique_ptr<QSettings> openLegacyGroupSettings();

}  // namespace kandro::app
