// Whether the system saves power: power-profiles-daemon's active profile is
// "power-saver". Read once on the system bus when first asked and followed
// through its property changes; without the daemon (or a bus) it stays off.
// Each change goes to `AnimatedImageView::setLowPowerMode`.
//
// Thread safety: main thread only.
#pragma once

namespace kandro::library {

// Starts following the daemon (later calls do nothing).
void followPowerSaver();

}  // namespace kandro::library
