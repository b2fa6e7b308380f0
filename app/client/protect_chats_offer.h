// Whether this device should be offered a recovery phrase to protect its
// chats: its keys are ready, its chat keys have no backup ("none"), and the
// last offer is more than a week old. The time of the last offer is a user
// default ("protectChatsOfferedAt", fractional seconds since 1970; absent
// reads as 0) that the presenter writes when it makes the offer.
//
// Thread safety: free functions; the settings ones open their own handle
// and may run on any one thread at a time.
#pragma once

#include <QString>

namespace kandro::app {
// Seconds between two offers: a week, strictly exceeded.
inline constexpr double kProtectChatsOfferInterval = 604800;

// The rule on its inputs, times in seconds since 1970.
bool protectChatsOfferDue(const QString& state, const QString& backupState, double offeredAt,
                          double now);

// The stored time of the last offer; 0 when none was made.
double protectChatsOfferedAt();
void storeProtectChatsOfferedAt(double when);

}  // namespace kandro::app
