// `ProfileStore`: the app's one source of profiles: the signed-in user's own
// profile (cached on disk, saved with its avatar), the peers' profiles and
// pictures (asked for singly, re-checked in batches, at most 300 in memory,
// cached per signed-in user) and the rooms' avatars that the group screens
// hand it.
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
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QString>

#include "app/people/profiles/profile_draft.h"
#include "app/people/profiles/profile_media_store.h"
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
  bool isSaving() const { return isSaving_; }
  int64_t savedCount() const { return savedCount_; }
  const std::optional<QString>& saveError() const { return saveError_; }
  // The profile screen clears the error when its alert closes.
  void setSaveError(std::optional<QString> text);
  const std::map<QString, ProfileDraft>& peers() const { return peers_; }
  const std::map<QString, ProfileDraft>& rooms() const { return rooms_; }
  ProfileMediaStore& media() { return *media_; }
  const QString& userId() const { return userId_; }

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

  // ---- saving ----
  void save(const ProfileDraft& draft);

  // ---- answers ----
  void handleProfileResult(const QString& text);
  void handleAvatarResult(const QString& text, const std::optional<QByteArray>& data);
  // Asks the service for the own profile.
  void refresh();

  // ---- peers and rooms ----
  std::optional<ProfileDraft> view(const QString& id) const;
  void askPeer(const QString& id, bool recheck, bool force);
  QString chatTitle(const store::Chat& chat) const;
  bool isDeleted(const QString& id) const;
  void setRoom(const QString& roomId, const std::optional<ProfileDraft>& draft);
  void refreshPeers();

 signals:
  void profileChanged();
  void isSavingChanged();
  void savedCountChanged();
  void saveErrorChanged();
  void peersChanged();
  void roomsChanged();

 private:
  // Sends one save request; its request id, or none when nothing was sent.
  using Step = std::function<std::optional<QString>()>;

  // Whether the view's avatar is a picture ("photo" or "gif"), whose bytes
  // travel separately.
  static bool holdsPicture(const std::optional<ProfileWireView>& view);
  std::shared_ptr<app::KandroClient> liveClient() const;
  void write(const QString& line) const;
  void clearUserState();
  QString ownFile(const QString& userId, const char* suffix) const;

  // saving (profile_store_save.cpp)
  void resumeSave();
  void startSaveWatch();
  void finishSave(std::optional<QString> error);
  void setSaving(bool on);
  void awaitStep(const QString& reqId, Step step);

  // answers (profile_store_results.cpp)
  void handleBatchResult(const ProfileWireResponse& answer, const std::vector<QString>& ids);
  void advanceSave();

  // peers (profile_store_peers.cpp)
  void applyPeerView(const ProfileWireView& view);
  void forgetPeer(const QString& id);
  void writePeerCache(const QString& id);
  QString peerFolder() const;
  QString peerCacheURL(const QString& id) const;
  QString peerAvatarURL(const QString& id) const;
  void loadPeerCache(const QString& id);
  void touchPeerOrder(const QString& id);
  void dropPeer(const QString& id);
  void publishPeer(const QString& id);

  state::StateClock& clock_;
  Folders folders_;

  ProfileDraft profile_;
  bool isSaving_ = false;
  int64_t savedCount_ = 0;
  std::optional<QString> saveError_;
  std::unique_ptr<ProfileMediaStore> media_;
  std::weak_ptr<app::KandroClient> client_;
  QString userId_;
  std::optional<ProfileWireView> view_;
  std::optional<QByteArray> avatarBytes_;
  uint64_t avatarRev_ = 0;

  std::optional<QString> saveReqId_;
  std::optional<Step> afterSave_;
  std::optional<QString> avatarReqId_;
  state::TimerPtr saveWatch_;
  std::optional<Step> saveStep_;
  bool saveResent_ = false;
  // The user whose save is under way: a save is never carried over to
  // another user's connection.
  QString saveUserId_;

  std::map<QString, ProfileDraft> peers_;
  std::map<QString, ProfileDraft> rooms_;
  std::map<QString, ProfileWireView> peerViews_;
  std::map<QString, QByteArray> peerImages_;
  std::map<QString, state::Date> peerChecked_;
  std::deque<QString> peerOrder_;
  std::map<QString, QString> peerAvatarReqs_;
  std::map<QString, state::Date> peerAskedAt_;
  std::map<QString, std::vector<QString>> batchReqs_;
  state::TimerPtr refreshTimer_;
};

}  // namespace kandro::profile
