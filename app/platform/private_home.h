// Points HOME, the XDG folders (config, data, cache) and the session bus at
// `folder`, so that a test or a benchmark never reads or writes the user's
// own settings, chat store or keyring. A private keyring started for the run
// (KANDRO_PRIVATE_KEYRING set) keeps its bus.
#pragma once

#include <QString>
#include <QtGlobal>

namespace kandro::app {

inline void usePrivateHome(const QString& folder) {
  qputenv("HOME", folder.toUtf8());
  qputenv("XDG_CONFIG_HOME", (folder + QStringLiteral("/config")).toUtf8());
  qputenv("XDG_DATA_HOME", (folder + QStringLiteral("/data")).toUtf8());
  qputenv("XDG_CACHE_HOME", (folder + QStringLiteral("/cache")).toUtf8());
  if (!qEnvironmentVariableIsSet("KANDRO_PRIVATE_KEYRING")) {
    qputenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + folder + "/no-bus").toUtf8());
  }
}

}  // namespace kandro::app
