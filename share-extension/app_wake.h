// Waking the app for a new outbox entry: the running app listens on its
// owner-only local socket and watches the outbox itself; when nothing
// answers there, the app is started hidden.
#pragma once

#include <QString>

namespace kandro::share {

// The app's local socket: "kandro-<uid>" in $XDG_RUNTIME_DIR (the temporary
// folder when that is unset); for an app that keeps its data in a folder of
// its own (--data-dir), "kandro-<uid>-<16 hex digits of the folder's
// SHA-256>", so that each such app answers for its own folder alone.
QString appSocketPath();
// Names the data folder whose app the socket is; empty for the user's own.
void useAppSocketFor(const QString& dataFolder);
// True when the running app answers on its socket.
bool appIsRunning();
// The `kandro` program: the one beside this program's own, else the first
// on PATH; empty when there is none.
QString appProgram();
// Starts `program --hidden` (with `--data-dir dataFolder` when one is given)
// unless the app is running. Not waited for. False when the app neither
// runs nor could be started.
bool wakeContainingApp(const QString& program, const QString& dataFolder = {});

}  // namespace kandro::share
