// The C entry points that the SDK calls with a callback storage as context.
//
// Asynchronous events: copy the C strings at once (NULL reads as "" or the
// event's default), decode documents on the SDK thread, and post one job to
// the main thread holding a reference to the storage; the job reads the
// handler when it runs, so an event raised or queued before close is dropped
// once the storage is closed. The token provider and the audio and video
// frames run synchronously on the calling SDK thread.
//
// Each function has the signature of the matching Kandro... callback type of
// kandro.h; the registration passes them as those function pointers.
//
// Thread safety: every entry may run on any SDK thread, concurrently with the
// others; deliveries run on the main thread in posting order.
#pragma once

#include <cstdint>
#include <functional>

#include <QString>

namespace kandro::app::entries {

// Where a message labelled "suspect" is recorded (the encryption marks); set
// by the encryption status code. Called on the SDK thread, also for a closed
// client or when no message handler is installed. Thread-safe.
void installSuspectMessageRecorder(std::function<void(const QString& messageId)> record);

// General storage.
void onConnect(void* ctx);
void onConnectionLost(void* ctx);
void onDisconnect(char* reason, void* ctx);
void onMessage(char* sender, char* target, char* messageId, char* body, long long ts, void* ctx);
void onMessageJSON(char* document, void* ctx);
void onFileAvailable(char* fileId, char* fileName, long long size, char* senderId,
                     char* recipientId, void* ctx);
void onFileReceived(char* fileId, char* fileName, char* localPath, void* ctx);
void onProgress(char* key, char* direction, long long done, long long total, void* ctx);
void onFileCancel(char* key, char* reason, void* ctx);
void onOperationError(int code, char* message, void* ctx);
void onUserSearchResult(char* document, void* ctx);
void onMessageDeleted(char* document, void* ctx);
void onMessageEvent(char* document, void* ctx);
void onGroup(char* document, void* ctx);
void onChatCleared(char* document, void* ctx);
void onMessageSent(char* messageId, void* ctx);
void onPresence(char* userId, int online, long long lastSeen, void* ctx);
void onTyping(char* roomId, char* userId, int state, void* ctx);
void onPasswordChanged(char* document, void* ctx);
void onAccountDeleted(char* status, void* ctx);
void onEmailChanged(char* status, char* error, void* ctx);
// Answers a malloc'ed copy the SDK frees, or NULL.
char* tokenProvider(void* ctx);
void onPushRegistered(char* first, char* second, void* ctx);
void onECHBlocked(void* ctx);
void onCallStatus(char* callId, char* state, void* ctx);
void onProfileResult(char* document, void* ctx);
void onAvatarResult(char* document, unsigned char* data, int length, void* ctx);
void onProfileMediaResult(char* document, unsigned char* data, int length, void* ctx);
void onContactsChanges(char* document, void* ctx);

// Log storage.
void onLog(char* level, char* line, void* ctx);

// Call storage.
void onCallInvite(char* callId, char* callerId, char* roomId, char* kind, void* ctx);
void onCallCancelled(char* callId, char* reason, void* ctx);
void onCallRedirect(char* callId, char* address, void* ctx);
void onCallInviteAck(char* callId, char* calleeId, char* roomId, char* kind, void* ctx);
void onCallAnswered(char* callId, char* roomId, void* ctx);
void onCallEnded(char* callId, char* reason, void* ctx);
void onCallTimeout(char* callId, char* reason, void* ctx);
void onCallEscalationFailed(char* roomId, char* operation, char* reason, void* ctx);
void onCallNeedsConsent(char* first, char* second, void* ctx);

// Media storage (synchronous).
void onAudioFrame(unsigned int streamId, unsigned int sequence, unsigned int presentationTime,
                  unsigned char* data, int length, void* ctx);
void onVideoFrame(unsigned int streamId, unsigned int sequence, unsigned int presentationTime,
                  int keyframe, unsigned char* data, int length, void* ctx);

}  // namespace kandro::app::entries
