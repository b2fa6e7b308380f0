// Waking the app for a new outbox entry: the running app listens on its
// owner-only local socket and watches the outbox itself; when nothing
// answers there, the app is started hidden.
#pragma once

#include <QString>

namespace kandro::share {

// The app's local socket: "kandro-<uid>" in $XDG_RUNTIME_DIR (the temporary
// folder when that is unset).
QString appSocketPath();
// True when the running app answers on its socket.
bool appIsRunning();
// Starts `program --hidden` unless the app is running. Not waited for.
void wakeContainingApp(const QString& program = QStringLiteral("kandro"));

}  // namespace kandro::share
