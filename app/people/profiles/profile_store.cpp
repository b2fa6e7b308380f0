// ProfileStore: creation, attaching to a client, the own-profile cache and
// the clean-up at sign-out.
#include "app/people/profiles/profile_store.h"

#include <QDir>
#include <QPointer>
#include <QStandardPaths>

#include "app/client/app_paths.h"
#include "app/client/kandro_client.h"
#include "app/people/profiles/profile_cache_files.h"
#include "app/people/profiles/profile_conversions.h"

namespace kandro::profile {
namespace {

using json = nlohmann::json;

}  // namespace

ProfileStore::Folders ProfileStore::Folders::appDefaults() {
  return {app::appDataFolder(),
          QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/kandro"};
}

ProfileStore::ProfileStore(state::StateClock& clock, Folders folders, QObject* parent)
    : QObject(parent),
      clock_(clock),
      folders_(std::move(folders)),
      media_(std::make_unique<ProfileMediaStore>(clock, folders_.data, folders_.caches)) {}

ProfileStore::~ProfileStore() = default;

void ProfileStore::setSaveError(std::optional<QString> text) {
  saveError_ = std::move(text);
  emit saveErrorChanged();
}

bool ProfileStore::holdsPicture(const std::optional<ProfileWireView>& view) {
  if (!view || !view->avatar || !view->avatar->kind) return false;
  return *view->avatar->kind == "photo" || *view->avatar->kind == "gif";
}

std::shared_ptr<app::KandroClient> ProfileStore::liveClient() const { return client_.lock(); }

void ProfileStore::write(const QString& line) const {
  if (log) log(line);
}

QString ProfileStore::cacheDirectory() const {
  const QString dir = folders_.data + "/profile";
  QDir().mkpath(dir);
  return dir;
}

QString ProfileStore::ownFile(const QString& userId, const char* suffix) const {
  return cacheDirectory() + "/" + userFileName(userId) + suffix;
}

void ProfileStore::clearUserState() {
  view_.reset();
  avatarBytes_.reset();
  avatarRev_ = 0;
  profile_ = ProfileDraft();
  emit profileChanged();
  peers_.clear();
  emit peersChanged();
  peerViews_.clear();
  peerImages_.clear();
  peerChecked_.clear();
  peerOrder_.clear();
}

void ProfileStore::loadCache(const QString& userId) {
  if (userId == userId_) return;
  userId_ = userId;
  clearUserState();
  if (userId.isEmpty()) return;
  const auto bytes = readFileBytes(ownFile(userId, ".json"));
  if (!bytes) return;
  const json cache = kandro::json::parse(std::string_view(bytes->constData(), bytes->size()),
                                         kProfileDocumentLimits)
                         .value_or(json());
  if (!cache.is_object() || !cache.contains("view") || !cache.contains("avatarRev")) return;
  auto view = decodeView(cache["view"]);
  auto rev = wholeUnsigned(cache["avatarRev"]);
  if (!view || !rev) return;
  view_ = std::move(view);
  avatarRev_ = *rev;
  avatarBytes_ = readFileBytes(ownFile(userId, ".avatar"));
  publishOwnProfile();
}

void ProfileStore::attach(const std::shared_ptr<app::KandroClient>& client, const QString& userId) {
  loadCache(userId);
  client_ = client;
  resumeSave();
  peerAskedAt_.clear();
  batchReqs_.clear();
  if (client) {
    QPointer<ProfileStore> weak(this);
    client->handlers().setOnProfileResult([weak](const QString& text) {
      if (!weak) return;
      QMetaObject::invokeMethod(
          weak, [weak, text] { weak->handleProfileResult(text); }, Qt::QueuedConnection);
    });
    client->handlers().setOnAvatarResult([weak](const QString& text,
                                                const std::optional<QByteArray>& data) {
      if (!weak) return;
      QMetaObject::invokeMethod(
          weak, [weak, text, data] { weak->handleAvatarResult(text, data); }, Qt::QueuedConnection);
    });
  }
  media_->attach(client, userId);
  if (!view_) refresh();
  QPointer<ProfileStore> weak(this);
  refreshTimer_ = clock_.every(kRefreshSeconds, [weak] {
    if (!weak) return;
    QMetaObject::invokeMethod(
        weak,
        [weak] {
          if (weak) weak->refreshPeers();
        },
        Qt::QueuedConnection);
  });
}

void ProfileStore::writeOwnCache() {
  if (userId_.isEmpty() || !view_) return;
  const json cache = {{"view", toJson(*view_)}, {"avatarRev", avatarRev_}};
  writeFileAtomically(ownFile(userId_, ".json"), QByteArray::fromStdString(cache.dump()));
}

void ProfileStore::applyOwnView(const ProfileWireView& view) {
  view_ = view;
  const uint64_t rev = view.avatar ? view.avatar->rev.value_or(0) : 0;
  if (!holdsPicture(view_)) {
    avatarBytes_.reset();
    avatarRev_ = 0;
    if (!userId_.isEmpty()) removeFile(ownFile(userId_, ".avatar"));
  } else if (!(rev == avatarRev_ && avatarBytes_)) {
    avatarReqId_.reset();
    if (auto client = liveClient()) avatarReqId_ = client->profiles().getAvatar(QString(), 0);
  }
  writeOwnCache();
  publishOwnProfile();
}

void ProfileStore::publishOwnProfile() {
  profile_ = view_ ? draftFromView(*view_, avatarBytes_) : ProfileDraft();
  emit profileChanged();
}

void ProfileStore::removeCaches(const QString& userId) {
  removeFile(ownFile(userId, ".json"));
  removeFile(ownFile(userId, ".avatar"));
  removeFolder(cacheDirectory() + "/peers-" + userFileName(userId));
  media_->wipe(userId);
  removeFolder(folders_.data + "/group-avatars/" + userFileName(userId));
  rooms_.clear();
  emit roomsChanged();
  if (userId == userId_) {
    userId_.clear();
    clearUserState();
  }
}

}  // namespace kandro::profile
