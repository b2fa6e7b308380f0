// ProfileStore: creation, attaching to a client, the own-profile cache, the
// clean-up at sign-out and the rooms' avatars.
#include "app/people/profiles/profile_store.h"

#include <QPointer>
#include <QStandardPaths>

#include "app/client/kandro_client.h"
#include "app/people/profiles/profile_cache_files.h"
#include "app/people/profiles/profile_conversions.h"
#include "app/platform/app_paths.h"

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
      context_{clock, folders.data, {}, {}, {}},
      folders_(std::move(folders)),
      saving_(std::make_unique<ProfileSave>(context_, own_)),
      peers_(std::make_unique<PeerProfiles>(context_)),
      media_(std::make_unique<ProfileMediaStore>(clock, folders_.data, folders_.caches)) {
  context_.write = [this](const QString& line) {
    if (log) log(line);
  };
}

ProfileStore::~ProfileStore() = default;

QString ProfileStore::cacheDirectory() const { return context_.cacheDirectory(); }

QString ProfileStore::ownFile(const QString& userId, const char* suffix) const {
  return cacheDirectory() + "/" + userFileName(userId) + suffix;
}

void ProfileStore::clearUserState() {
  own_ = OwnProfileRecord();
  profile_ = ProfileDraft();
  emit profileChanged();
  peers_->clear();
}

void ProfileStore::loadCache(const QString& userId) {
  if (userId == context_.userId) return;
  context_.userId = userId;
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
  own_.view = std::move(view);
  own_.avatarRev = *rev;
  own_.avatarBytes = readFileBytes(ownFile(userId, ".avatar"));
  publishOwnProfile();
}

void ProfileStore::attach(const std::shared_ptr<app::KandroClient>& client, const QString& userId) {
  loadCache(userId);
  context_.client = client;
  saving_->resume();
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
  if (!own_.view) refresh();
  peers_->attach();
}

void ProfileStore::writeOwnCache() {
  const QString& userId = context_.userId;
  if (userId.isEmpty() || !own_.view) return;
  const json cache = {{"view", toJson(*own_.view)}, {"avatarRev", own_.avatarRev}};
  writeFileAtomically(ownFile(userId, ".json"), QByteArray::fromStdString(cache.dump()));
}

void ProfileStore::applyOwnView(const ProfileWireView& view) {
  own_.view = view;
  const uint64_t rev = view.avatar ? view.avatar->rev.value_or(0) : 0;
  if (!OwnProfileRecord::holdsPicture(own_.view)) {
    own_.avatarBytes.reset();
    own_.avatarRev = 0;
    if (!context_.userId.isEmpty()) removeFile(ownFile(context_.userId, ".avatar"));
  } else if (!(rev == own_.avatarRev && own_.avatarBytes)) {
    avatarReqId_.reset();
    if (auto client = context_.liveClient())
      avatarReqId_ = client->profiles().getAvatar(QString(), 0);
  }
  writeOwnCache();
  publishOwnProfile();
}

void ProfileStore::publishOwnProfile() {
  profile_ = own_.view ? draftFromView(*own_.view, own_.avatarBytes) : ProfileDraft();
  emit profileChanged();
}

void ProfileStore::removeCaches(const QString& userId) {
  removeFile(ownFile(userId, ".json"));
  removeFile(ownFile(userId, ".avatar"));
  peers_->removeCache(userId);
  media_->wipe(userId);
  removeFolder(folders_.data + "/group-avatars/" + userFileName(userId));
  rooms_.clear();
  emit roomsChanged();
  if (userId == context_.userId) {
    context_.userId.clear();
    clearUserState();
  }
}

std::optional<ProfileDraft> ProfileStore::view(const QString& id) const {
  if (!context_.userId.isEmpty() && id == context_.userId) return profile_;
  if (auto it = peers_->drafts().find(id); it != peers_->drafts().end()) return it->second;
  if (auto it = rooms_.find(id); it != rooms_.end()) return it->second;
  return std::nullopt;
}

void ProfileStore::setRoom(const QString& roomId, const std::optional<ProfileDraft>& draft) {
  auto it = rooms_.find(roomId);
  const std::optional<ProfileDraft> held =
      it == rooms_.end() ? std::nullopt : std::optional<ProfileDraft>(it->second);
  if (held == draft) return;
  if (draft) {
    rooms_[roomId] = *draft;
  } else {
    rooms_.erase(roomId);
  }
  emit roomsChanged();
}

}  // namespace kandro::profile
