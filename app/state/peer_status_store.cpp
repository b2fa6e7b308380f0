#include "app/state/peer_status_store.h"

#include <QDateTime>
#include <QPointer>

namespace kandro::state {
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

void PeerStatusStore::connectionLost() {
  while (!typingExpiry_.empty()) cancelExpiry(typingExpiry_.begin()->first);
  const bool hadActivity = !activity_.empty();
  activity_.clear();
  bool changed = false;
  for (auto& [peer, p] : presence_) {
    if (!p.online) continue;
    p = Presence{false, clock_->now()};
    changed = true;
  }
  if (hadActivity) emit activityChanged();
  if (changed) emit presenceChanged();
}

std::optional<std::string> PeerStatusStore::statusText(const std::string& peer) const {
  std::optional<PeerActivity> activity;
  if (auto a = activity_.find(peer); a != activity_.end()) activity = a->second;
  auto p = presence_.find(peer);
  if (!activity && p == presence_.end()) return std::nullopt;
  const bool online = p != presence_.end() && p->second.online;
  const std::optional<Date> lastSeen =
      p != presence_.end() ? p->second.lastSeen : std::optional<Date>{};
  const auto toQt = [](Date d) {
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(store::secondsSince1970(d) * 1000.0));
  };
  std::optional<QDateTime> seen;
  if (lastSeen) seen = toQt(*lastSeen);
  return app::lastSeenPhrase(activity, online, seen, toQt(clock_->now())).toStdString();
}

}  // namespace kandro::state
