// What the app does with a confirmation link it is opened with or given: the
// token parked in its holder and announced, or a remote sign-out redeemed.
//
// Thread safety: `remoteLogoutNotice` is a pure function, any thread;
// `handleConfirmationLink` runs on the main thread.
#pragma once

#include <cstdint>

#include <QString>

#include "app/client/confirmation_link.h"
#include "internal/errors/result.h"

namespace kandro::app {

class AppNotifications;

// The account notice that a remote sign-out link's redemption ends with:
// the number of sessions it ended, or why it failed.
QString remoteLogoutNotice(const Result<int64_t>& outcome);

// Acts on a link the app was opened with; any other text is ignored. An
// "email_change", "recovery_redeem" or other (registration) token is parked
// in its holder and announced on `bus`; a "remote_logout" token is redeemed
// with the identity service on its queue, against the saved server, and the
// outcome is posted on `bus` as an account notice. `bus` must outlive the
// redemption (the app's bus lives as long as the process).
void handleConfirmationLink(AppNotifications& bus, const QString& link);

}  // namespace kandro::app
