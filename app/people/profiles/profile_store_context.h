// `ProfileStoreContext`: what the profile store's parts share: the clock,
// the folders, the client the store is attached to, the signed-in user and
// the store's log line. The store owns it and keeps the client and the user
// current; the parts only read them.
//
// `OwnProfileRecord`: the signed-in user's profile as the service last gave
// it, with the picture's bytes and revision. The store keeps it; the save
// reads it to tell what a draft changes.
//
// Thread safety: main thread only, like the store.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QString>

#include "app/people/profiles/profile_wire.h"
#include "app/state/state_clock.h"

namespace kandro::app {
class KandroClient;
}

namespace kandro::profile {

struct ProfileStoreContext {
  state::StateClock& clock;
  QString dataFolder;  // the app's data folder; "profile" lives in it
  std::weak_ptr<app::KandroClient> client;
  QString userId;
  // Writes one log line; set by the store.
  std::function<void(const QString&)> write;

  std::shared_ptr<app::KandroClient> liveClient() const { return client.lock(); }
  // <data>/profile, made when missing.
  QString cacheDirectory() const;
};

struct OwnProfileRecord {
  std::optional<ProfileWireView> view;
  std::optional<QByteArray> avatarBytes;
  uint64_t avatarRev = 0;

  // Whether the view's avatar is a picture ("photo" or "gif"), whose bytes
  // travel separately.
  static bool holdsPicture(const std::optional<ProfileWireView>& view);
};

}  // namespace kandro::profile
