// The status line under a one-to-one chat's title: what the peer is doing, or
// whether and when it was last seen. Texts are localisation keys that are
// their own English text, looked up in the app-language bundle.
//
// Thread safety: pure functions, safe from any thread.
#pragma once

#include <optional>

#include <QDateTime>
#include <QString>

#include "app/client/callback_payloads.h"

namespace kandro::app {

// "typing…", "recording audio…" or "recording video…".
QString activityLabel(PeerActivity activity);

// The activity's label when there is one, else "online", else by the time
// since `lastSeen` (negative when it lies ahead): "last seen recently" under
// 3600 s, "last seen today" on the same local calendar day, "last seen
// yesterday" on the day before, "last seen this week" under 604800 s, else
// (and without a date) "last seen a long time ago".
QString lastSeenPhrase(std::optional<PeerActivity> activity, bool online,
                       std::optional<QDateTime> lastSeen,
                       const QDateTime& now = QDateTime::currentDateTime());

}  // namespace kandro::app
