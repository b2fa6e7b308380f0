// The record-family registrations: each stores one function and its
// context in the handle's callback record; the adapters read them when their
// event fires. An unknown handle stores nothing. Kandro_SetOnLog lives with
// the log forwarding.
#include "sdk/mobile/handles.h"
#include "sdk/mobile/kandro.h"

using namespace kandro::mobile;

namespace {

template <typename Fn>
void store(unsigned long long h, Fn ClientCallbacks::*fn, void* ClientCallbacks::*ctx, Fn value,
           void* context) {
  if (EntryPtr e = get(h)) setPair(*e, fn, ctx, value, context);
}

}  // namespace

extern "C" void Kandro_SetOnConnect(unsigned long long h, KandroOnConnect fn, void* ctx) {
  store(h, &ClientCallbacks::onConnect, &ClientCallbacks::onConnUD, fn, ctx);
}

extern "C" void Kandro_SetOnDisconnect(unsigned long long h, KandroOnDisconnect fn, void* ctx) {
  store(h, &ClientCallbacks::onDisconnect, &ClientCallbacks::onDiscUD, fn, ctx);
}

extern "C" void Kandro_SetOnConnectionLost(unsigned long long h, KandroOnConnectionLost fn,
                                           void* ctx) {
  store(h, &ClientCallbacks::onConnectionLost, &ClientCallbacks::onConnLostUD, fn, ctx);
}

extern "C" void Kandro_SetOnMessage(unsigned long long h, KandroOnMessage fn, void* ctx) {
  store(h, &ClientCallbacks::onMessage, &ClientCallbacks::onMsgUD, fn, ctx);
}

extern "C" void Kandro_SetOnFileAvailable(unsigned long long h, KandroOnFileAvail fn, void* ctx) {
  store(h, &ClientCallbacks::onFileAvail, &ClientCallbacks::onFAUD, fn, ctx);
}

extern "C" void Kandro_SetOnFileReceived(unsigned long long h, KandroOnFileRecv fn, void* ctx) {
  store(h, &ClientCallbacks::onFileRecv, &ClientCallbacks::onFRUD, fn, ctx);
}

extern "C" void Kandro_SetOnProgress(unsigned long long h, KandroOnProgress fn, void* ctx) {
  store(h, &ClientCallbacks::onProgress, &ClientCallbacks::onProgUD, fn, ctx);
}

extern "C" void Kandro_SetOnFileCancel(unsigned long long h, KandroOnFileCancel fn, void* ctx) {
  store(h, &ClientCallbacks::onFileCancel, &ClientCallbacks::onFCUD, fn, ctx);
}

extern "C" void Kandro_SetOnCallInvite(unsigned long long h, KandroOnCallInvite fn, void* ctx) {
  store(h, &ClientCallbacks::onCallInvite, &ClientCallbacks::onCallInviteUD, fn, ctx);
}

extern "C" void Kandro_SetOnCallCancelled(unsigned long long h, KandroOnCallCancelled fn,
                                          void* ctx) {
  store(h, &ClientCallbacks::onCallCancelled, &ClientCallbacks::onCallCancUD, fn, ctx);
}

extern "C" void Kandro_SetOnCallInviteAck(unsigned long long h, KandroOnCallInviteAck fn,
                                          void* ctx) {
  store(h, &ClientCallbacks::onCallInviteAck, &ClientCallbacks::onCallInviteAckUD, fn, ctx);
}

extern "C" void Kandro_SetOnCallRedirect(unsigned long long h, KandroOnCallRedirect fn, void* ctx) {
  store(h, &ClientCallbacks::onCallRedirect, &ClientCallbacks::onCallRedirUD, fn, ctx);
}

extern "C" void Kandro_SetOnCallAnswered(unsigned long long h, KandroOnCallAnswered fn, void* ctx) {
  store(h, &ClientCallbacks::onCallAnswered, &ClientCallbacks::onCallAnswUD, fn, ctx);
}

extern "C" void Kandro_SetOnCallEnded(unsigned long long h, KandroOnCallEnded fn, void* ctx) {
  store(h, &ClientCallbacks::onCallEnded, &ClientCallbacks::onCallEndED, fn, ctx);
}

extern "C" void Kandro_SetOnCallTimeout(unsigned long long h, KandroOnCallTimeout fn, void* ctx) {
  store(h, &ClientCallbacks::onCallTimeout, &ClientCallbacks::onCallTimeoutUD, fn, ctx);
}

extern "C" void Kandro_SetOnCallEscalationFailed(unsigned long long h,
                                                 KandroOnCallEscalationFailed fn, void* ctx) {
  store(h, &ClientCallbacks::onCallEscFailed, &ClientCallbacks::onCallEscFailedUD, fn, ctx);
}

extern "C" void Kandro_SetOnAudioFrame(unsigned long long h, KandroOnAudioFrame fn, void* ctx) {
  store(h, &ClientCallbacks::onAudioFrame, &ClientCallbacks::onAudioFrameUD, fn, ctx);
}

extern "C" void Kandro_SetOnVideoFrame(unsigned long long h, KandroOnVideoFrame fn, void* ctx) {
  store(h, &ClientCallbacks::onVideoFrame, &ClientCallbacks::onVideoFrameUD, fn, ctx);
}

extern "C" void Kandro_SetOnRoomUpdate(unsigned long long h, KandroOnRoomUpdate fn, void* ctx) {
  store(h, &ClientCallbacks::onRoomUpdate, &ClientCallbacks::onRoomUpdateUD, fn, ctx);
}

extern "C" void Kandro_SetOnRoomList(unsigned long long h, KandroOnRoomList fn, void* ctx) {
  store(h, &ClientCallbacks::onRoomList, &ClientCallbacks::onRoomListUD, fn, ctx);
}

extern "C" void Kandro_SetOnUserSearchResult(unsigned long long h, KandroOnUserSearchResult fn,
                                             void* ctx) {
  store(h, &ClientCallbacks::onUserSearchResult, &ClientCallbacks::onUserSearchResultUD, fn, ctx);
}

extern "C" void Kandro_SetOnTyping(unsigned long long h, KandroOnTyping fn, void* ctx) {
  store(h, &ClientCallbacks::onTyping, &ClientCallbacks::onTypingUD, fn, ctx);
}

extern "C" void Kandro_SetOnRoomDeleted(unsigned long long h, KandroOnRoomDeleted fn, void* ctx) {
  store(h, &ClientCallbacks::onRoomDeleted, &ClientCallbacks::onRoomDeletedUD, fn, ctx);
}

extern "C" void Kandro_SetOnOperationError(unsigned long long h, KandroOnOperationError fn,
                                           void* ctx) {
  store(h, &ClientCallbacks::onOperationError, &ClientCallbacks::onOperationErrorUD, fn, ctx);
}

extern "C" void Kandro_SetOnMessageDeleted(unsigned long long h, KandroOnMessageDeleted fn,
                                           void* ctx) {
  store(h, &ClientCallbacks::onMessageDeleted, &ClientCallbacks::onMessageDeletedUD, fn, ctx);
}

extern "C" void Kandro_SetOnChatCleared(unsigned long long h, KandroOnChatCleared fn, void* ctx) {
  store(h, &ClientCallbacks::onChatCleared, &ClientCallbacks::onChatClearedUD, fn, ctx);
}

extern "C" void Kandro_SetOnMessageEvent(unsigned long long h, KandroOnMessageEvent fn, void* ctx) {
  store(h, &ClientCallbacks::onMessageEvent, &ClientCallbacks::onMessageEventUD, fn, ctx);
}

extern "C" void Kandro_SetOnMessageSent(unsigned long long h, KandroOnMessageSent fn, void* ctx) {
  store(h, &ClientCallbacks::onMessageSent, &ClientCallbacks::onMessageSentUD, fn, ctx);
}

extern "C" void Kandro_SetOnPresence(unsigned long long h, KandroOnPresence fn, void* ctx) {
  store(h, &ClientCallbacks::onPresence, &ClientCallbacks::onPresenceUD, fn, ctx);
}

extern "C" void Kandro_SetOnMessageJSON(unsigned long long h, KandroOnMessageJSON fn, void* ctx) {
  store(h, &ClientCallbacks::onMessageJSON, &ClientCallbacks::onMessageJSONUD, fn, ctx);
}
