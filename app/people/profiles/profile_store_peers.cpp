// ProfileStore: peers' profiles and pictures, their cache files, the asks and
// the periodic re-check, the in-memory limit, chat titles and room avatars.
#include <algorithm>

#include "app/client/app_language.h"
#include "app/client/kandro_client.h"
#include "app/people/profiles/profile_cache_files.h"
#include "app/people/profiles/profile_conversions.h"
#include "app/people/profiles/profile_store.h"
#include "app/store/chat.h"

namespace kandro::profile {
namespace {

using json = nlohmann::json;

// Cache times are written as seconds since 2001-01-01 00:00:00 UTC.
constexpr double kReferenceDate1970 = 978307200;
// A time long before any confirmation: the peer counts as never confirmed.
const state::Date kDistantPast = store::dateFromSeconds(-62135769600.0);

std::optional<uint64_t> avatarRev(const ProfileWireView* view) {
  if (view == nullptr || !view->avatar) return std::nullopt;
  return view->avatar->rev;
}

}  // namespace

std::optional<ProfileDraft> ProfileStore::view(const QString& id) const {
  if (!userId_.isEmpty() && id == userId_) return profile_;
  if (auto it = peers_.find(id); it != peers_.end()) return it->second;
  if (auto it = rooms_.find(id); it != rooms_.end()) return it->second;
  return std::nullopt;
}

bool ProfileStore::isDeleted(const QString& id) const {
  auto it = peers_.find(id);
  return it != peers_.end() && it->second.isDeleted;
}

QString ProfileStore::chatTitle(const store::Chat& chat) const {
  const QString title = q(chat.title());
  if (chat.kind() != store::ChatKind::direct || chat.contactId()) return title;
  if (isDeleted(q(chat.peerKandroId()))) return app::localizedString(kDeletedAccountText);
  return title;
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

void ProfileStore::askPeer(const QString& id, bool recheck, bool force) {
  if (userId_.isEmpty() || id.isEmpty() || id == userId_) return;
  if (peerViews_.count(id) == 0) loadPeerCache(id);
  touchPeerOrder(id);
  const state::Date now = clock_.now();
  auto client = liveClient();
  if (!client) return;
  auto within = [&now](const std::map<QString, state::Date>& table, const QString& key,
                       double seconds) {
    auto it = table.find(key);
    return it != table.end() &&
           store::secondsSince1970(now) - store::secondsSince1970(it->second) < seconds;
  };
  if (!force) {
    if (within(peerAskedAt_, id, kAskAgainSeconds)) return;
    if (!recheck && within(peerChecked_, id, kConfirmedSeconds)) return;
  }
  peerAskedAt_[id] = now;
  auto held = peerViews_.find(id);
  client->profiles().getProfile(id, held == peerViews_.end() ? 0 : held->second.rev);
}

void ProfileStore::refreshPeers() {
  auto client = liveClient();
  if (!client) return;
  std::vector<std::pair<QString, uint64_t>> pairs;
  for (const QString& id : peerOrder_) {
    if (auto it = peerViews_.find(id); it != peerViews_.end())
      pairs.emplace_back(id, it->second.rev);
  }
  for (size_t start = 0; start < pairs.size(); start += kBatchSize) {
    std::map<QString, uint64_t> revs;
    for (size_t i = start; i < std::min(pairs.size(), start + kBatchSize); ++i) {
      revs.insert(pairs[i]);
    }
    if (auto reqId = client->profiles().getProfiles(revs)) {
      std::vector<QString> ids;
      for (const auto& [id, rev] : revs) ids.push_back(id);
      batchReqs_[*reqId] = std::move(ids);
    }
  }
}

void ProfileStore::applyPeerView(const ProfileWireView& view) {
  const QString id = q(view.username);
  // The own profile never enters the peer tables.
  if (id.isEmpty() || id == userId_) return;
  std::optional<ProfileWireView> old;
  if (auto it = peerViews_.find(id); it != peerViews_.end()) old = it->second;
  peerViews_[id] = view;
  peerChecked_[id] = clock_.now();
  touchPeerOrder(id);
  if (holdsPicture(view)) {
    const bool changed = avatarRev(old ? &*old : nullptr) != avatarRev(&view);
    if (changed || peerImages_.count(id) == 0) {
      if (auto client = liveClient()) {
        if (auto reqId = client->profiles().getAvatar(id, 0)) peerAvatarReqs_[*reqId] = id;
      }
    }
  } else {
    peerImages_.erase(id);
    removeFile(peerAvatarURL(id));
  }
  publishPeer(id);
  writePeerCache(id);
}

void ProfileStore::publishPeer(const QString& id) {
  auto view = peerViews_.find(id);
  if (view == peerViews_.end()) return;
  auto image = peerImages_.find(id);
  peers_[id] = draftFromView(view->second, image == peerImages_.end()
                                               ? std::nullopt
                                               : std::optional<QByteArray>(image->second));
  emit peersChanged();
}

void ProfileStore::dropPeer(const QString& id) {
  peerViews_.erase(id);
  peerImages_.erase(id);
  peerChecked_.erase(id);
  if (peers_.erase(id) > 0) emit peersChanged();
}

void ProfileStore::forgetPeer(const QString& id) {
  dropPeer(id);
  std::erase(peerOrder_, id);
  removeFile(peerCacheURL(id));
  removeFile(peerAvatarURL(id));
}

QString ProfileStore::peerFolder() const {
  return cacheDirectory() + "/peers-" + userFileName(userId_);
}

QString ProfileStore::peerCacheURL(const QString& id) const {
  return fileIn(peerFolder(), userFileName(id) + ".json");
}

QString ProfileStore::peerAvatarURL(const QString& id) const {
  return fileIn(peerFolder(), userFileName(id) + ".avatar");
}

void ProfileStore::writePeerCache(const QString& id) {
  auto view = peerViews_.find(id);
  auto checked = peerChecked_.find(id);
  if (userId_.isEmpty() || view == peerViews_.end() || checked == peerChecked_.end()) return;
  const json record = {{"view", toJson(view->second)},
                       {"checkedAt", store::secondsSince1970(checked->second) - kReferenceDate1970},
                       {"format", kPeerCacheFormat}};
  writeFileAtomically(peerCacheURL(id), QByteArray::fromStdString(record.dump()));
}

void ProfileStore::loadPeerCache(const QString& id) {
  const auto bytes = readFileBytes(peerCacheURL(id));
  if (!bytes) return;
  const json record = kandro::json::parse(std::string_view(bytes->constData(), bytes->size()),
                                          kProfileDocumentLimits)
                          .value_or(json());
  if (!record.is_object() || !record.contains("view") || !record.contains("checkedAt")) return;
  auto view = decodeView(record["view"]);
  const json& at = record["checkedAt"];
  if (!view || !at.is_number()) return;
  state::Date checkedAt = store::dateFromSeconds(at.get<double>() + kReferenceDate1970);
  const auto format = record.find("format");
  if (format != record.end() && !format->is_null() && !format->is_number_integer()) return;
  if (format == record.end() || format->is_null() || format->get<int64_t>() != kPeerCacheFormat) {
    view->rev = 0;
    checkedAt = kDistantPast;
  }
  peerViews_[id] = std::move(*view);
  peerChecked_[id] = checkedAt;
  if (auto image = readFileBytes(peerAvatarURL(id))) {
    peerImages_[id] = *image;
  } else {
    peerImages_.erase(id);
  }
  publishPeer(id);
}

void ProfileStore::touchPeerOrder(const QString& id) {
  if (auto it = std::find(peerOrder_.rbegin(), peerOrder_.rend(), id); it != peerOrder_.rend()) {
    peerOrder_.erase(std::next(it).base());
  }
  const size_t n = peerOrder_.size();
  peerOrder_.push_back(id);
  if (n >= kMaxHeldPeers) {
    const QString oldest = peerOrder_.front();
    peerOrder_.pop_front();
    dropPeer(oldest);
  }
}

}  // namespace kandro::profile
