// `ProfileStore`: the app's one source of profiles: the signed-in user's own
// profile (cached on disk), the rooms' avatars that the group screens hand
// it, and its parts: the save of the own profile and avatar (`saving()`),
// the peers' profiles and pictures (`peers()`) and the own gallery
// (`media()`). It routes the service's answers to the part they concern.
//
// The chat view model creates it once, loads the last user's cache at once,
// attaches it to every new client and removes a user's caches in the local
// wipe. Screens read the published values and follow their signals.
//
// Disk, under <data>/profile (user ids hashed, profile_cache_files.h): the
// own profile <user>.json ({"view", "avatarRev"}) and <user>.avatar; each
// peer in peers-<user>/<peer>.json ({"view", "checkedAt", "format": 3}) and
// <peer>.avatar.
//
// Thread safety: main thread only. Answer handlers, watchdogs and timers hold
// the store through a QPointer and do nothing once it is gone.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QString>

#include "app/people/profiles/peer_profiles.h"
#include "app/people/profiles/profile_draft.h"
#include "app/people/profiles/profile_media_store.h"
#include "app/people/profiles/profile_save.h"
#include "app/people/profiles/profile_store_context.h"
#include "app/people/profiles/profile_wire.h"
#include "app/state/state_clock.h"

namespace kandro::app {
class KandroClient;
}
namespace kandro::store {
class Chat;
}

namespace kandro::profile {

// Log lines and texts shown to the user.
inline constexpr const char* kNotConnectedText = "Not connected.";
inline constexpr const char* kCouldNotReachText = "Could not reach the server. Try again.";
inline constexpr const char* kDeletedAccountText = "Deleted account";

// Timings and limits.
inline constexpr double kSaveWatchSeconds = 60;
inline constexpr double kAskAgainSeconds = 30;
inline constexpr double kConfirmedSeconds = 1200;
inline constexpr double kRefreshSeconds = 1200;
inline constexpr std::size_t kMaxHeldPeers = 300;
inline constexpr std::size_t kBatchSize = 300;
inline constexpr int kPeerCacheFormat = 3;

class ProfileStore : public QObject {
  Q_OBJECT

 public:
  struct Folders {
    QString data;    // the app's data folder; "profile" and "group-avatars" live in it
    QString caches;  // the app's cache folder (gallery files)
    static Folders appDefaults();
  };

  ProfileStore(state::StateClock& clock, Folders folders, QObject* parent = nullptr);
  ~ProfileStore() override;

  // ---- published values ----
  const ProfileDraft& profile() const { return profile_; }
  const std::map<QString, ProfileDraft>& rooms() const { return rooms_; }
  const QString& userId() const { return context_.userId; }

  // ---- parts ----
  ProfileSave& saving() { return *saving_; }
  const ProfileSave& saving() const { return *saving_; }
  PeerProfiles& peers() { return *peers_; }
  const PeerProfiles& peers() const { return *peers_; }
  ProfileMediaStore& media() { return *media_; }

  // Where the store writes its log lines; nothing is written while empty.
  std::function<void(const QString&)> log;

  // ---- own profile and lifecycle ----
  void loadCache(const QString& userId);
  void attach(const std::shared_ptr<app::KandroClient>& client, const QString& userId);
  QString cacheDirectory() const;
  void writeOwnCache();
  void applyOwnView(const ProfileWireView& view);
  void publishOwnProfile();
  void removeCaches(const QString& userId);

  // ---- answers ----
  void handleProfileResult(const QString& text);
  void handleAvatarResult(const QString& text, const std::optional<QByteArray>& data);
  // Asks the service for the own profile.
  void refresh();

  // ---- any id ----
  // The profile of the signed-in user, a peer or a room.
  std::optional<ProfileDraft> view(const QString& id) const;
  void setRoom(const QString& roomId, const std::optional<ProfileDraft>& draft);

 signals:
  void profileChanged();
  void roomsChanged();

 private:
  void clearUserState();
  QString ownFile(const QString& userId, const char* suffix) const;

  ProfileStoreContext context_;
  Folders folders_;

  ProfileDraft profile_;
  OwnProfileRecord own_;
  std::optional<QString> avatarReqId_;
  std::map<QString, ProfileDraft> rooms_;

  std::unique_ptr<ProfileSave> saving_;
  std::unique_ptr<PeerProfiles> peers_;
  std::unique_ptr<ProfileMediaStore> media_;
};

}  // namespace kandro::profile
