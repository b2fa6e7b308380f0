// `GroupAvatarStore`: the avatar of every group and channel the signed-in
// user knows (a picture, a colour, an emoji) with its revision, kept per user
// on disk so group avatars show at once after a restart, and handed to the
// profile store's room table, from which the avatar views draw them.
//
// Revisions: an avatar older than the stored one never replaces it; an equal
// one is applied again. A picture kind ("photo", "gif", "sealed") whose bytes
// on disk are missing or of another revision is fetched, one fetch per room
// at a time; a reply older than the stored avatar is asked again after 0.5,
// 2 and 5 s, then dropped if still older.
//
// Disk, under <data>/group-avatars/<user> (the user id hashed as the profile
// caches name it, so sign-out removes the same folder): <room>.json
// ({"avatar", "imageRev", "eventRev"}) and, for pictures, <room>.img with the
// raw bytes. The folder is owner-only (0700) and every file 0600: opened
// pictures of encrypted groups are plain bytes. A room id that is not a plain
// file name is kept in memory only. Every file-system failure is ignored: a
// cache that cannot be read or written behaves as empty or unchanged.
//
// Thread safety: main thread only. Fetch tasks and their pauses hold the
// store through a QPointer and end once it is gone.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include "app/client/group_payloads.h"
#include "app/people/profiles/profile_store.h"
#include "app/state/state_clock.h"

namespace kandro::groups {

class GroupAvatarStore : public QObject {
  Q_OBJECT

 public:
  struct Entry {
    app::GroupAvatarWire avatar;
    std::optional<std::int64_t> imageRev;
    std::optional<std::int64_t> eventRev;
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  using Open =
      std::function<std::optional<QByteArray>(const std::string& room, const QByteArray& sealed)>;
  using Fetch =
      std::function<void(const std::string& room, const std::optional<std::string>& invite,
                         std::function<void(app::GroupOpPayload)> done)>;

  // `dataFolder` is the app's data folder ("group-avatars" lives in it).
  GroupAvatarStore(state::StateClock& clock, QString dataFolder, QObject* parent = nullptr);
  ~GroupAvatarStore() override;

  void load(const std::string& userId);
  void apply(const std::string& room, const std::optional<app::GroupAvatarWire>& avatar,
             const std::optional<QByteArray>& image,
             const std::optional<std::string>& invite = std::nullopt);
  void remove(const std::string& room);
  std::int64_t rev(const std::string& room) const;
  std::int64_t eventRev(const std::string& room) const;
  void recordEventRev(const std::string& room, std::int64_t rev);

  // Where avatars are published; nothing is published while unset.
  void setProfiles(profile::ProfileStore* profiles) { profiles_ = profiles; }
  // Empty closures put back the inert ones.
  void setOperations(Open open, Fetch fetch);

  const std::map<std::string, Entry>& entries() const { return entries_; }
  const std::set<std::string>& asking() const { return asking_; }
  const std::string& userId() const { return userId_; }
  // The folder of a user's entries.
  QString directory(const std::string& userId) const;
  // Whether a room id may name files: not empty, "." or "..", no separator.
  static bool isPlainName(const std::string& room);
  static bool isPictureKind(const std::optional<std::string>& kind);

 private:
  QString ensureDirectory() const;
  std::optional<QString> fileOf(const std::string& room, const char* suffix) const;
  void save(const std::string& room);
  void publish(const std::string& room);
  void writeImage(const std::string& room, const QByteArray& bytes);
  void dropImage(const std::string& room);
  std::optional<QByteArray> readImage(const std::string& room) const;
  void startFetch(const std::string& room, const std::optional<std::string>& invite);
  void fetchPass(const std::string& room, const std::optional<std::string>& invite, int pause);
  void finishFetch(const std::string& room, const app::GroupOpPayload& reply);

  state::StateClock& clock_;
  QString dataFolder_;
  std::map<std::string, Entry> entries_;
  std::set<std::string> asking_;
  std::string userId_;
  QPointer<profile::ProfileStore> profiles_;
  Open open_;
  Fetch fetch_;
  // Pictures of rooms whose ids name no file.
  std::map<std::string, QByteArray> memoryImages_;
  std::map<std::string, state::TimerPtr> pauses_;
};

}  // namespace kandro::groups
