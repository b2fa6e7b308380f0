// The per-handle callback record: one pair of C function and context pointer
// per event, filled by the Kandro_SetOn functions and copied whole by the
// event adapters (under the handle-table lock) when their event fires.
//
// Thread safety: a plain value type; the handle table guards the copy held in
// each entry.
#pragma once

#include "sdk/mobile/kandro.h"

namespace kandro::mobile {

struct ClientCallbacks {
  KandroOnConnect onConnect = nullptr;
  void* onConnUD = nullptr;
  KandroOnDisconnect onDisconnect = nullptr;
  void* onDiscUD = nullptr;
  KandroOnConnectionLost onConnectionLost = nullptr;
  void* onConnLostUD = nullptr;
  KandroOnMessage onMessage = nullptr;
  void* onMsgUD = nullptr;
  KandroOnFileAvail onFileAvail = nullptr;
  void* onFAUD = nullptr;
  KandroOnFileRecv onFileRecv = nullptr;
  void* onFRUD = nullptr;
  KandroOnProgress onProgress = nullptr;
  void* onProgUD = nullptr;
  KandroOnFileCancel onFileCancel = nullptr;
  void* onFCUD = nullptr;
  KandroOnLog onLog = nullptr;
  void* onLogUD = nullptr;
  KandroOnCallInvite onCallInvite = nullptr;
  void* onCallInviteUD = nullptr;
  KandroOnCallCancelled onCallCancelled = nullptr;
  void* onCallCancUD = nullptr;
  KandroOnCallInviteAck onCallInviteAck = nullptr;
  void* onCallInviteAckUD = nullptr;
  KandroOnCallRedirect onCallRedirect = nullptr;
  void* onCallRedirUD = nullptr;
  KandroOnCallAnswered onCallAnswered = nullptr;
  void* onCallAnswUD = nullptr;
  KandroOnCallEnded onCallEnded = nullptr;
  void* onCallEndED = nullptr;
  KandroOnCallTimeout onCallTimeout = nullptr;
  void* onCallTimeoutUD = nullptr;
  KandroOnCallEscalationFailed onCallEscFailed = nullptr;
  void* onCallEscFailedUD = nullptr;
  KandroOnAudioFrame onAudioFrame = nullptr;
  void* onAudioFrameUD = nullptr;
  KandroOnVideoFrame onVideoFrame = nullptr;
  void* onVideoFrameUD = nullptr;
  KandroOnRoomUpdate onRoomUpdate = nullptr;
  void* onRoomUpdateUD = nullptr;
  KandroOnRoomList onRoomList = nullptr;
  void* onRoomListUD = nullptr;
  KandroOnUserSearchResult onUserSearchResult = nullptr;
  void* onUserSearchResultUD = nullptr;
  KandroOnTyping onTyping = nullptr;
  void* onTypingUD = nullptr;
  KandroOnRoomDeleted onRoomDeleted = nullptr;
  void* onRoomDeletedUD = nullptr;
  KandroOnOperationError onOperationError = nullptr;
  void* onOperationErrorUD = nullptr;
  KandroOnMessageDeleted onMessageDeleted = nullptr;
  void* onMessageDeletedUD = nullptr;
  KandroOnChatCleared onChatCleared = nullptr;
  void* onChatClearedUD = nullptr;
  KandroOnMessageEvent onMessageEvent = nullptr;
  void* onMessageEventUD = nullptr;
  KandroOnMessageSent onMessageSent = nullptr;
  void* onMessageSentUD = nullptr;
  KandroOnPresence onPresence = nullptr;
  void* onPresenceUD = nullptr;
  KandroOnSwarmEvent onSwarmEvent = nullptr;
  void* onSwarmEventUD = nullptr;
  KandroOnExternalProtocolEvent onExternalProtocolEvent = nullptr;
  void* onExternalProtocolEventUD = nullptr;
  KandroOnAccountDeleted onAccountDeleted = nullptr;
  void* onAccountDeletedUD = nullptr;
  KandroOnPasswordChanged onPasswordChanged = nullptr;
  void* onPasswordChangedUD = nullptr;
  KandroOnEmailChanged onEmailChanged = nullptr;
  void* onEmailChangedUD = nullptr;
  KandroOnPushRegistered onPushRegistered = nullptr;
  void* onPushRegisteredUD = nullptr;
  KandroOnCallStatus onCallStatus = nullptr;
  void* onCallStatusUD = nullptr;
  KandroOnProfileResult onProfileResult = nullptr;
  void* onProfileResultUD = nullptr;
  KandroOnAvatarResult onAvatarResult = nullptr;
  void* onAvatarResultUD = nullptr;
  KandroOnAvatarResult onMediaResult = nullptr;
  void* onMediaResultUD = nullptr;
  KandroOnContactsChanges onContactsChanges = nullptr;
  void* onContactsChangesUD = nullptr;
  KandroOnGroup onGroup = nullptr;
  void* onGroupUD = nullptr;
  KandroOnMessageJSON onMessageJSON = nullptr;
  void* onMessageJSONUD = nullptr;
};

}  // namespace kandro::mobile
