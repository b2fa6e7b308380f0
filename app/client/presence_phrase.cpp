#include "app/client/presence_phrase.h"

#include "app/platform/app_language.h"

namespace kandro::app {

QString activityLabel(PeerActivity activity) {
  switch (activity) {
    case PeerActivity::typing:
      return localizedString("typing…");
    case PeerActivity::recordingAudio:
      return localizedString("recording audio…");
    case PeerActivity::recordingVideo:
      return localizedString("recording video…");
  }
  return localizedString("typing…");
}

QString lastSeenPhrase(std::optional<PeerActivity> activity, bool online,
                       std::optional<QDateTime> lastSeen, const QDateTime& now) {
  if (activity) return activityLabel(*activity);
  if (online) return localizedString("online");
  if (!lastSeen) return localizedString("last seen a long time ago");
  const qint64 d = lastSeen->secsTo(now);
  if (d < 3600) return localizedString("last seen recently");
  const QDate seenDay = lastSeen->toLocalTime().date();
  const QDate today = now.toLocalTime().date();
  if (seenDay == today) return localizedString("last seen today");
  if (seenDay == today.addDays(-1)) return localizedString("last seen yesterday");
  if (d < 604800) return localizedString("last seen this week");
  return localizedString("last seen a long time ago");
}

}  // namespace kandro::app
