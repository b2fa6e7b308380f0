// The names the sign-in screens use for the saved connection settings and
// the connection rules (app/client/connection_rules.h), and the sound
// preference keys. The address itself and how a transport change rewrites
// it live in `ServerAddress` (server_address.h).
//
// Thread safety: the free functions are safe from any thread.
#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>

#include "app/client/connection_rules.h"
#include "app/client/ech_settings_store.h"
#include "app/sounds/sound_catalog.h"

namespace kandro::account {

using app::autoConnectOn;
using app::defaultTransportPort;
using app::ECHSettingsStore;
using app::readSavedConnection;
using app::SavedConnection;
using app::serverHost;
using app::serviceHost;
using app::transportNames;
using app::writeSavedConnection;

// The per-event sound preference keys.
using sounds::choiceKey;
using sounds::NotificationSoundEvent;
using sounds::vibrationKey;

}  // namespace kandro::account
