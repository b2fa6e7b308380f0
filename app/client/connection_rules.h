// The connection rules that the sign-in screens and the chat view model
// share: the saved connection settings (server address, user id, the skip-TLS
// switch, the transport), the default server host, the default port of each
// transport, the host part of an address and the auto-connect switch (the
// Encrypted Client Hello settings per user are ECHSettingsStore's).
//
// The settings live in the user's own settings file (never the app group's),
// declared in app/platform/stored_settings.h (`kSavedAddr` ... `kAutoConnect`).
//
// Thread safety: pure functions; the settings handle is the caller's.
#pragma once

#include <optional>

#include <QSettings>
#include <QString>
#include <QStringList>

namespace kandro::app {

// The service's own host, the default server address (a build setting).
QString serviceHost();

// The six transport names in display order: "auto", "ws", "h2", "h3",
// "quic", "grpc".
const QStringList& transportNames();

// The default port of a transport; no value for "auto" and unknown names.
std::optional<int> defaultTransportPort(const QString& transport);

// The host of "host:port": trimmed of spaces and tabs, cut before the last
// ":"; no value for an empty result.
std::optional<QString> serverHost(const QString& addr);

struct SavedConnection {
  QString addr;
  QString selfId;
  bool skipTls = false;
  QString transport = QStringLiteral("auto");
};

// Reads the four keys with their defaults (address: the service host).
SavedConnection readSavedConnection(const QSettings& settings);
// Writes the four keys as given, in the order address, user id, TLS flag,
// transport; nothing is validated.
void writeSavedConnection(QSettings& settings, const SavedConnection& saved);

// Whether a stored session may connect by itself at start: on unless the
// user switched it off.
bool autoConnectOn(const QSettings& settings);

}  // namespace kandro::app
