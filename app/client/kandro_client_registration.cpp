// KandroClient: the registration of the entry points with the SDK. The
// storages are read under the close lock, which is released before the SDK is
// called.
#include <memory>
#include <utility>

#include "app/client/callback_entries.h"
#include "app/client/client_core.h"
#include "app/client/kandro_client.h"
#include "sdk/mobile/kandro.h"

namespace kandro::app {

void KandroClient::registerCallbacks() {
  const unsigned long long h = core_.handle.load();
  void* general = core_.storage(&ClientCells::general).get();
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

  std::shared_ptr<LogCallbackStorage> log = core_.storage(&ClientCells::log);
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
  Kandro_SetOnCallStatus(h, &entries::onCallStatus, general);
  Kandro_SetOnProfileResult(h, &entries::onProfileResult, general);
  Kandro_SetOnAvatarResult(h, &entries::onAvatarResult, general);
  Kandro_SetOnProfileMediaResult(h, &entries::onProfileMediaResult, general);
  Kandro_SetOnContactsChanges(h, &entries::onContactsChanges, general);
}

void KandroClient::registerCallCallbacks() {
  const unsigned long long h = core_.handle.load();
  void* call = core_.storage(&ClientCells::call).get();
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

  void* media = core_.storage(&ClientCells::media).get();
  if (media == nullptr) return;
  Kandro_SetOnAudioFrame(h, &entries::onAudioFrame, media);
  Kandro_SetOnVideoFrame(h, &entries::onVideoFrame, media);
}

}  // namespace kandro::app
