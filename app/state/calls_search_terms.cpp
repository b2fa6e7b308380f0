// AppViewModel: peer presence and typing events, the call-back step, user
// search results and the terms check.
#include <QPointer>
#include <QSettings>

#include "app/client/terms_rules.h"
#include "app/state/app_view_model.h"

namespace kandro::state {
namespace {

// The terms reply through the shared reading, as the state keeps its texts.
std::optional<std::string> termsReplyVersion(const std::optional<std::string>& reply) {
  if (!reply) return std::nullopt;
  auto version = app::parseTermsReply(QString::fromStdString(*reply));
  if (!version) return std::nullopt;
  return version->toStdString();
}

bool outdated(const std::string& version) {
  return app::termsVersionIsOutdated(QString::fromStdString(version));
}

}  // namespace

void AppViewModel::onPresence(const std::string& peer, bool online,
                              const std::optional<Date>& lastSeen) {
  peerStatus_->setPresence(peer, PeerStatusStore::Presence{online, lastSeen});
}

void AppViewModel::onDirectTyping(const std::string& peer,
                                  const std::optional<PeerActivity>& activity) {
  peerStatus_->setActivity(activity, peer);
}

void AppViewModel::runPendingCallBack() {
  if (!pendingCallBack_) return;
  const PendingCallBack request = *pendingCallBack_;
  pendingCallBack_.reset();
  if (request.expires <= clock_->now()) {
    log("call back to " + request.peerID + " dropped: connection took too long");
    return;
  }
  if (!callVM_) return;
  const CallState state = callVM_->state();
  if (state == CallState::outgoing || state == CallState::connecting ||
      state == CallState::active) {
    log("call back to " + request.peerID + " dropped: another call is in progress");
    return;
  }
  store::ChatPtr chat = storage_.ensureChat(request.peerID);
  if (!chat) return;
  callVM_->startCall(request.peerID, chat->id().toString(), request.kind);
}

void AppViewModel::onUserSearchResult(const std::vector<std::string>& users,
                                      const std::vector<app::GroupInfoWire>& channels) {
  userSearchResults_ = users;
  emit userSearchResultsChanged();
  channelSearchResults_ = channels;
  emit channelSearchResultsChanged();
}

void AppViewModel::setTermsPending(bool pending) {
  if (termsPending_ == pending) return;
  termsPending_ = pending;
  emit termsPendingChanged();
}

std::optional<std::string> AppViewModel::acceptedTermsVersion(const std::string& userId) const {
  auto v = app::acceptedTermsVersion(*settings(), QString::fromStdString(userId));
  if (!v) return std::nullopt;
  return v->toStdString();
}

void AppViewModel::storeAcceptedTermsVersion(const std::string& userId,
                                             const std::string& version) {
  auto s = settings();
  app::rememberAcceptedTerms(*s, QString::fromStdString(userId), QString::fromStdString(version));
  s->sync();
}

void AppViewModel::checkTerms() {
  const std::string selfId = kandroVM_.selfId();
  if (selfId.empty()) return;
  StateClient* client = kandroVM_.client();
  if (!client) return;
  if (auto stored = acceptedTermsVersion(selfId)) {
    setTermsPending(outdated(*stored));
    return;
  }
  QPointer<AppViewModel> self(this);
  client->terms("", [self, selfId](std::optional<std::string> reply) {
    if (!self) return;
    std::optional<std::string> version = termsReplyVersion(reply);
    if (!version) return;
    self->storeAcceptedTermsVersion(selfId, *version);
    self->setTermsPending(outdated(*version));
  });
}

void AppViewModel::acceptTerms(std::function<void(bool)> done) {
  auto finish = [done](bool ok) {
    if (done) done(ok);
  };
  const std::string selfId = kandroVM_.selfId();
  StateClient* client = kandroVM_.client();
  if (selfId.empty() || !client) {
    finish(false);
    return;
  }
  QPointer<AppViewModel> self(this);
  client->terms(kTermsVersion, [self, selfId, finish](std::optional<std::string> reply) {
    std::optional<std::string> version = termsReplyVersion(reply);
    if (!self || !version || outdated(*version)) {
      finish(false);
      return;
    }
    self->storeAcceptedTermsVersion(selfId, *version);
    self->setTermsPending(false);
    finish(true);
  });
}

}  // namespace kandro::state
