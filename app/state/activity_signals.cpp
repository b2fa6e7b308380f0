#include "app/state/activity_signals.h"

#include "internal/ids/group_id.h"

namespace kandro::state {
namespace {

int activityCode(app::PeerActivity activity) { return static_cast<int>(activity) + 1; }

}  // namespace

void ActivitySignals::startPresencePolling(const store::Chat& chat) {
  if (chat.kind() != store::ChatKind::direct) return;
  receipts_.scheduleReceipts(chat, true);
  const std::string peer = chat.peerKandroId();
  if (StateClient* client = context_.host.client()) (void)client->queryPresence(peer);
  presenceTimer_.reset();
  // The timers are this object's own: they stop when the object goes.
  presenceTimer_ = context_.clock->every(kPresencePollSeconds, [this, peer] {
    // The timer keeps running while the application is in the background;
    // only the queries stop.
    if (!screen_.applicationActive()) return;
    if (StateClient* client = context_.host.client()) (void)client->queryPresence(peer);
  });
}

void ActivitySignals::stopChatSignals(const store::Chat& chat) {
  presenceTimer_.reset();
  stopTyping(chat.peerKandroId());
  stopRecordingSignal(chat.peerKandroId());
}

void ActivitySignals::scheduleTypingStop(const std::string& text, const std::string& peer) {
  if (text.empty()) {
    stopTyping(peer);
    return;
  }
  const Date now = context_.clock->now();
  auto sent = typingSentAt_.find(peer);
  const bool due =
      sent == typingSentAt_.end() ||
      store::secondsSince1970(now) - store::secondsSince1970(sent->second) >= kTypingRepeatSeconds;
  if (due && sendTyping(peer, true)) typingSentAt_[peer] = now;
  typingStopWork_.erase(peer);
  typingStopWork_[peer] =
      context_.clock->after(kTypingStopSeconds, [this, peer] { stopTyping(peer); });
}

void ActivitySignals::stopTyping(const std::string& peer) {
  if (auto it = typingStopWork_.find(peer); it != typingStopWork_.end()) {
    // Moved out first: this may be the stop work running right now.
    TimerPtr work = std::move(it->second);
    typingStopWork_.erase(it);
    work->cancel();
  }
  if (typingSentAt_.erase(peer) > 0) (void)sendTyping(peer, false);
}

bool ActivitySignals::sendTyping(const std::string& peer, bool typing) {
  StateClient* client = context_.host.client();
  if (!client) return false;
  if (ids::isGroupId(peer)) return client->sendGroupTyping(peer, typing ? 1 : 0);
  return client->sendDirectTyping(peer, typing ? 1 : 0);
}

void ActivitySignals::startRecordingSignal(app::PeerActivity activity, const std::string& peer) {
  if (ids::isGroupId(peer)) return;
  typingStopWork_.erase(peer);
  typingSentAt_.erase(peer);
  recordingTimers_.erase(peer);
  const int code = activityCode(activity);
  if (StateClient* client = context_.host.client()) (void)client->sendDirectTyping(peer, code);
  recordingTimers_[peer] = context_.clock->every(kRecordingRepeatSeconds, [this, peer, code] {
    if (StateClient* client = context_.host.client()) (void)client->sendDirectTyping(peer, code);
  });
}

void ActivitySignals::stopRecordingSignal(const std::string& peer) {
  auto it = recordingTimers_.find(peer);
  if (it == recordingTimers_.end()) return;
  recordingTimers_.erase(it);
  if (StateClient* client = context_.host.client()) (void)client->sendDirectTyping(peer, 0);
}

}  // namespace kandro::state
