#include "app/people/contacts/block_list.h"

#include "app/client/kandro_client.h"
#include "app/platform/app_paths.h"
#include "app/platform/stored_settings.h"

namespace kandro::contacts {

BlockList::BlockList(SettingsOpener settings, QObject* parent)
    : QObject(parent), settings_(std::move(settings)) {}

std::unique_ptr<QSettings> BlockList::openSettings() const {
  return settings_ ? settings_() : app::openUserSettings();
}

QStringList BlockList::idList() const {
  QStringList out;
  for (const QString& id : ids_) out << id;
  return out;
}

void BlockList::load(const std::shared_ptr<app::KandroClient>& client, const QString& userId) {
  client_ = client;
  userId_ = userId;
  auto s = openSettings();
  std::set<QString> stored;
  const QVariant ids = s->value(app::stored::kBlockedIds.keyFor(userId));
  if (ids.typeId() == QMetaType::QStringList || ids.typeId() == QMetaType::QString) {
    for (const QString& id : ids.toStringList()) stored.insert(id);
  }
  if (stored != ids_) {
    ids_ = std::move(stored);
    emit idsChanged();
  }
  const bool hide = app::stored::read(*s, app::stored::kHideBlockedActivity, userId);
  if (hide != hideActivity_) {
    hideActivity_ = hide;
    emit hideActivityChanged();
  }
  const bool available = client && client->profiles().serverSupportsBlockList();
  if (available != available_) {
    available_ = available;
    emit availableChanged();
  }
  // The answer arrives as a "privacy" event through the contact sync.
  if (available_) (void)client->profiles().presencePrivacy(false, false);
}

void BlockList::block(const QString& peer, bool blocked) {
  const bool wasBlocked = isBlocked(peer);
  auto client = client_.lock();
  if (!client) return;
  const std::optional<QString> reqId = client->profiles().blockUser(peer, blocked);
  if (!reqId) return;
  asked_[*reqId] = Asked{peer, wasBlocked};
  setBlocked(peer, blocked);
}

void BlockList::setBlocked(const QString& peer, bool blocked) {
  if (userId_.isEmpty()) return;
  if (isBlocked(peer) == blocked) return;
  if (blocked) {
    ids_.insert(peer);
  } else {
    ids_.erase(peer);
  }
  emit idsChanged();
  app::stored::write(*openSettings(), app::stored::kBlockedIds, userId_, idList());
}

void BlockList::handleResult(const QString& reqId, bool failed) {
  auto it = asked_.find(reqId);
  if (it == asked_.end()) return;
  const Asked entry = it->second;
  asked_.erase(it);
  if (failed) setBlocked(entry.peer, entry.wasBlocked);
}

void BlockList::setHideActivity(bool hide) {
  if (userId_.isEmpty()) return;
  if (hide == hideActivity_) return;
  hideActivity_ = hide;
  emit hideActivityChanged();
  app::stored::write(*openSettings(), app::stored::kHideBlockedActivity, userId_, hide);
}

void BlockList::clear(const QString& userId) {
  {
    auto s = openSettings();
    s->remove(app::stored::kBlockedIds.keyFor(userId));
    s->remove(app::stored::kHideBlockedActivity.keyFor(userId));
  }
  if (!ids_.empty()) {
    ids_.clear();
    emit idsChanged();
  }
  if (hideActivity_) {
    hideActivity_ = false;
    emit hideActivityChanged();
  }
  client_.reset();
  userId_.clear();
  asked_.clear();
}

}  // namespace kandro::contacts
