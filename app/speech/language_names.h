// Display names of recognition languages and the add-language sheet's list.
//
// Thread safety: free functions, safe from any thread.
#pragma once

#include <functional>

#include <QString>
#include <QStringList>

namespace kandro::speech::TranscriptSection {

// The name of the language `identifier` (BCP-47) in the app's chosen
// language, with the user's region applied to the display locale; the
// identifier itself when there is no name for it.
QString languageName(const QString& identifier);

// The identifiers of `choices` the sheet lists for `query`: sorted by display
// name (plain code point order after canonical composition, stable), and,
// when the query trimmed of spaces and tabs is not empty, only those whose
// lower-cased display name contains it lower-cased.
QStringList visibleChoices(const QStringList& choices, const QString& query,
                           const std::function<QString(const QString&)>& name = languageName);

}  // namespace kandro::speech::TranscriptSection
