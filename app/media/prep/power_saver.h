// Whether the system saves power: power-profiles-daemon's active profile is
// "power-saver". Read once on the system bus when first asked and followed
// through its property changes; without the daemon (or a bus) it stays off.
// Each change goes to the callbacks given to `onPowerSaverChanged` (the
// animated pictures, the media bubbles' clips and GIFs).
//
// Thread safety: main thread only.
#pragma once

#include <functional>

class QObject;

namespace kandro::media {

// Starts following the daemon (later calls do nothing).
void followPowerSaver();

// Whether the system saves power, as last heard from the daemon.
bool powerSaverOn();

// Calls `changed` with each change while `context` lives.
void onPowerSaverChanged(QObject* context, std::function<void(bool on)> changed);

}  // namespace kandro::media
