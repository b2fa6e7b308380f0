#include "app/profile/profile_store_link.h"

#include <QQmlEngine>

#include "app/client/engine_services.h"
#include "app/people/profiles/profile_store.h"

namespace kandro::profile {

bool ProfileStoreLink::setGiven(ProfileStore* store) {
  if (store == given_) return false;
  given_ = store;
  return true;
}

void ProfileStoreLink::takeFromEngineOf(const QObject* object) {
  provided_ = app::providedByEngine<ProfileStore>(qmlEngine(object));
}

ProfileStore* ProfileStoreLink::live() const { return given_ ? given_.data() : provided_.data(); }

bool ProfileStoreLink::refollow(QObject* receiver) {
  ProfileStore* now = live();
  if (followed_ == now) return false;
  if (followed_) {
    QObject::disconnect(followed_, nullptr, receiver, nullptr);
    QObject::disconnect(&followed_->saving(), nullptr, receiver, nullptr);
    QObject::disconnect(&followed_->peers(), nullptr, receiver, nullptr);
    QObject::disconnect(&followed_->media(), nullptr, receiver, nullptr);
  }
  followed_ = now;
  return true;
}

}  // namespace kandro::profile
