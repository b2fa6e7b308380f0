#include "app/client/client_event_handlers.h"

#include <utility>

#include "app/client/client_core.h"

namespace kandro::app {

#define KANDRO_SETTER(Name, Cell, Storage, Slot, Fn)                               \
  void ClientEventHandlers::Name(std::function<Fn> fn) {                           \
    core_.install(&ClientCells::Cell, &Storage::Slot, makeHandler(std::move(fn))); \
  }

KANDRO_SETTER(setOnConnect, general, CallbackStorage, _onConnect, OnConnectFn)
KANDRO_SETTER(setTokenProvider, general, CallbackStorage, _tokenProvider, TokenProviderFn)
KANDRO_SETTER(setOnDisconnect, general, CallbackStorage, _onDisconnect, OnDisconnectFn)
KANDRO_SETTER(setOnConnectionLost, general, CallbackStorage, _onConnectionLost, OnConnectionLostFn)
KANDRO_SETTER(setOnMessage, general, CallbackStorage, _onMessage, OnMessageFn)
KANDRO_SETTER(setOnMessageDeleted, general, CallbackStorage, _onMessageDeleted, OnMessageDeletedFn)
KANDRO_SETTER(setOnMessageSent, general, CallbackStorage, _onMessageSent, OnMessageSentFn)
KANDRO_SETTER(setOnPresence, general, CallbackStorage, _onPresence, OnPresenceFn)
KANDRO_SETTER(setOnDirectTyping, general, CallbackStorage, _onDirectTyping, OnDirectTypingFn)
KANDRO_SETTER(setOnMessageEvent, general, CallbackStorage, _onMessageEvent, OnMessageEventFn)
KANDRO_SETTER(setOnGroup, general, CallbackStorage, _onGroup, OnGroupFn)
KANDRO_SETTER(setOnChatCleared, general, CallbackStorage, _onChatCleared, OnChatClearedFn)
KANDRO_SETTER(setOnFileAvail, general, CallbackStorage, _onFileAvail, OnFileAvailFn)
KANDRO_SETTER(setOnFileReceived, general, CallbackStorage, _onFileReceived, OnFileReceivedFn)
KANDRO_SETTER(setOnProgress, general, CallbackStorage, _onProgress, OnProgressFn)
KANDRO_SETTER(setOnFileCancel, general, CallbackStorage, _onFileCancel, OnFileCancelFn)
KANDRO_SETTER(setOnUserSearchResult, general, CallbackStorage, _onUserSearchResult,
              OnUserSearchResultFn)
KANDRO_SETTER(setOnAccountDeleted, general, CallbackStorage, _onAccountDeleted, OnAccountDeletedFn)
KANDRO_SETTER(setOnPasswordChanged, general, CallbackStorage, _onPasswordChanged,
              OnPasswordChangedFn)
KANDRO_SETTER(setOnEmailChanged, general, CallbackStorage, _onEmailChanged, OnEmailChangedFn)
KANDRO_SETTER(setOnECHBlocked, general, CallbackStorage, _onECHBlocked, OnECHBlockedFn)
KANDRO_SETTER(setOnPushRegistered, general, CallbackStorage, _onPushRegistered, OnPushRegisteredFn)
KANDRO_SETTER(setOnCallStatus, general, CallbackStorage, _onCallStatus, OnCallStatusFn)
KANDRO_SETTER(setOnProfileResult, general, CallbackStorage, _onProfileResult, OnDocumentFn)
KANDRO_SETTER(setOnProfileMediaResult, general, CallbackStorage, _onProfileMediaResult,
              OnDocumentBytesFn)
KANDRO_SETTER(setOnAvatarResult, general, CallbackStorage, _onAvatarResult, OnDocumentBytesFn)
KANDRO_SETTER(setOnContactsChanges, general, CallbackStorage, _onContactsChanges, OnDocumentFn)
KANDRO_SETTER(setOnCallInvite, call, CallCallbackStorage, _onCallInvite, OnCallInviteFn)
KANDRO_SETTER(setOnCallCancelled, call, CallCallbackStorage, _onCallCancelled, OnCallReasonFn)
KANDRO_SETTER(setOnCallInviteAck, call, CallCallbackStorage, _onCallInviteAck, OnCallInviteAckFn)
KANDRO_SETTER(setOnCallAnswered, call, CallCallbackStorage, _onCallAnswered, OnCallAnsweredFn)
KANDRO_SETTER(setOnCallEnded, call, CallCallbackStorage, _onCallEnded, OnCallReasonFn)
KANDRO_SETTER(setOnCallTimeout, call, CallCallbackStorage, _onCallTimeout, OnCallReasonFn)
KANDRO_SETTER(setOnCallEscalationFailed, call, CallCallbackStorage, _onCallEscalationFailed,
              OnCallEscalationFailedFn)
KANDRO_SETTER(setOnCallNeedsConsent, call, CallCallbackStorage, _onCallNeedsConsent,
              OnCallNeedsConsentFn)
KANDRO_SETTER(setOnAudioFrame, media, MediaCallbackStorage, _onAudioFrame, OnAudioFrameFn)
KANDRO_SETTER(setOnVideoFrame, media, MediaCallbackStorage, _onVideoFrame, OnVideoFrameFn)

#undef KANDRO_SETTER

Handler<OnProgressFn> ClientEventHandlers::onProgress() const {
  return core_.read(&ClientCells::general, &CallbackStorage::_onProgress);
}

Handler<OnFileCancelFn> ClientEventHandlers::onFileCancel() const {
  return core_.read(&ClientCells::general, &CallbackStorage::_onFileCancel);
}

}  // namespace kandro::app
