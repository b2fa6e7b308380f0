// PeerProfiles: the asks and the periodic re-check, the answers, the cache
// files, the in-memory limit and chat titles.
#include "app/people/profiles/peer_profiles.h"

#include <algorithm>
#include <set>

#include <QPointer>

#include "app/client/kandro_client.h"
#include "app/people/profiles/profile_cache_files.h"
#include "app/people/profiles/profile_conversions.h"
#include "app/people/profiles/profile_store.h"
#include "app/platform/app_language.h"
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

PeerProfiles::PeerProfiles(const ProfileStoreContext& context, QObject* parent)
    : QObject(parent), context_(context) {}

bool PeerProfiles::isDeleted(const QString& id) const {
  auto it = drafts_.find(id);
  return it != drafts_.end() && it->second.isDeleted;
}

QString PeerProfiles::chatTitle(const store::Chat& chat) const {
  const QString title = q(chat.title());
  if (chat.kind() != store::ChatKind::direct || chat.contactId()) return title;
  if (isDeleted(q(chat.peerKandroId()))) return app::localizedString(kDeletedAccountText);
  return title;
}

void PeerProfiles::attach() {
  askedAt_.clear();
  batchReqs_.clear();
  QPointer<PeerProfiles> weak(this);
  refreshTimer_ = context_.clock.every(kRefreshSeconds, [weak] {
    if (!weak) return;
    QMetaObject::invokeMethod(
        weak,
        [weak] {
          if (weak) weak->refresh();
        },
        Qt::QueuedConnection);
  });
}

void PeerProfiles::clear() {
  drafts_.clear();
  emit peersChanged();
  views_.clear();
  images_.clear();
  checked_.clear();
  order_.clear();
}

void PeerProfiles::removeCache(const QString& userId) {
  removeFolder(context_.cacheDirectory() + "/peers-" + userFileName(userId));
}

void PeerProfiles::ask(const QString& id, bool recheck, bool force) {
  const QString& userId = context_.userId;
  if (userId.isEmpty() || id.isEmpty() || id == userId) return;
  if (views_.count(id) == 0) loadCache(id);
  touchOrder(id);
  const state::Date now = context_.clock.now();
  auto client = context_.liveClient();
  if (!client) return;
  auto within = [&now](const std::map<QString, state::Date>& table, const QString& key,
                       double seconds) {
    auto it = table.find(key);
    return it != table.end() &&
           store::secondsSince1970(now) - store::secondsSince1970(it->second) < seconds;
  };
  if (!force) {
    if (within(askedAt_, id, kAskAgainSeconds)) return;
    if (!recheck && within(checked_, id, kConfirmedSeconds)) return;
  }
  askedAt_[id] = now;
  auto held = views_.find(id);
  client->profiles().getProfile(id, held == views_.end() ? 0 : held->second.rev);
}

void PeerProfiles::refresh() {
  auto client = context_.liveClient();
  if (!client) return;
  std::vector<std::pair<QString, uint64_t>> pairs;
  for (const QString& id : order_) {
    if (auto it = views_.find(id); it != views_.end()) pairs.emplace_back(id, it->second.rev);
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

bool PeerProfiles::takeBatchResult(const ProfileWireResponse& answer) {
  if (!answer.reqId) return false;
  auto it = batchReqs_.find(q(*answer.reqId));
  if (it == batchReqs_.end()) return false;
  const std::vector<QString> ids = std::move(it->second);
  batchReqs_.erase(it);
  handleBatchResult(answer, ids);
  return true;
}

void PeerProfiles::handleBatchResult(const ProfileWireResponse& answer,
                                     const std::vector<QString>& ids) {
  if (answer.op != "result") {
    for (const QString& id : ids) ask(id, false, false);
    return;
  }
  if (answer.profiles) {
    for (const auto& view : *answer.profiles) applyView(view);
  }
  std::set<QString> gone;
  if (answer.gone) {
    for (const auto& id : *answer.gone) gone.insert(q(id));
  }
  for (const QString& id : gone) forget(id);
  const state::Date now = context_.clock.now();
  for (const QString& id : ids) {
    if (gone.count(id) > 0 || views_.count(id) == 0) continue;
    checked_[id] = now;
    writeCache(id);
  }
}

void PeerProfiles::confirm(const QString& id) {
  checked_[id] = context_.clock.now();
  writeCache(id);
}

bool PeerProfiles::takeAvatarResult(const ProfileWireResponse& answer,
                                    const std::optional<QByteArray>& data) {
  if (!answer.reqId) return false;
  auto it = avatarReqs_.find(q(*answer.reqId));
  if (it == avatarReqs_.end()) return false;
  const QString peer = it->second;
  avatarReqs_.erase(it);
  if (answer.op == "avatar" && data && views_.count(peer) > 0) {
    images_[peer] = *data;
    publish(peer);
    writeFileAtomically(avatarURL(peer), *data);
  }
  return true;
}

void PeerProfiles::applyView(const ProfileWireView& view) {
  const QString id = q(view.username);
  // The own profile never enters the peer tables.
  if (id.isEmpty() || id == context_.userId) return;
  std::optional<ProfileWireView> old;
  if (auto it = views_.find(id); it != views_.end()) old = it->second;
  views_[id] = view;
  checked_[id] = context_.clock.now();
  touchOrder(id);
  if (OwnProfileRecord::holdsPicture(view)) {
    const bool changed = avatarRev(old ? &*old : nullptr) != avatarRev(&view);
    if (changed || images_.count(id) == 0) {
      if (auto client = context_.liveClient()) {
        if (auto reqId = client->profiles().getAvatar(id, 0)) avatarReqs_[*reqId] = id;
      }
    }
  } else {
    images_.erase(id);
    removeFile(avatarURL(id));
  }
  publish(id);
  writeCache(id);
}

void PeerProfiles::publish(const QString& id) {
  auto view = views_.find(id);
  if (view == views_.end()) return;
  auto image = images_.find(id);
  drafts_[id] = draftFromView(view->second, image == images_.end()
                                                ? std::nullopt
                                                : std::optional<QByteArray>(image->second));
  emit peersChanged();
}

void PeerProfiles::drop(const QString& id) {
  views_.erase(id);
  images_.erase(id);
  checked_.erase(id);
  if (drafts_.erase(id) > 0) emit peersChanged();
}

void PeerProfiles::forget(const QString& id) {
  drop(id);
  std::erase(order_, id);
  removeFile(cacheURL(id));
  removeFile(avatarURL(id));
}

QString PeerProfiles::folder() const {
  return context_.cacheDirectory() + "/peers-" + userFileName(context_.userId);
}

QString PeerProfiles::cacheURL(const QString& id) const {
  return fileIn(folder(), userFileName(id) + ".json");
}

QString PeerProfiles::avatarURL(const QString& id) const {
  return fileIn(folder(), userFileName(id) + ".avatar");
}

void PeerProfiles::writeCache(const QString& id) {
  auto view = views_.find(id);
  auto checked = checked_.find(id);
  if (context_.userId.isEmpty() || view == views_.end() || checked == checked_.end()) return;
  const json record = {{"view", toJson(view->second)},
                       {"checkedAt", store::secondsSince1970(checked->second) - kReferenceDate1970},
                       {"format", kPeerCacheFormat}};
  writeFileAtomically(cacheURL(id), QByteArray::fromStdString(record.dump()));
}

void PeerProfiles::loadCache(const QString& id) {
  const auto bytes = readFileBytes(cacheURL(id));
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
  views_[id] = std::move(*view);
  checked_[id] = checkedAt;
  if (auto image = readFileBytes(avatarURL(id))) {
    images_[id] = *image;
  } else {
    images_.erase(id);
  }
  publish(id);
}

void PeerProfiles::touchOrder(const QString& id) {
  if (auto it = std::find(order_.rbegin(), order_.rend(), id); it != order_.rend()) {
    order_.erase(std::next(it).base());
  }
  const size_t n = order_.size();
  order_.push_back(id);
  if (n >= kMaxHeldPeers) {
    const QString oldest = order_.front();
    order_.pop_front();
    drop(oldest);
  }
}

}  // namespace kandro::profile
