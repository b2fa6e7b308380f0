// ProfileStore: the answers to its requests (profile results and avatar
// results), handed to the part they concern, and the request for the own
// profile.
#include "app/client/kandro_client.h"
#include "app/people/profiles/profile_cache_files.h"
#include "app/people/profiles/profile_conversions.h"
#include "app/people/profiles/profile_store.h"

namespace kandro::profile {
void ProfileStore::refresh() {
  if (auto client = context_.liveClient()) client->profiles().getProfile(QString(), 0);
}

void ProfileStore::handleProfileResult(const QString& text) {
  const std::optional<ProfileWireResponse> answer = decodeResponseText(text.toStdString());
  if (!answer) return;
  const bool ofSave = answer->reqId && saving_->isAnswerTo(q(*answer->reqId));

  if (peers_->takeBatchResult(*answer)) return;
  const bool claimed = media_->handleProfileResult(*answer);

  if (answer->op == "error") {
    if (!claimed && ofSave) {
      saving_->fail(profileErrorText(answer->error.value_or("internal_error")));
    }
    return;
  }
  if (answer->op == "result" && answer->notModified.value_or(false) && answer->username &&
      q(*answer->username) != context_.userId) {
    peers_->confirm(q(*answer->username));
    return;
  }
  if (answer->op != "result" || !answer->profile) return;
  if (q(answer->profile->username) != context_.userId) {
    peers_->applyView(*answer->profile);
    return;
  }
  applyOwnView(*answer->profile);
  if (ofSave) saving_->advance();
}

void ProfileStore::handleAvatarResult(const QString& text, const std::optional<QByteArray>& data) {
  const std::optional<ProfileWireResponse> answer = decodeResponseText(text.toStdString());
  if (!answer) return;

  if (peers_->takeAvatarResult(*answer, data)) return;

  const std::optional<QString> reqId =
      answer->reqId ? std::optional<QString>(q(*answer->reqId)) : std::nullopt;
  if (reqId != avatarReqId_) return;
  // A picture that answers no request of ours counts as the own one only
  // when it says it is.
  const QString& userId = context_.userId;
  if (!reqId && (userId.isEmpty() || answer->username.value_or("") != userId.toStdString())) {
    return;
  }
  avatarReqId_.reset();
  if (answer->op != "avatar" || !data || !answer->avatarRev) return;
  own_.avatarBytes = *data;
  own_.avatarRev = *answer->avatarRev;
  if (!userId.isEmpty()) writeFileAtomically(ownFile(userId, ".avatar"), *data);
  writeOwnCache();
  publishOwnProfile();
}

}  // namespace kandro::profile
