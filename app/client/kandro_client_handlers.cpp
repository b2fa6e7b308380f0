// KandroClient: the handler setters and the registration of the entry points
// with the SDK.
#include <utility>

#include "app/client/callback_entries.h"
#include "app/client/kandro_client.h"
#include "app/client/kandro_client_internal.h"
#include "sdk/mobile/kandro.h"

namespace kandro::app {

#define KANDRO_SETTER(Name, Cell, Storage, Slot, Fn)                          \
  void KandroClient::Name(std::function<Fn> fn) {                             \
    install(&ContextCells::Cell, &Storage::Slot, makeHandler(std::move(fn))); \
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

Handler<OnProgressFn> KandroClient::onProgress() const {
  return read(&ContextCells::general, &CallbackStorage::_onProgress);
}

Handler<OnFileCancelFn> KandroClient::onFileCancel() const {
  return read(&ContextCells::general, &CallbackStorage::_onFileCancel);
}

// The storage of a cell, read under the close lock, which is released before
// the SDK is called; none once close has taken the cells.
#define KANDRO_CONTEXT(cell)                                 \
  [this] {                                                   \
    std::lock_guard<std::mutex> g(closeLock_);               \
    return cells_ ? cells_->cell : decltype(cells_->cell)(); \
  }()

void KandroClient::registerCallbacks() {
  const unsigned long long h = handle_.load();
  void* general = KANDRO_CONTEXT(general).get();
  if (general == nullptr) return;
  Kandro_SetOnConnect(h, &entries::onConnect, general);
  Kandro_SetOnDisconnect(h, &entries::onDisconnect, general);
  Kandro_SetOnConnectionLost(h, &entries::onConnectionLost, general);
  Kandro_SetOnMessage(h, &entries::onMessage, general);
  Kandro_SetOnMessageJSON(h, &entries::onMessageJSON, general);
  Kandro_SetOnFileAvailable(h, &entries::onFileAvailable, general);
  Kandro_SetOnFileReceived(h, &entries::onFileReceived, general);
  Kandro_SetOnProgress(h, &entries::onProgress, general);
  Kandro_SetOnFileCancel(h, &entries::onFileCancel, general);

  registerCallCallbacks();

  std::shared_ptr<LogCallbackStorage> log = KANDRO_CONTEXT(log);
  if (!log) return;
  // The forwarder holds the client weakly and reads its onLog at each line.
  // It is in place before the SDK hands over the lines it logged before this
  // registration, so none of them is dropped.
  std::weak_ptr<KandroClient> weak = weak_from_this();
  Handler<OnLogFn> forwarder =
      makeHandler(std::function<OnLogFn>([weak](const QString& level, const QString& line) {
        std::shared_ptr<KandroClient> self = weak.lock();
        if (!self) return;
        if (Handler<OnLogFn> sink = self->onLog()) (*sink)(level, line);
      }));
  Handler<OnLogFn> dropped = storeHandler(*log, &LogCallbackStorage::_onLog, std::move(forwarder));
  Kandro_SetOnLog(h, &entries::onLog, log.get());

  Kandro_SetOnOperationError(h, &entries::onOperationError, general);
  Kandro_SetOnUserSearchResult(h, &entries::onUserSearchResult, general);
  Kandro_SetOnMessageDeleted(h, &entries::onMessageDeleted, general);
  Kandro_SetOnMessageEvent(h, &entries::onMessageEvent, general);
  Kandro_SetOnGroup(h, &entries::onGroup, general);
  Kandro_SetOnChatCleared(h, &entries::onChatCleared, general);
  Kandro_SetOnMessageSent(h, &entries::onMessageSent, general);
  Kandro_SetOnPresence(h, &entries::onPresence, general);
  Kandro_SetOnTyping(h, &entries::onTyping, general);
  Kandro_SetOnPasswordChanged(h, &entries::onPasswordChanged, general);
  Kandro_SetOnAccountDeleted(h, &entries::onAccountDeleted, general);
  Kandro_SetOnEmailChanged(h, &entries::onEmailChanged, general);
  Kandro_SetTokenProvider(h, &entries::tokenProvider, general);
  Kandro_SetOnPushRegistered(h, &entries::onPushRegistered, general);
  Kandro_SetOnECHBlocked(h, &entries::onECHBlocked, general);
  Kandro_SetOnProfileResult(h, &entries::onProfileResult, general);
  Kandro_SetOnAvatarResult(h, &entries::onAvatarResult, general);
  Kandro_SetOnProfileMediaResult(h, &entries::onProfileMediaResult, general);
  Kandro_SetOnContactsChanges(h, &entries::onContactsChanges, general);
}

void KandroClient::registerCallCallbacks() {
  const unsigned long long h = handle_.load();
  void* call = KANDRO_CONTEXT(call).get();
  if (call == nullptr) return;
  Kandro_SetOnCallInvite(h, &entries::onCallInvite, call);
  Kandro_SetOnCallCancelled(h, &entries::onCallCancelled, call);
  Kandro_SetOnCallRedirect(h, &entries::onCallRedirect, call);
  Kandro_SetOnCallInviteAck(h, &entries::onCallInviteAck, call);
  Kandro_SetOnCallAnswered(h, &entries::onCallAnswered, call);
  Kandro_SetOnCallEnded(h, &entries::onCallEnded, call);
  Kandro_SetOnCallTimeout(h, &entries::onCallTimeout, call);
  Kandro_SetOnCallEscalationFailed(h, &entries::onCallEscalationFailed, call);
  Kandro_SetOnCallNeedsConsent(h, &entries::onCallNeedsConsent, call);

  void* media = KANDRO_CONTEXT(media).get();
  if (media == nullptr) return;
  Kandro_SetOnAudioFrame(h, &entries::onAudioFrame, media);
  Kandro_SetOnVideoFrame(h, &entries::onVideoFrame, media);
}

#undef KANDRO_CONTEXT

}  // namespace kandro::app
