#include "app/profile/profile_store_link.h"

#include "app/library/peer_avatar.h"
#include "app/people/profiles/profile_store.h"

namespace kandro::profile {

bool ProfileStoreLink::setGiven(ProfileStore* store) {
  if (store == given_) return false;
  given_ = store;
  return true;
}

ProfileStore* ProfileStoreLink::live() const {
  return given_ ? given_.data() : library::PeerAvatarSource::appStore();
}

bool ProfileStoreLink::refollow(QObject* receiver) {
  ProfileStore* now = live();
  if (followed_ == now) return false;
  if (followed_) {
    QObject::disconnect(followed_, nullptr, receiver, nullptr);
    QObject::disconnect(&followed_->media(), nullptr, receiver, nullptr);
  }
  followed_ = now;
  return true;
}

}  // namespace kandro::profile
