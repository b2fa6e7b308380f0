#include "app/state/peer_status_store.h"

#include <QDateTime>
#include <QPointer>

namespace kandro::state {
namespace {

QDate localDay(Date d) {
  const auto ms = static_cast<qint64>(store::secondsSince1970(d) * 1000.0);
  return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().date();
}

}  // namespace

std::string activityLabel(PeerActivity activity) {
  switch (activity) {
    case PeerActivity::typing:
      return "typing";
    case PeerActivity::recordingAudio:
      return "recording audio";
    case PeerActivity::recordingVideo:
      return "recording video";
  }
  return "typing";
}

std::string lastSeenPhrase(std::optional<PeerActivity> activity, bool online,
                           std::optional<Date> lastSeen, Date now) {
  if (activity) return activityLabel(*activity);
  if (online) return "online";
  if (!lastSeen) return "last seen a long time ago";
  const double since = store::secondsSince1970(now) - store::secondsSince1970(*lastSeen);
  if (since < 3600.0) return "last seen recently";
  const QDate today = localDay(now);
  const QDate seen = localDay(*lastSeen);
  if (seen == today) return "last seen today";
  if (seen == today.addDays(-1)) return "last seen yesterday";
  if (since < 604800.0) return "last seen this week";
  return "last seen a long time ago";
}

PeerStatusStore::PeerStatusStore(std::shared_ptr<StateClock> clock, QObject* parent)
    : QObject(parent), clock_(std::move(clock)) {}

PeerStatusStore::~PeerStatusStore() = default;

void PeerStatusStore::cancelExpiry(const std::string& peer) {
  auto it = typingExpiry_.find(peer);
  if (it == typingExpiry_.end()) return;
  // Moved out first: the handle may be the one running right now.
  TimerPtr handle = std::move(it->second);
  typingExpiry_.erase(it);
  handle->cancel();
}

void PeerStatusStore::setActivity(std::optional<PeerActivity> activity, const std::string& peer) {
  cancelExpiry(peer);
  if (!activity) {
    if (activity_.erase(peer) > 0) emit activityChanged();
    return;
  }
  activity_[peer] = *activity;
  presence_[peer] = Presence{true, std::nullopt};
  QPointer<PeerStatusStore> self(this);
  typingExpiry_[peer] = clock_->after(kActivitySeconds, [self, peer] {
    if (self.isNull()) return;
    self->cancelExpiry(peer);
    if (self->activity_.erase(peer) > 0) emit self->activityChanged();
  });
  emit activityChanged();
  emit presenceChanged();
}

void PeerStatusStore::noteMessage(const std::string& from) {
  cancelExpiry(from);
  if (activity_.erase(from) > 0) emit activityChanged();
  presence_[from] = Presence{true, std::nullopt};
  emit presenceChanged();
}

void PeerStatusStore::setPresence(const std::string& peer, Presence presence) {
  presence_[peer] = std::move(presence);
  emit presenceChanged();
}

std::optional<std::string> PeerStatusStore::statusText(const std::string& peer) const {
  std::optional<PeerActivity> activity;
  if (auto a = activity_.find(peer); a != activity_.end()) activity = a->second;
  auto p = presence_.find(peer);
  if (!activity && p == presence_.end()) return std::nullopt;
  const bool online = p != presence_.end() && p->second.online;
  const std::optional<Date> lastSeen =
      p != presence_.end() ? p->second.lastSeen : std::optional<Date>{};
  return lastSeenPhrase(activity, online, lastSeen, clock_->now());
}

}  // namespace kandro::state
