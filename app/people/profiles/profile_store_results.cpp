// ProfileStore: the answers to its requests (profile results and avatar
// results) and the request for the own profile.
#include <set>

#include "app/client/kandro_client.h"
#include "app/people/profiles/profile_cache_files.h"
#include "app/people/profiles/profile_conversions.h"
#include "app/people/profiles/profile_store.h"

namespace kandro::profile {
void ProfileStore::refresh() {
  if (auto client = liveClient()) client->profiles().getProfile(QString(), 0);
}

void ProfileStore::handleProfileResult(const QString& text) {
  const std::optional<ProfileWireResponse> answer = decodeResponseText(text.toStdString());
  if (!answer) return;
  const bool ofSave = answer->reqId && saveReqId_ && q(*answer->reqId) == *saveReqId_;

  if (answer->reqId) {
    if (auto it = batchReqs_.find(q(*answer->reqId)); it != batchReqs_.end()) {
      const std::vector<QString> ids = std::move(it->second);
      batchReqs_.erase(it);
      handleBatchResult(*answer, ids);
      return;
    }
  }
  const bool claimed = media_->handleProfileResult(*answer);

  if (answer->op == "error") {
    if (!claimed && ofSave) {
      finishSave(profileErrorText(answer->error.value_or("internal_error")));
    }
    return;
  }
  if (answer->op == "result" && answer->notModified.value_or(false) && answer->username &&
      q(*answer->username) != userId_) {
    const QString peer = q(*answer->username);
    peerChecked_[peer] = clock_.now();
    writePeerCache(peer);
    return;
  }
  if (answer->op != "result" || !answer->profile) return;
  if (q(answer->profile->username) != userId_) {
    applyPeerView(*answer->profile);
    return;
  }
  applyOwnView(*answer->profile);
  if (ofSave) advanceSave();
}

void ProfileStore::handleBatchResult(const ProfileWireResponse& answer,
                                     const std::vector<QString>& ids) {
  if (answer.op != "result") {
    for (const QString& id : ids) askPeer(id, false, false);
    return;
  }
  if (answer.profiles) {
    for (const auto& view : *answer.profiles) applyPeerView(view);
  }
  std::set<QString> gone;
  if (answer.gone) {
    for (const auto& id : *answer.gone) gone.insert(q(id));
  }
  for (const QString& id : gone) forgetPeer(id);
  const state::Date now = clock_.now();
  for (const QString& id : ids) {
    if (gone.count(id) > 0 || peerViews_.count(id) == 0) continue;
    peerChecked_[id] = now;
    writePeerCache(id);
  }
}

void ProfileStore::handleAvatarResult(const QString& text, const std::optional<QByteArray>& data) {
  const std::optional<ProfileWireResponse> answer = decodeResponseText(text.toStdString());
  if (!answer) return;

  if (answer->reqId) {
    if (auto it = peerAvatarReqs_.find(q(*answer->reqId)); it != peerAvatarReqs_.end()) {
      const QString peer = it->second;
      peerAvatarReqs_.erase(it);
      if (answer->op == "avatar" && data && peerViews_.count(peer) > 0) {
        peerImages_[peer] = *data;
        publishPeer(peer);
        writeFileAtomically(peerAvatarURL(peer), *data);
      }
      return;
    }
  }

  const std::optional<QString> reqId =
      answer->reqId ? std::optional<QString>(q(*answer->reqId)) : std::nullopt;
  if (reqId != avatarReqId_) return;
  // A picture that answers no request of ours counts as the own one only
  // when it says it is.
  if (!reqId && (userId_.isEmpty() || answer->username.value_or("") != userId_.toStdString())) {
    return;
  }
  avatarReqId_.reset();
  if (answer->op != "avatar" || !data || !answer->avatarRev) return;
  avatarBytes_ = *data;
  avatarRev_ = *answer->avatarRev;
  if (!userId_.isEmpty()) writeFileAtomically(ownFile(userId_, ".avatar"), *data);
  writeOwnCache();
  publishOwnProfile();
}

}  // namespace kandro::profile
