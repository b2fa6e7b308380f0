// `ClientEventHandlers`: the app's handlers of one KandroClient's events, part of
// the client. Each setter installs, replaces or clears (an empty function) one
// handler; all are ignored once close() has started.
//
// Events reach the handlers on the main thread, one queued call per event in
// the order the SDK raised them; the token provider and the audio and video
// frames are answered synchronously on the SDK's thread instead.
//
// Thread safety: every member may be called from any thread.
#pragma once

#include <functional>

#include "app/client/callback_payloads.h"
#include "app/client/callback_storage.h"

namespace kandro::app {

struct ClientCore;

class ClientEventHandlers {
 public:
  explicit ClientEventHandlers(ClientCore& core) : core_(core) {}
  ClientEventHandlers(const ClientEventHandlers&) = delete;
  ClientEventHandlers& operator=(const ClientEventHandlers&) = delete;

  void setOnConnect(std::function<OnConnectFn> fn);
  void setTokenProvider(std::function<TokenProviderFn> fn);
  void setOnDisconnect(std::function<OnDisconnectFn> fn);
  // The connection was lost; the SDK reconnects by itself and setOnConnect's
  // handler runs again once the session is back.
  void setOnConnectionLost(std::function<OnConnectionLostFn> fn);
  void setOnMessage(std::function<OnMessageFn> fn);
  void setOnMessageDeleted(std::function<OnMessageDeletedFn> fn);
  void setOnMessageSent(std::function<OnMessageSentFn> fn);
  void setOnPresence(std::function<OnPresenceFn> fn);
  void setOnDirectTyping(std::function<OnDirectTypingFn> fn);
  void setOnMessageEvent(std::function<OnMessageEventFn> fn);
  void setOnGroup(std::function<OnGroupFn> fn);
  void setOnChatCleared(std::function<OnChatClearedFn> fn);
  void setOnFileAvail(std::function<OnFileAvailFn> fn);
  void setOnFileReceived(std::function<OnFileReceivedFn> fn);
  void setOnProgress(std::function<OnProgressFn> fn);
  void setOnFileCancel(std::function<OnFileCancelFn> fn);
  void setOnUserSearchResult(std::function<OnUserSearchResultFn> fn);
  void setOnAccountDeleted(std::function<OnAccountDeletedFn> fn);
  void setOnPasswordChanged(std::function<OnPasswordChangedFn> fn);
  void setOnEmailChanged(std::function<OnEmailChangedFn> fn);
  void setOnECHBlocked(std::function<OnECHBlockedFn> fn);
  void setOnPushRegistered(std::function<OnPushRegisteredFn> fn);
  void setOnCallStatus(std::function<OnCallStatusFn> fn);
  void setOnProfileResult(std::function<OnDocumentFn> fn);
  void setOnProfileMediaResult(std::function<OnDocumentBytesFn> fn);
  void setOnAvatarResult(std::function<OnDocumentBytesFn> fn);
  void setOnContactsChanges(std::function<OnDocumentFn> fn);
  void setOnCallInvite(std::function<OnCallInviteFn> fn);
  void setOnCallCancelled(std::function<OnCallReasonFn> fn);
  void setOnCallInviteAck(std::function<OnCallInviteAckFn> fn);
  void setOnCallAnswered(std::function<OnCallAnsweredFn> fn);
  void setOnCallEnded(std::function<OnCallReasonFn> fn);
  void setOnCallTimeout(std::function<OnCallReasonFn> fn);
  void setOnCallEscalationFailed(std::function<OnCallEscalationFailedFn> fn);
  void setOnCallNeedsConsent(std::function<OnCallNeedsConsentFn> fn);
  // Run on the SDK's received-media thread, not the main thread.
  void setOnAudioFrame(std::function<OnAudioFrameFn> fn);
  void setOnVideoFrame(std::function<OnVideoFrameFn> fn);

  // The installed progress and file-cancel handlers (none once closing).
  Handler<OnProgressFn> onProgress() const;
  Handler<OnFileCancelFn> onFileCancel() const;

 private:
  ClientCore& core_;
};

}  // namespace kandro::app
