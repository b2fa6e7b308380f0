/*
 * kandro.h: the C interface of the Kandro SDK, the only door between an
 * application and the SDK. Plain C, usable from C and C++.
 *
 * Handles. A client is named by an unsigned long long handle that
 * Kandro_NewClient returns; handles count from 1, are never reused within
 * the process, and 0 means "creation failed". A handle that is 0, was never
 * issued or was closed is unknown: every function given one has no effect
 * beyond its failure result.
 *
 * Strings. Every string argument is NUL-terminated UTF-8, borrowed for the
 * call and copied at once; NULL reads as the empty string. Every char*
 * result is a new allocation owned by the caller, released with
 * Kandro_FreeString; NULL means failure unless the function says it never
 * returns NULL.
 *
 * Callbacks. Each Kandro_SetOn<Event> stores one function and one context
 * pointer per handle; the context comes back unchanged as the last argument
 * of every call. A registration made at any time is seen by the next event;
 * NULL stops delivery. Callbacks run on SDK threads (never while an SDK lock
 * is held), so they may call back into this interface; string arguments are
 * valid only until the callback returns, and binary data likewise. Callbacks
 * of one handle may run at the same time on different threads.
 *
 * Threads. Every function may be called from any thread. Kandro_NewClient,
 * Kandro_Connect and Kandro_Close block their caller.
 */
#ifndef KANDRO_SDK_MOBILE_KANDRO_H
#define KANDRO_SDK_MOBILE_KANDRO_H

#if defined(__GNUC__)
#define KANDRO_EXPORT __attribute__((visibility("default")))
#else
#define KANDRO_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- callback types ---- */

typedef void (*KandroOnConnect)(void* ctx);
typedef void (*KandroOnDisconnect)(char* reason, void* ctx);
typedef void (*KandroOnMessage)(char* sender, char* target, char* messageID, char* body,
                                long long timestamp, void* ctx);
typedef void (*KandroOnFileAvail)(char* fileID, char* fileName, long long size, char* senderID,
                                  char* recipientID, void* ctx);
typedef void (*KandroOnFileRecv)(char* fileID, char* fileName, char* localPath, void* ctx);
typedef void (*KandroOnProgress)(char* progressKey, char* direction, long long done,
                                 long long total, void* ctx);
typedef void (*KandroOnFileCancel)(char* key, char* reason, void* ctx);
typedef void (*KandroOnLog)(char* level, char* line, void* ctx);
typedef void (*KandroOnCallInvite)(char* callID, char* callerID, char* roomID, char* kind,
                                   void* ctx);
typedef void (*KandroOnCallCancelled)(char* callID, char* reason, void* ctx);
typedef void (*KandroOnCallInviteAck)(char* callID, char* calleeID, char* roomID, char* kind,
                                      void* ctx);
typedef void (*KandroOnCallRedirect)(char* callID, char* address, void* ctx);
typedef void (*KandroOnCallAnswered)(char* callID, char* roomID, void* ctx);
typedef void (*KandroOnCallEnded)(char* callID, char* reason, void* ctx);
typedef void (*KandroOnCallTimeout)(char* callID, char* reason, void* ctx);
typedef void (*KandroOnCallEscalationFailed)(char* roomID, char* operation, char* reason,
                                             void* ctx);
typedef void (*KandroOnAudioFrame)(unsigned int streamID, unsigned int sequence,
                                   unsigned int presentationTime, unsigned char* data, int length,
                                   void* ctx);
typedef void (*KandroOnVideoFrame)(unsigned int streamID, unsigned int sequence,
                                   unsigned int presentationTime, int keyframe, unsigned char* data,
                                   int length, void* ctx);
typedef void (*KandroOnRoomUpdate)(char* roomID, char* status, char* actor, void* ctx);
typedef void (*KandroOnRoomList)(char* payload, void* ctx);
typedef void (*KandroOnUserSearchResult)(char* payload, void* ctx);
/* state: 0 stopped, 1 typing, 2 recording audio, 3 recording video. */
typedef void (*KandroOnTyping)(char* roomID, char* userID, int state, void* ctx);
typedef void (*KandroOnRoomDeleted)(char* roomID, void* ctx);
typedef void (*KandroOnOperationError)(int code, char* message, void* ctx);
typedef void (*KandroOnMessageDeleted)(char* document, void* ctx);
typedef void (*KandroOnChatCleared)(char* document, void* ctx);
typedef void (*KandroOnMessageEvent)(char* document, void* ctx);
typedef void (*KandroOnMessageSent)(char* messageID, void* ctx);
typedef void (*KandroOnPresence)(char* userID, int online, long long lastSeen, void* ctx);
typedef void (*KandroOnSwarmEvent)(unsigned char type, char* agentID, char* rawPayload, void* ctx);
typedef void (*KandroOnExternalProtocolEvent)(char* protocolID, char* swarmID, char* agentID,
                                              unsigned char ext, unsigned char* raw,
                                              unsigned long rawLength, void* ctx);
typedef void (*KandroOnAccountDeleted)(char* status, void* ctx);
typedef void (*KandroOnPasswordChanged)(char* document, void* ctx);
typedef void (*KandroOnEmailChanged)(char* status, char* error, void* ctx);
typedef void (*KandroOnPushRegistered)(char* status, char* error, void* ctx);
typedef void (*KandroOnCallStatus)(char* callID, char* state, void* ctx);
typedef void (*KandroOnProfileResult)(char* document, void* ctx);
typedef void (*KandroOnAvatarResult)(char* document, unsigned char* data, int length, void* ctx);
typedef void (*KandroOnContactsChanges)(char* document, void* ctx);
typedef void (*KandroOnGroup)(char* document, void* ctx);
typedef void (*KandroOnMessageJSON)(char* document, void* ctx);
typedef void (*KandroOnE2EEState)(char* state, void* ctx);
typedef void (*KandroOnPeerKeys)(char* a, char* b, void* ctx);
typedef void (*KandroOnE2EEError)(char* a, long long b, void* ctx);
typedef void (*KandroOnCallNeedsConsent)(char* roomID, char* reason, void* ctx);
typedef void (*KandroOnE2EEPending)(char* sender, char* target, char* messageID, char* kind,
                                    long long timestamp, unsigned char* data, int length,
                                    void* ctx);
typedef void (*KandroOnE2EESent)(char* a, int b, void* ctx);
typedef void (*KandroOnE2EESendFailed)(char* a, char* reason, void* ctx);
typedef void (*KandroOnE2EEAccountKeyCreated)(void* ctx);
typedef void (*KandroOnE2EEVerify)(char* document, void* ctx);
typedef void (*KandroOnSealedMediaSent)(char* document, void* ctx);
typedef void (*KandroOnECHBlocked)(void* ctx);
/* Answers are allocated with malloc by the app and released by the SDK. */
typedef char* (*KandroTokenProvider)(void* ctx);
typedef char* (*KandroE2EELoad)(char* key, void* ctx);
typedef int (*KandroE2EESave)(char* key, char* value, void* ctx);

/* ---- client lifecycle ---- */

/* Kandro_NewClient: creates a client from a ClientConfig JSON document (keys
 * addr, token, mode, debug, insecure, download_dir, device_secret, groups,
 * ech_config; unknown keys ignored). Returns the new handle, or 0 when the
 * document does not parse (last error unchanged) or the client cannot be
 * created (last error set). Blocks; any thread. */
KANDRO_EXPORT unsigned long long Kandro_NewClient(char* configJSON);
/* Kandro_NewClientLastError: the text of the last failed creation, "" when
 * the last creation succeeded or none failed. Never NULL; caller frees. */
KANDRO_EXPORT char* Kandro_NewClientLastError(void);
/* Kandro_Connect: connects and completes the handshake; blocks until done.
 * 0 connected; -1 unknown handle or failure (text in
 * Kandro_GetLastConnectError). Call once per handle. */
KANDRO_EXPORT int Kandro_Connect(unsigned long long h);
/* Kandro_GetLastConnectError: the failure text of the handle's last connect;
 * "" after success or for an unknown handle. Never NULL; caller frees. */
KANDRO_EXPORT char* Kandro_GetLastConnectError(unsigned long long h);
/* Kandro_Close: removes the handle and closes its client, waiting for its
 * loops to end. Nothing for an unknown handle. Not from a callback. */
KANDRO_EXPORT void Kandro_Close(unsigned long long h);
/* Kandro_FreeString: releases a string returned by this interface; NULL is
 * accepted. */
KANDRO_EXPORT void Kandro_FreeString(char* s);
/* Kandro_GetActiveTransport: "quic", "ws", "h3", "h2" or "grpc", or "" for an
 * unknown handle or no transport. Never NULL; caller frees. */
KANDRO_EXPORT char* Kandro_GetActiveTransport(unsigned long long h);

/* ---- callback registration (unknown handle: nothing stored) ---- */

KANDRO_EXPORT void Kandro_SetOnConnect(unsigned long long h, KandroOnConnect fn, void* ctx);
KANDRO_EXPORT void Kandro_SetOnDisconnect(unsigned long long h, KandroOnDisconnect fn, void* ctx);
KANDRO_EXPORT void Kandro_SetOnMessage(unsigned long long h, KandroOnMessage fn, void* ctx);
KANDRO_EXPORT void Kandro_SetOnFileAvailable(unsigned long long h, KandroOnFileAvail fn, void* ctx);
KANDRO_EXPORT void Kandro_SetOnFileReceived(unsigned long long h, KandroOnFileRecv fn, void* ctx);
KANDRO_EXPORT void Kandro_SetOnProgress(unsigned long long h, KandroOnProgress fn, void* ctx);
KANDRO_EXPORT void Kandro_SetOnFileCancel(unsigned long long h, KandroOnFileCancel fn, void* ctx);
/* Kandro_SetOnLog: also hands over, in order and on the calling thread, the
 * lines logged before (at most 64, never debug lines). */
KANDRO_EXPORT void Kandro_SetOnLog(unsigned long long h, KandroOnLog fn, void* ctx);
KANDRO_EXPORT void Kandro_SetOnCallInvite(unsigned long long h, KandroOnCallInvite fn, void* ctx);
KANDRO_EXPORT void Kandro_SetOnCallCancelled(unsigned long long h, KandroOnCallCancelled fn,
                                             void* ctx);
KANDRO_EXPORT void Kandro_SetOnCallInviteAck(unsigned long long h, KandroOnCallInviteAck fn,
                                             void* ctx);
KANDRO_EXPORT void Kandro_SetOnCallRedirect(unsigned long long h, KandroOnCallRedirect fn,
                                            void* ctx);
KANDRO_EXPORT void Kandro_SetOnCallAnswered(unsigned long long h, KandroOnCallAnswered fn,
                                            void* ctx);
KANDRO_EXPORT void Kandro_SetOnCallEnded(unsigned long long h, KandroOnCallEnded fn, void* ctx);
KANDRO_EXPORT void Kandro_SetOnCallTimeout(unsigned long long h, KandroOnCallTimeout fn, void* ctx);
KANDRO_EXPORT void Kandro_SetOnCallEscalationFailed(unsigned long long h,
                                                    KandroOnCallEscalationFailed fn, void* ctx);
KANDRO_EXPORT void Kandro_SetOnAudioFrame(unsigned long long h, KandroOnAudioFrame fn, void* ctx);
KANDRO_EXPORT void Kandro_SetOnVideoFrame(unsigned long long h, KandroOnVideoFrame fn, void* ctx);
KANDRO_EXPORT void Kandro_SetOnRoomUpdate(unsigned long long h, KandroOnRoomUpdate fn, void* ctx);
KANDRO_EXPORT void Kandro_SetOnRoomList(unsigned long long h, KandroOnRoomList fn, void* ctx);
KANDRO_EXPORT void Kandro_SetOnUserSearchResult(unsigned long long h, KandroOnUserSearchResult fn,
                                                void* ctx);
KANDRO_EXPORT void Kandro_SetOnTyping(unsigned long long h, KandroOnTyping fn, void* ctx);
KANDRO_EXPORT void Kandro_SetOnRoomDeleted(unsigned long long h, KandroOnRoomDeleted fn, void* ctx);
KANDRO_EXPORT void Kandro_SetOnOperationError(unsigned long long h, KandroOnOperationError fn,
                                              void* ctx);
KANDRO_EXPORT void Kandro_SetOnMessageDeleted(unsigned long long h, KandroOnMessageDeleted fn,
                                              void* ctx);
KANDRO_EXPORT void Kandro_SetOnChatCleared(unsigned long long h, KandroOnChatCleared fn, void* ctx);
KANDRO_EXPORT void Kandro_SetOnMessageEvent(unsigned long long h, KandroOnMessageEvent fn,
                                            void* ctx);
KANDRO_EXPORT void Kandro_SetOnMessageSent(unsigned long long h, KandroOnMessageSent fn, void* ctx);
KANDRO_EXPORT void Kandro_SetOnPresence(unsigned long long h, KandroOnPresence fn, void* ctx);
/* Kandro_SetOnMessageJSON: messages without a kind as a JSON document; when
 * set, Kandro_SetOnMessage's function no longer receives them. */
KANDRO_EXPORT void Kandro_SetOnMessageJSON(unsigned long long h, KandroOnMessageJSON fn, void* ctx);

/* ---- messaging (none waits for the server) ---- */

/* Kandro_SendTextMessage: queues a text; an empty messageID picks a fresh
 * UUID. Returns the message id (caller frees) or NULL. */
KANDRO_EXPORT char* Kandro_SendTextMessage(unsigned long long h, char* target, char* text,
                                           char* messageID);
/* Kandro_SendMessageEdit: returns the id of the edit message, or NULL. */
KANDRO_EXPORT char* Kandro_SendMessageEdit(unsigned long long h, char* target, char* messageID,
                                           char* newText);
/* Kandro_SendReaction: remove and peerMessage are true when non-zero. Returns
 * the id of the reaction message, or NULL. */
KANDRO_EXPORT char* Kandro_SendReaction(unsigned long long h, char* target, char* messageID,
                                        char* emoji, int remove, int peerMessage);
/* Kandro_SendReceipt: status "delivered", "read" or "played". Returns the id
 * of the receipt message, or NULL. */
KANDRO_EXPORT char* Kandro_SendReceipt(unsigned long long h, char* target, char* messageID,
                                       char* status);
/* Kandro_SendDirectTyping: state 0 stops, 2 audio, 3 video, other typing.
 * 0 or -1. */
KANDRO_EXPORT int Kandro_SendDirectTyping(unsigned long long h, char* peer, int state);
/* Kandro_QueryPresence: the answer arrives through the presence callback.
 * 0 or -1. */
KANDRO_EXPORT int Kandro_QueryPresence(unsigned long long h, char* peer);
/* Kandro_NetworkAvailable: hint that the network is back. */
KANDRO_EXPORT void Kandro_NetworkAvailable(unsigned long long h);
KANDRO_EXPORT int Kandro_SendToRoom(unsigned long long h, char* room, char* text);
/* scope: "for_me" or "for_everyone", passed through. 0 or -1. */
KANDRO_EXPORT int Kandro_DeleteMessage(unsigned long long h, char* peer, char* messageID,
                                       char* scope);
KANDRO_EXPORT int Kandro_DeleteMediaMessage(unsigned long long h, char* peer, char* messageID,
                                            char* scope, char* mediaType);
KANDRO_EXPORT int Kandro_ClearChat(unsigned long long h, char* peer, char* scope);

/* ---- dedup cursors: seed before Kandro_Connect, export before Close ----
 * Seeds never lower a value held, except Kandro_SeedSeenFileNotifs (per
 * file) and Kandro_SeedResyncCursors (whole record). Seeds return 0, or -1
 * for an unknown handle or a bad document (nothing applied). Exports never
 * fail: "{}" (caller frees) or 0 as fallbacks. */
KANDRO_EXPORT int Kandro_SeedReceivedSeqs(unsigned long long h, char* document);
KANDRO_EXPORT char* Kandro_ExportReceivedSeqs(unsigned long long h);
KANDRO_EXPORT int Kandro_SeedReceivedCmdSeq(unsigned long long h, unsigned long long seq);
KANDRO_EXPORT unsigned long long Kandro_ExportReceivedCmdSeq(unsigned long long h);
KANDRO_EXPORT int Kandro_SeedReceivedFileSeq(unsigned long long h, unsigned long long seq);
KANDRO_EXPORT unsigned long long Kandro_ExportReceivedFileSeq(unsigned long long h);
KANDRO_EXPORT int Kandro_SeedSeenFileNotifs(unsigned long long h, char* document);
KANDRO_EXPORT char* Kandro_ExportSeenFileNotifs(unsigned long long h);
KANDRO_EXPORT int Kandro_SeedResyncCursors(unsigned long long h, char* document);
KANDRO_EXPORT char* Kandro_ExportResyncCursors(unsigned long long h);

#ifdef __cplusplus
}
#endif

#endif /* KANDRO_SDK_MOBILE_KANDRO_H */
