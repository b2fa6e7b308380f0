// Confirmation links: the e-mailed https links to the service's confirmation
// host whose "token" query item the app redeems, and what the app does with
// one that it is opened with.
//
// Thread safety: `confirmationToken`, `confirmationType` and
// `remoteLogoutNotice` are pure functions, any thread;
// `handleConfirmationLink` runs on the main thread.
#pragma once

#include <cstdint>
#include <optional>

#include <QString>

#include "internal/errors/result.h"

namespace kandro::app {

// The host the service's confirmation e-mails link to.
inline constexpr const char* kConfirmationHost = "kandro.org";

// The token of a confirmation link: scheme "https" and the confirmation host
// (either in any case), path exactly "/confirm", and a non-empty value in the
// first "token" query item. Nothing for any other text.
std::optional<QString> confirmationToken(const QString& link);

// The value of the link's first "type" query item; nothing when there is no
// such item or it is empty. Checks nothing else: only meaningful for a link
// that `confirmationToken` accepted.
std::optional<QString> confirmationType(const QString& link);

// The account notice that a remote sign-out link's redemption ends with:
// the number of sessions it ended, or why it failed.
QString remoteLogoutNotice(const Result<int64_t>& outcome);

// Acts on a link the app was opened with; any other text is ignored. An
// "email_change", "recovery_redeem" or other (registration) token is parked
// in its holder and announced; a "remote_logout" token is redeemed with the
// identity service on its queue, against the saved server, and the outcome
// is posted as an account notice.
void handleConfirmationLink(const QString& link);

}  // namespace kandro::app
