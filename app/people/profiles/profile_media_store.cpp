#include "app/people/profiles/profile_media_store.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPointer>

#include "app/client/kandro_client.h"
#include "app/people/profiles/profile_cache_files.h"
#include "app/people/profiles/profile_conversions.h"
#include "app/platform/app_language.h"

namespace kandro::profile {
namespace {

constexpr double kChangeWatchSeconds = 60;
constexpr const char* kNotConnected = "Not connected.";
constexpr const char* kCouldNotReach = "Could not reach the server. Try again.";
constexpr const char* kTooLarge = "This picture is too large for the profile gallery.";
constexpr const char* kUnreadable = "This picture could not be read.";
constexpr const char* kNotOffered = "This server does not offer profile galleries.";
constexpr const char* kLost = "The gallery change was interrupted. Try again.";

}  // namespace

ProfileMediaStore::ProfileMediaStore(state::StateClock& clock, QString dataFolder,
                                     QString cachesFolder, QObject* parent)
    : QObject(parent),
      clock_(clock),
      dataFolder_(std::move(dataFolder)),
      cachesFolder_(std::move(cachesFolder)) {}

ProfileMediaStore::~ProfileMediaStore() = default;

void ProfileMediaStore::setError(std::optional<QString> text) {
  if (error_ == text) return;
  error_ = std::move(text);
  emit errorChanged();
}

void ProfileMediaStore::setChanging(bool on) {
  if (isChanging_ == on) return;
  isChanging_ = on;
  emit isChangingChanged();
}

void ProfileMediaStore::write(const QString& line) const {
  if (log) log(line);
}

std::shared_ptr<app::KandroClient> ProfileMediaStore::liveClient() const { return client_.lock(); }

QString ProfileMediaStore::userArgument(const QString& username) const {
  return username == userId_ ? QString() : username;
}

QString ProfileMediaStore::folderOf(const QString& userId, bool caches) const {
  return (caches ? cachesFolder_ : dataFolder_) + "/profile/media-" + userFileName(userId);
}

QString ProfileMediaStore::folder(bool caches) const {
  const QString dir = folderOf(userId_, caches);
  QDir().mkpath(dir);
  return dir;
}

QString ProfileMediaStore::thumbPath(const QString& mediaId) const {
  return folder(false) + "/" + mediaFileName(mediaId) + ".thumb";
}

QString ProfileMediaStore::filePath(const QString& mediaId) const {
  return folder(true) + "/" + mediaFileName(mediaId);
}

bool ProfileMediaStore::isComplete(const QByteArray& bytes, std::optional<int64_t> expectedSize) {
  if (expectedSize && bytes.size() != *expectedSize) return false;
  if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a")) return true;
  return !QImage::fromData(bytes).isNull();
}

void ProfileMediaStore::attach(const std::shared_ptr<app::KandroClient>& client,
                               const QString& userId) {
  if (userId != userId_) {
    thumbs_.clear();
    emit thumbsChanged();
  }
  const bool sameUser = userId == userId_;
  client_ = client;
  userId_ = userId;
  thumbReqs_.clear();
  fileReqs_.clear();
  asked_.clear();
  resumeChange(sameUser);
  const bool supported = client && client->profiles().serverSupportsProfileMedia();
  if (supported != isSupported_) {
    isSupported_ = supported;
    emit isSupportedChanged();
  }
  if (client) {
    QPointer<ProfileMediaStore> weak(this);
    client->handlers().setOnProfileMediaResult([weak](const QString& text,
                                                      const std::optional<QByteArray>& data) {
      if (!weak) return;
      QMetaObject::invokeMethod(
          weak, [weak, text, data] { weak->handleMediaResult(text, data); }, Qt::QueuedConnection);
    });
  }
}

void ProfileMediaStore::loadThumbs(const QString& username,
                                   const std::vector<ProfileWireMedia>& items) {
  QStringList missing;
  bool loaded = false;
  for (const auto& item : items) {
    const QString id = q(item.id);
    if (thumbs_.count(id) > 0) continue;
    if (auto bytes = readFileBytes(thumbPath(id))) {
      thumbs_[id] = *bytes;
      loaded = true;
    } else if (asked_.insert("t:" + id).second) {
      missing.push_back(id);
    }
  }
  if (loaded) emit thumbsChanged();
  if (missing.isEmpty()) return;
  auto release = [&] {
    for (const QString& id : missing) asked_.erase("t:" + id);
  };
  auto client = liveClient();
  if (!client) return release();
  auto reqId = client->profiles().getProfileMediaThumbs(userArgument(username), missing);
  if (!reqId) return release();
  thumbReqs_[*reqId] = missing;
}

void ProfileMediaStore::loadFile(const QString& username, const ProfileWireMedia& item) {
  const QString id = q(item.id);
  const QString path = filePath(id);
  if (QFile::exists(path)) {
    if (checked_.count(id) > 0) return;
    auto bytes = readFileBytes(path);
    if (bytes && isComplete(*bytes, item.size)) {
      checked_.insert(id);
      return;
    }
    removeFile(path);
    write("profile media: a cut file of " + id + " dropped, asked again");
  }
  if (!asked_.insert("f:" + id).second) return;
  auto client = liveClient();
  std::optional<QString> reqId;
  if (client) reqId = client->profiles().getProfileMedia(userArgument(username), id);
  if (!reqId) {
    asked_.erase("f:" + id);
    return;
  }
  fileReqs_[*reqId] = FileRequest{id, item.size};
}

void ProfileMediaStore::handleMediaResult(const QString& text,
                                          const std::optional<QByteArray>& data) {
  const auto answer = decodeResponseText(text.toStdString());
  if (!answer || !answer->reqId) return;
  const QString reqId = q(*answer->reqId);
  if (auto it = thumbReqs_.find(reqId); it != thumbReqs_.end()) {
    const QStringList ids = it->second;
    thumbReqs_.erase(it);
    bool changed = false;
    for (const auto& thumb : answer->thumbs.value_or(std::vector<ProfileWireThumb>{})) {
      const QString id = q(thumb.id);
      if (!ids.contains(id)) continue;
      thumbs_[id] = thumb.data;
      writeFileAtomically(thumbPath(id), thumb.data);
      changed = true;
    }
    for (const QString& id : ids) {
      if (thumbs_.count(id) == 0) asked_.erase("t:" + id);
    }
    if (changed) emit thumbsChanged();
    return;
  }
  if (auto it = fileReqs_.find(reqId); it != fileReqs_.end()) {
    const FileRequest req = it->second;
    fileReqs_.erase(it);
    if (answer->op == "media" && data && isComplete(*data, req.size)) {
      writeFileAtomically(filePath(req.id), *data);
      checked_.insert(req.id);
      ++filesLoaded_;
      emit filesLoadedChanged();
      return;
    }
    if (data) write("profile media: " + req.id + " came cut, not kept");
    asked_.erase("f:" + req.id);
  }
}

void ProfileMediaStore::add(const QByteArray& bytes) {
  if (isChanging_) return;
  auto client = liveClient();
  if (!client) return setError(app::localizedString(kNotConnected));
  // The SDK refuses these without saying why; the user is told what is wrong.
  if (bytes.isEmpty()) return setError(app::localizedString(kUnreadable));
  if (bytes.size() > kMaxProfileMediaBytes) return setError(app::localizedString(kTooLarge));
  if (!client->profiles().serverSupportsProfileMedia())
    return setError(app::localizedString(kNotOffered));
  auto reqId = client->profiles().putProfileMedia(bytes);
  if (!reqId) return setError(app::localizedString(kNotConnected));
  startChange(*reqId, nullptr);  // an upload is never sent twice
}

void ProfileMediaStore::sendNextQueued() {
  if (isChanging_ || queued.empty()) return;
  const QByteArray next = queued.front();
  queued.erase(queued.begin());
  add(next);
}

void ProfileMediaStore::deleteItem(const QString& mediaId) {
  // Nothing is sent while another change is in flight, and the item's local
  // copies stay: it is still in the gallery.
  if (isChanging_) return;
  auto client = liveClient();
  std::optional<QString> reqId;
  if (client) reqId = client->profiles().deleteProfileMedia(mediaId);
  if (!reqId) {
    setError(app::localizedString(kNotConnected));
  } else {
    startChange(*reqId, [mediaId](app::KandroClient& c) {
      return c.profiles().deleteProfileMedia(mediaId);
    });
  }
  if (thumbs_.erase(mediaId) > 0) emit thumbsChanged();
  removeFile(thumbPath(mediaId));
  removeFile(filePath(mediaId));
}

void ProfileMediaStore::reorder(const QStringList& mediaIds) {
  if (isChanging_) return;
  auto client = liveClient();
  std::optional<QString> reqId;
  if (client) reqId = client->profiles().orderProfileMedia(mediaIds);
  if (!reqId) return setError(app::localizedString(kNotConnected));
  startChange(*reqId, [mediaIds](app::KandroClient& c) {
    return c.profiles().orderProfileMedia(mediaIds);
  });
}

void ProfileMediaStore::startChange(const QString& reqId, Step step) {
  changeReqId_ = reqId;
  if (step) {
    changeStep_ = std::move(step);
  } else {
    changeStep_.reset();
  }
  setChanging(true);
  startWatch();
}

bool ProfileMediaStore::handleProfileResult(const ProfileWireResponse& answer) {
  if (!isChanging_ || !answer.reqId || !changeReqId_ || q(*answer.reqId) != *changeReqId_) {
    return false;
  }
  if (answer.op != "error") {
    finishChange(std::nullopt);
  } else {
    finishChange(profileErrorText(answer.error.value_or("internal_error")));
  }
  return true;
}

void ProfileMediaStore::startWatch() {
  changeWatch_.reset();
  QPointer<ProfileMediaStore> weak(this);
  changeWatch_ = clock_.after(kChangeWatchSeconds, [weak] {
    if (!weak || !weak->isChanging_) return;
    weak->write("profile media: change got no answer, given up");
    weak->finishChange(app::localizedString(kCouldNotReach));
  });
}

void ProfileMediaStore::finishChange(std::optional<QString> error) {
  changeWatch_.reset();
  changeReqId_.reset();
  changeStep_.reset();
  setChanging(false);
  if (error) {
    setError(std::move(error));
    queued.clear();
  } else {
    sendNextQueued();
  }
}

void ProfileMediaStore::resumeChange(bool sameUser) {
  if (!isChanging_) return;
  std::optional<Step> step = std::move(changeStep_);
  changeStep_.reset();
  auto client = liveClient();
  // A change never goes out over another user's connection.
  if (step && client && sameUser) {
    if (auto reqId = (*step)(*client)) {
      write("profile media: change sent again over the new connection");
      changeReqId_ = *reqId;
      startWatch();
      return;
    }
  }
  write("profile media: change lost with the connection, asking for the profile");
  // The user is told: the change may or may not have reached the service,
  // and the profile asked for below shows which.
  finishChange(app::localizedString(kLost));
  if (client) client->profiles().getProfile(QString(), 0);
}

void ProfileMediaStore::wipe(const QString& userId) {
  removeFolder(folderOf(userId, false));
  removeFolder(folderOf(userId, true));
  if (userId == userId_) {
    thumbs_.clear();
    emit thumbsChanged();
  }
}

}  // namespace kandro::profile
