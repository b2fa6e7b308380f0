// The rules of the terms of use that the app state and the terms gate share:
// the remembered accepted version per user, whether a version is outdated,
// and the reading of the service's terms reply.
//
// Versions are dates "YYYY-MM-DD" compared as text; one that sorts before the
// current version counts as not accepted.
//
// Thread safety: pure functions; the settings handle is the caller's.
#pragma once

#include <optional>

#include <QSettings>
#include <QString>

#include "app/client/terms_version.h"

namespace kandro::app {

// The version remembered for `userId`, or no value when none is stored.
std::optional<QString> acceptedTermsVersion(const QSettings& settings, const QString& userId);
void rememberAcceptedTerms(QSettings& settings, const QString& userId, const QString& version);
// Whether `version` sorts before the current version.
bool termsVersionIsOutdated(const QString& version);

// The version a terms reply reports: no value for a missing reply, text that
// is not a JSON object, or an object with "error"; the empty text when
// "terms_version" is missing or not text.
std::optional<QString> parseTermsReply(const std::optional<QString>& reply);

}  // namespace kandro::app
