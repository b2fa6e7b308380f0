// The app shell's calls into the SDK that need no client: the language of
// the identity and account requests, and the identity refresh exchange of the
// session refresher.
//
// Thread safety: both may be called from any thread; the exchange blocks for
// one request and answer and must not run on the main thread.
#pragma once

#include <cstdint>
#include <string>

#include <QJsonObject>

#include "app/client/session_refresher.h"
#include "internal/errors/result.h"

namespace kandro::app {

// Passes the app's language (the chosen catalogue's code, "en" when none) to
// Kandro_SetLanguage. The first call into the SDK at start.
void tellSdkLanguage();
// Passes `code` (UTF-8) to Kandro_SetLanguage.
void setSdkLanguage(const QString& code);

// Sends a user search with the client `handle`; its answer comes through the
// client's user search handler. Answers the SDK's status (0: queued).
int searchUsers(std::int64_t handle, const std::string& query);

// Whether the service of client `handle` announced groups
// (Kandro_GroupsSupported answered 1).
bool groupsSupported(std::int64_t handle);

// Whether the client `handle` can create encrypted groups
// (Kandro_EncryptedGroupsSupported answered 1).
bool encryptedGroupsSupported(std::int64_t handle);

// Tells the client `handle` that the network is back.
void networkAvailable(std::int64_t handle);

// One refresh exchange with the identity service (IdentityService::run with
// the refresh step and the device label). Answers the answer object, or an
// IdentityError: dialFailed with the SDK's reason, server with the service's
// error code (and retry-after when given), badResponse for an answer that is
// not a JSON object.
Result<QJsonObject> refreshOverIdentityService(const SessionRefresher::RefreshRequest& request);

}  // namespace kandro::app
