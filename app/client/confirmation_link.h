// Confirmation links: the e-mailed https links to the service's confirmation
// host whose "token" query item the app redeems (what the app does with one
// is confirmation_link_routing.h's).
//
// Thread safety: pure functions, any thread.
#pragma once

#include <optional>

#include <QString>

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

}  // namespace kandro::app
