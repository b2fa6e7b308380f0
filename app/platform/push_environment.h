// The push environment that push registration reports to the service:
// "sandbox" for a development build's provisioning profile, "production"
// otherwise. Desktop Linux has no provisioning profile, so the app's value is
// "production"; the profile reader is kept for profiles handed in as bytes.
//
// Thread safety: free functions, safe from any thread; apsEnvironment() is
// computed once.
#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

namespace kandro::app {

// The "aps-environment" entitlement of a provisioning profile's embedded
// property list, or nothing when the list is missing, malformed or lacks it.
std::optional<QString> provisioningApsEnvironment(const QByteArray& profile);

// "sandbox" when the profile's entitlement is exactly "development",
// "production" in every other case (no profile included).
QString apsEnvironmentFor(const std::optional<QByteArray>& profile);

// The process's value: apsEnvironmentFor(no profile), computed once.
const QString& apsEnvironment();

}  // namespace kandro::app
