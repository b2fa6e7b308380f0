// The identity handle table: process-wide, under its own mutex (not the
// client handle table's). Handles count from 1, one per successful dial, and
// are never reused; the table also keeps the text of the last failed dial.
//
// Connections are held shared, so an operation that runs while its handle
// is closed keeps the connection alive and fails with the connection's own
// "closed" text instead of touching freed memory.
//
// Thread safety: every function may be called from any thread; the mutex is
// held only while the table, the counter or the last error changes hands.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "sdk/client/account/identity_client.h"

namespace kandro::mobile {

using IdentityPtr = std::shared_ptr<client::IdentityClient>;

// Stores `c` under the next handle and clears the last dial error.
unsigned long long addIdentity(IdentityPtr c);
// The connection of `ih`, or null for 0, a never-issued or a closed handle.
IdentityPtr findIdentity(unsigned long long ih);
// Removes `ih` and returns its connection (null when absent).
IdentityPtr takeIdentity(unsigned long long ih);

void setIdentityDialError(std::string text);
std::string identityDialError();

// How Kandro_IdentityDial reaches the service; the default dialer unless a
// test replaced it (tests reach a loopback service on ephemeral ports).
client::IdentityDialer identityDialerInUse();
void setIdentityDialerForTest(std::optional<client::IdentityDialer> dialer);

}  // namespace kandro::mobile
