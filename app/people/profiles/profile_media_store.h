// `ProfileMediaStore`: the photos and GIFs that users show in their profile
// galleries. It fetches the previews and full files of any user's items and
// caches them on disk, and sends the signed-in user's own gallery changes
// (add, delete, reorder) one at a time, each watched for 60 seconds and sent
// once more after a reconnect.
//
// It never holds a profile's item list: that arrives with the profile, and
// callers pass the items they show. `ProfileStore` creates it, attaches it
// to every new client, offers it each profile answer and wipes its files at
// sign-out.
//
// Disk: previews in <data>/profile/media-<user>/<item>.thumb, full files in
// <caches>/profile/media-<user>/<item> (names from profile_cache_files.h).
//
// Thread safety: main thread only. The client's answer handler holds the
// store through a QPointer and hops to the main thread again before it
// touches anything.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include "app/people/profiles/profile_wire.h"
#include "app/state/state_clock.h"

namespace kandro::app {
class KandroClient;
}

namespace kandro::profile {

// The largest gallery picture the service takes.
inline constexpr qsizetype kMaxProfileMediaBytes = 1048576;

class ProfileMediaStore : public QObject {
  Q_OBJECT

 public:
  // `dataFolder` and `cachesFolder`: the app's data and cache folders (the
  // "profile" folders are made inside them). The clock runs the watchdog.
  ProfileMediaStore(state::StateClock& clock, QString dataFolder, QString cachesFolder,
                    QObject* parent = nullptr);
  ~ProfileMediaStore() override;

  // ---- published state ----
  // Media id -> preview bytes, for every user.
  const std::map<QString, QByteArray>& thumbs() const { return thumbs_; }
  // Grows by one whenever a full file has been stored.
  int64_t filesLoaded() const { return filesLoaded_; }
  bool isChanging() const { return isChanging_; }
  // The last failure shown to the user; the view that shows it clears it.
  const std::optional<QString>& error() const { return error_; }
  void setError(std::optional<QString> text);
  bool isSupported() const { return isSupported_; }

  // Where lines of the store's log go; nothing is logged while empty.
  std::function<void(const QString&)> log;
  // Pictures waiting to be uploaded, in order; the media editor appends and
  // then calls sendNextQueued().
  std::vector<QByteArray> queued;

  void attach(const std::shared_ptr<app::KandroClient>& client, const QString& userId);
  void loadThumbs(const QString& username, const std::vector<ProfileWireMedia>& items);
  void loadFile(const QString& username, const ProfileWireMedia& item);
  void add(const QByteArray& bytes);
  void sendNextQueued();
  void deleteItem(const QString& mediaId);
  void reorder(const QStringList& mediaIds);
  // Takes the answer to the change in flight (true); false for any other.
  bool handleProfileResult(const ProfileWireResponse& answer);
  // Removes `userId`'s two cache folders.
  void wipe(const QString& userId);

  // The current user's folder (caches or data), created when missing.
  QString folder(bool caches) const;
  // Whether fetched bytes are a whole picture: the expected size when given,
  // then a GIF header or a decodable image.
  static bool isComplete(const QByteArray& bytes, std::optional<int64_t> expectedSize);

  // One profile-media answer (fetches of previews and full files).
  void handleMediaResult(const QString& text, const std::optional<QByteArray>& data);

 signals:
  void thumbsChanged();
  void filesLoadedChanged();
  void isChangingChanged();
  void errorChanged();
  void isSupportedChanged();

 private:
  using Step = std::function<std::optional<QString>(app::KandroClient&)>;
  struct FileRequest {
    QString id;
    std::optional<int64_t> size;
  };

  std::shared_ptr<app::KandroClient> liveClient() const;
  QString userArgument(const QString& username) const;
  QString folderOf(const QString& userId, bool caches) const;
  QString thumbPath(const QString& mediaId) const;
  QString filePath(const QString& mediaId) const;
  void startChange(const QString& reqId, Step step);
  void startWatch();
  void finishChange(std::optional<QString> error);
  void resumeChange(bool sameUser);
  void setChanging(bool on);
  void write(const QString& line) const;

  state::StateClock& clock_;
  QString dataFolder_;
  QString cachesFolder_;

  std::map<QString, QByteArray> thumbs_;
  int64_t filesLoaded_ = 0;
  bool isChanging_ = false;
  std::optional<QString> error_;
  bool isSupported_ = false;

  std::weak_ptr<app::KandroClient> client_;
  QString userId_;
  std::map<QString, QStringList> thumbReqs_;
  std::map<QString, FileRequest> fileReqs_;
  std::set<QString> asked_;
  std::set<QString> checked_;
  std::optional<QString> changeReqId_;
  state::TimerPtr changeWatch_;
  std::optional<Step> changeStep_;
};

}  // namespace kandro::profile
