// The record-family registrations: each stores one function and its
// context in the handle's callback record; the adapters read them when their
// event fires. An unknown handle stores nothing. Kandro_SetOnLog lives with
// the log forwarding.
#include "sdk/mobile/handles.h"
#include "sdk/mobile/kandro.h"

using namespace kandro::mobile;

namespace {

template <typename Fn>
void store(unsigned long long h, Fn clientCallbacks::*fn, void* clientCallbacks::*ctx, Fn value,
           void* context) {
  if (EntryPtr e = get(h)) setPair(*e, fn, ctx, value, context);
}

}  // namespace

extern "C" void Kandro_SetOnConnect(unsigned long long h, KandroOnConnect fn, void* ctx) {
  store(h, &clientCallbacks::onConnect, &clientCallbacks::onConnUD, fn, ctx);
}

extern "C" void Kandro_SetOnDisconnect(unsigned long long h, KandroOnDisconnect fn, void* ctx) {
  store(h, &clientCallbacks::onDisconnect, &clientCallbacks::onDiscUD, fn, ctx);
}

extern "C" void Kandro_SetOnMessage(unsigned long long h, KandroOnMessage fn, void* ctx) {
  store(h, &clientCallbacks::onMessage, &clientCallbacks::onMsgUD, fn, ctx);
}

extern "C" void Kandro_SetOnFileAvailable(unsigned long long h, KandroOnFileAvail fn, void* ctx) {
  store(h, &clientCallbacks::onFileAvail, &clientCallbacks::onFAUD, fn, ctx);
}

extern "C" void Kandro_SetOnFileReceived(unsigned long long h, KandroOnFileRecv fn, void* ctx) {
  store(h, &clientCallbacks::onFileRecv, &clientCallbacks::onFRUD, fn, ctx);
}

extern "C" void Kandro_SetOnProgress(unsigned long long h, KandroOnProgress fn, void* ctx) {
  store(h, &clientCallbacks::onProgress, &clientCallbacks::onProgUD, fn, ctx);
}

extern "C" void Kandro_SetOnFileCancel(unsigned long long h, KandroOnFileCancel fn, void* ctx) {
  store(h, &clientCallbacks::onFileCancel, &clientCallbacks::onFCUD, fn, ctx);
}

extern "C" void Kandro_SetOnCallInvite(unsigned long long h, KandroOnCallInvite fn, void* ctx) {
  store(h, &clientCallbacks::onCallInvite, &clientCallbacks::onCallInviteUD, fn, ctx);
}

extern "C" void Kandro_SetOnCallCancelled(unsigned long long h, KandroOnCallCancelled fn,
                                          void* ctx) {
  store(h, &clientCallbacks::onCallCancelled, &clientCallbacks::onCallCancUD, fn, ctx);
}

extern "C" void Kandro_SetOnCallInviteAck(unsigned long long h, KandroOnCallInviteAck fn,
                                          void* ctx) {
  store(h, &clientCallbacks::onCallInviteAck, &clientCallbacks::onCallInviteAckUD, fn, ctx);
}

extern "C" void Kandro_SetOnCallRedirect(unsigned long long h, KandroOnCallRedirect fn, void* ctx) {
  store(h, &clientCallbacks::onCallRedirect, &clientCallbacks::onCallRedirUD, fn, ctx);
}

extern "C" void Kandro_SetOnCallAnswered(unsigned long long h, KandroOnCallAnswered fn, void* ctx) {
  store(h, &clientCallbacks::onCallAnswered, &clientCallbacks::onCallAnswUD, fn, ctx);
}

extern "C" void Kandro_SetOnCallEnded(unsigned long long h, KandroOnCallEnded fn, void* ctx) {
  store(h, &clientCallbacks::onCallEnded, &clientCallbacks::onCallEndED, fn, ctx);
}

extern "C" void Kandro_SetOnCallTimeout(unsigned long long h, KandroOnCallTimeout fn, void* ctx) {
  store(h, &clientCallbacks::onCallTimeout, &clientCallbacks::onCallTimeoutUD, fn, ctx);
}

extern "C" void Kandro_SetOnCallEscalationFailed(unsigned long long h,
                                                 KandroOnCallEscalationFailed fn, void* ctx) {
  store(h, &clientCallbacks::onCallEscFailed, &clientCallbacks::onCallEscFailedUD, fn, ctx);
}

extern "C" void Kandro_SetOnAudioFrame(unsigned long long h, KandroOnAudioFrame fn, void* ctx) {
  store(h, &clientCallbacks::onAudioFrame, &clientCallbacks::onAudioFrameUD, fn, ctx);
}

extern "C" void Kandro_SetOnVideoFrame(unsigned long long h, KandroOnVideoFrame fn, void* ctx) {
  store(h, &clientCallbacks::onVideoFrame, &clientCallbacks::onVideoFrameUD, fn, ctx);
}

extern "C" void Kandro_SetOnRoomUpdate(unsigned long long h, KandroOnRoomUpdate fn, void* ctx) {
  store(h, &clientCallbacks::onRoomUpdate, &clientCallbacks::onRoomUpdateUD, fn, ctx);
}

extern "C" void Kandro_SetOnRoomList(unsigned long long h, KandroOnRoomList fn, void* ctx) {
  store(h, &clientCallbacks::onRoomList, &clientCallbacks::onRoomListUD, fn, ctx);
}

extern "C" void Kandro_SetOnUserSearchResult(unsigned long long h, KandroOnUserSearchResult fn,
                                             void* ctx) {
  store(h, &clientCallbacks::onUserSearchResult, &clientCallbacks::onUserSearchResultUD, fn, ctx);
}

extern "C" void Kandro_SetOnTyping(unsigned long long h, KandroOnTyping fn, void* ctx) {
  store(h, &clientCallbacks::onTyping, &clientCallbacks::onTypingUD, fn, ctx);
}

extern "C" void Kandro_SetOnRoomDeleted(unsigned long long h, KandroOnRoomDeleted fn, void* ctx) {
  store(h, &clientCallbacks::onRoomDeleted, &clientCallbacks::onRoomDeletedUD, fn, ctx);
}

extern "C" void Kandro_SetOnOperationError(unsigned long long h, KandroOnOperationError fn,
                                           void* ctx) {
  store(h, &clientCallbacks::onOperationError, &clientCallbacks::onOperationErrorUD, fn, ctx);
}

extern "C" void Kandro_SetOnMessageDeleted(unsigned long long h, KandroOnMessageDeleted fn,
                                           void* ctx) {
  store(h, &clientCallbacks::onMessageDeleted, &clientCallbacks::onMessageDeletedUD, fn, ctx);
}

extern "C" void Kandro_SetOnChatCleared(unsigned long long h, KandroOnChatCleared fn, void* ctx) {
  store(h, &clientCallbacks::onChatCleared, &clientCallbacks::onChatClearedUD, fn, ctx);
}

extern "C" void Kandro_SetOnMessageEvent(unsigned long long h, KandroOnMessageEvent fn, void* ctx) {
  store(h, &clientCallbacks::onMessageEvent, &clientCallbacks::onMessageEventUD, fn, ctx);
}

extern "C" void Kandro_SetOnMessageSent(unsigned long long h, KandroOnMessageSent fn, void* ctx) {
  store(h, &clientCallbacks::onMessageSent, &clientCallbacks::onMessageSentUD, fn, ctx);
}

extern "C" void Kandro_SetOnPresence(unsigned long long h, KandroOnPresence fn, void* ctx) {
  store(h, &clientCallbacks::onPresence, &clientCallbacks::onPresenceUD, fn, ctx);
}

extern "C" void Kandro_SetOnMessageJSON(unsigned long long h, KandroOnMessageJSON fn, void* ctx) {
  store(h, &clientCallbacks::onMessageJSON, &clientCallbacks::onMessageJSONUD, fn, ctx);
}
