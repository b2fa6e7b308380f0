// AppViewModel: peer presence and typing events, the call-back step, user
// search results and the terms check.
#include <QPointer>
#include <QSettings>
#include <nlohmann/json.hpp>

#include "app/state/app_view_model.h"

namespace kandro::state {
namespace {

constexpr const char* kTermsKeyPrefix = "kandro_terms_accepted_";

// No value for a missing reply, one that is not a JSON object, or one with
// "error"; else "terms_version" (empty when missing or not a string).
std::optional<std::string> parseTermsReply(const std::optional<std::string>& reply) {
  if (!reply) return std::nullopt;
  nlohmann::json j = nlohmann::json::parse(*reply, nullptr, false);
  if (j.is_discarded() || !j.is_object() || j.contains("error")) return std::nullopt;
  auto v = j.find("terms_version");
  if (v == j.end() || !v->is_string()) return std::string();
  return v->get<std::string>();
}

bool isCurrent(const std::string& version) {
  return !(version < std::string(AppViewModel::kTermsVersion));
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
  const QVariant v = settings()->value(QString::fromStdString(kTermsKeyPrefix + userId));
  if (!v.isValid()) return std::nullopt;
  return v.toString().toStdString();
}

void AppViewModel::storeAcceptedTermsVersion(const std::string& userId,
                                             const std::string& version) {
  auto s = settings();
  s->setValue(QString::fromStdString(kTermsKeyPrefix + userId), QString::fromStdString(version));
  s->sync();
}

void AppViewModel::checkTerms() {
  const std::string selfId = kandroVM_.selfId();
  if (selfId.empty()) return;
  StateClient* client = kandroVM_.client();
  if (!client) return;
  if (auto stored = acceptedTermsVersion(selfId)) {
    setTermsPending(!isCurrent(*stored));
    return;
  }
  QPointer<AppViewModel> self(this);
  client->terms("", [self, selfId](std::optional<std::string> reply) {
    if (!self) return;
    std::optional<std::string> version = parseTermsReply(reply);
    if (!version) return;
    self->storeAcceptedTermsVersion(selfId, *version);
    self->setTermsPending(!isCurrent(*version));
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
    std::optional<std::string> version = parseTermsReply(reply);
    if (!self || !version || !isCurrent(*version)) {
      finish(false);
      return;
    }
    self->storeAcceptedTermsVersion(selfId, *version);
    self->setTermsPending(false);
    finish(true);
  });
}

}  // namespace kandro::state
