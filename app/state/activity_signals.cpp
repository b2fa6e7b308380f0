// AppViewModel: this device's typing and recording signals and the presence
// poll of the chat on screen.
#include <QPointer>

#include "app/state/app_view_model.h"
#include "internal/ids/group_id.h"

namespace kandro::state {
namespace {

int activityCode(PeerActivity activity) { return static_cast<int>(activity) + 1; }

}  // namespace

void AppViewModel::startPresencePolling(const store::Chat& chat) {
  if (chat.kind() != store::ChatKind::direct) return;
  scheduleReceipts(chat, true);
  const std::string peer = chat.peerKandroId();
  if (StateClient* client = kandroVM_.client()) (void)client->queryPresence(peer);
  presenceTimer_.reset();
  QPointer<AppViewModel> self(this);
  presenceTimer_ = clock_->every(kPresencePollSeconds, [self, peer] {
    // The timer keeps running while the application is in the background;
    // only the queries stop.
    if (!self || !self->applicationActive_) return;
    if (StateClient* client = self->kandroVM_.client()) (void)client->queryPresence(peer);
  });
}

void AppViewModel::stopChatSignals(const store::Chat& chat) {
  presenceTimer_.reset();
  stopTyping(chat.peerKandroId());
  stopRecordingSignal(chat.peerKandroId());
}

void AppViewModel::scheduleTypingStop(const std::string& text, const std::string& peer) {
  if (text.empty()) {
    stopTyping(peer);
    return;
  }
  const Date now = clock_->now();
  auto sent = typingSentAt_.find(peer);
  const bool due =
      sent == typingSentAt_.end() ||
      store::secondsSince1970(now) - store::secondsSince1970(sent->second) >= kTypingRepeatSeconds;
  if (due && sendTyping(peer, true)) typingSentAt_[peer] = now;
  typingStopWork_.erase(peer);
  QPointer<AppViewModel> self(this);
  typingStopWork_[peer] = clock_->after(kTypingStopSeconds, [self, peer] {
    if (self) self->stopTyping(peer);
  });
}

void AppViewModel::stopTyping(const std::string& peer) {
  if (auto it = typingStopWork_.find(peer); it != typingStopWork_.end()) {
    // Moved out first: this may be the stop work running right now.
    TimerPtr work = std::move(it->second);
    typingStopWork_.erase(it);
    work->cancel();
  }
  if (typingSentAt_.erase(peer) > 0) (void)sendTyping(peer, false);
}

bool AppViewModel::sendTyping(const std::string& peer, bool typing) {
  StateClient* client = kandroVM_.client();
  if (!client) return false;
  if (ids::isGroupId(peer)) return client->sendGroupTyping(peer, typing ? 1 : 0);
  return client->sendDirectTyping(peer, typing ? 1 : 0);
}

void AppViewModel::startRecordingSignal(PeerActivity activity, const std::string& peer) {
  if (ids::isGroupId(peer)) return;
  typingStopWork_.erase(peer);
  typingSentAt_.erase(peer);
  recordingTimers_.erase(peer);
  const int code = activityCode(activity);
  if (StateClient* client = kandroVM_.client()) (void)client->sendDirectTyping(peer, code);
  QPointer<AppViewModel> self(this);
  recordingTimers_[peer] = clock_->every(kRecordingRepeatSeconds, [self, peer, code] {
    if (!self) return;
    if (StateClient* client = self->kandroVM_.client()) (void)client->sendDirectTyping(peer, code);
  });
}

void AppViewModel::stopRecordingSignal(const std::string& peer) {
  auto it = recordingTimers_.find(peer);
  if (it == recordingTimers_.end()) return;
  recordingTimers_.erase(it);
  if (StateClient* client = kandroVM_.client()) (void)client->sendDirectTyping(peer, 0);
}

}  // namespace kandro::state
