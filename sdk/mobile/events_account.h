// The adapters of the account events (deleted, password changed, e-mail
// changed), of the push-registration verdict and of relayed
// external-protocol packets. Each reads its pair from the entry when the
// event fires, drops the event when no function is registered, and calls the
// app on the SDK task that raised it with C copies it frees afterwards.
//
// Thread safety: adapters run on SDK threads and hold no lock while the
// app's function runs.
#pragma once

#include <cstdint>
#include <string>

#include "sdk/client/core/relay_types.h"
#include "sdk/mobile/handles.h"

namespace kandro::mobile {

// Installs the adapters below on `c`; they hold the entry weakly.
void wireAccountAdapters(const EntryPtr& e, client::Client& c);

void onAccountDeletedAdapter(const Entry& e, const std::string& status);
void onPasswordChangedAdapter(const Entry& e, const std::string& accessToken,
                              const std::string& refreshToken, int64_t expiresIn,
                              const std::string& error);
void onEmailChangedAdapter(const Entry& e, const std::string& status, const std::string& error);
void onPushRegisteredAdapter(const Entry& e, const std::string& status, const std::string& error);
void onExternalProtocolAdapter(const Entry& e, const client::ExternalProtocolEvent& ev);

}  // namespace kandro::mobile
