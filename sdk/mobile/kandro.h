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
typedef void (*KandroOnConnectionLost)(void* ctx);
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
/* Kandro_SetOnConnectionLost: fn runs, on an SDK thread, each time the
 * connection under a connected client is lost and the client starts to
 * reconnect by itself; the session is down until the next OnConnect. */
KANDRO_EXPORT void Kandro_SetOnConnectionLost(unsigned long long h, KandroOnConnectionLost fn,
                                              void* ctx);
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

/* ---- identity service (before any client exists) ----
 * An identity handle (from Kandro_IdentityDial) is not a client handle:
 * handles count from 1 in their own table, are never reused, and 0 means
 * the dial failed. Every operation blocks its caller for one request and
 * answer (at most the dial's timeout_ms, 15 s by default): call it off the
 * main thread. Each returns a JSON document the caller frees, never NULL:
 * the answer record, or {"error", "retry_after", "wipe"} (the last two only
 * when set), {"error":"unknown handle"} for an unknown identity handle. */

/* Kandro_IdentityDial: opens an identity connection from a JSON document
 * (addr required; mode "ws", "quic", "grpc" or "auto" (default); insecure;
 * timeout_ms; device_label, platform, app_version, device_secret). Returns
 * the handle, or 0 with the reason in Kandro_IdentityLastError. Blocks. */
KANDRO_EXPORT unsigned long long Kandro_IdentityDial(char* configJSON);
/* Kandro_IdentityLastError: the last failed dial's text, "" after a
 * successful dial. Never NULL; caller frees. */
KANDRO_EXPORT char* Kandro_IdentityLastError(void);
/* Kandro_IdentityClose: 0 when the handle was open and is now closed, -1 for
 * an unknown handle. An operation still running on it fails. */
KANDRO_EXPORT int Kandro_IdentityClose(unsigned long long ih);
/* Kandro_NewCodeword: eight words of the BIP-39 English list drawn with the
 * system's cryptographic random source, joined by single blanks; NULL when
 * the random source fails. Caller frees. */
KANDRO_EXPORT char* Kandro_NewCodeword(void);
/* Kandro_RecoveryPhraseWords: the 2048 words of that list as a JSON array,
 * in list order; NULL when encoding fails. Caller frees. */
KANDRO_EXPORT char* Kandro_RecoveryPhraseWords(void);
/* Kandro_SetLanguage: the language sent as "lang" with the identity and
 * account requests from now on; NULL or "" leaves "lang" out. */
KANDRO_EXPORT void Kandro_SetLanguage(char* language);
KANDRO_EXPORT char* Kandro_IdentityRegisterCheckUsername(unsigned long long ih, char* username);
KANDRO_EXPORT char* Kandro_IdentityRegisterSubmitEmail(unsigned long long ih, char* username,
                                                       char* email);
KANDRO_EXPORT char* Kandro_IdentityRegisterSubmitEmailTerms(unsigned long long ih, char* username,
                                                            char* email, char* termsVersion);
KANDRO_EXPORT char* Kandro_IdentityRegisterConfirm(unsigned long long ih, char* confirmationToken);
/* Kandro_IdentityRegisterConfirmWithCodeword: sends a proof derived from the
 * codeword and user name, never the codeword itself (slow: a memory-hard
 * derivation runs first). */
KANDRO_EXPORT char* Kandro_IdentityRegisterConfirmWithCodeword(unsigned long long ih,
                                                               char* confirmationToken,
                                                               char* username, char* codeword);
KANDRO_EXPORT char* Kandro_IdentityLogin(unsigned long long ih, char* username, char* password,
                                         char* deviceLabel);
KANDRO_EXPORT char* Kandro_IdentityLoginFrom(unsigned long long ih, char* username, char* password,
                                             char* deviceLabel, char* platform, char* appVersion);
KANDRO_EXPORT char* Kandro_IdentityLogoutConfirm(unsigned long long ih, char* confirmationToken);
/* Kandro_IdentityRefresh: {"access_token", "refresh_token", "expires_in"};
 * a refusal that asks the device to wipe its data carries "wipe":true. */
KANDRO_EXPORT char* Kandro_IdentityRefresh(unsigned long long ih, char* sessionId,
                                           char* refreshToken);
KANDRO_EXPORT char* Kandro_IdentityRecoveryStart(unsigned long long ih, char* email);
KANDRO_EXPORT char* Kandro_IdentityRecoveryConfirm(unsigned long long ih, char* recoveryToken,
                                                   char* codeword);
KANDRO_EXPORT char* Kandro_IdentityRecoverByEmail(unsigned long long ih, char* email);
KANDRO_EXPORT char* Kandro_IdentityRecoveryRedeem(unsigned long long ih, char* redeemToken);
KANDRO_EXPORT char* Kandro_IdentityRecoverByCodeword(unsigned long long ih, char* username,
                                                     char* codeword);
KANDRO_EXPORT char* Kandro_IdentityChangeEmailConfirm(unsigned long long ih,
                                                      char* confirmationToken);

/* ---- account (over a connected client) ----
 * The int exports answer 0 when the request left and -1 for an unknown
 * handle or a request that could not leave; the service's verdict comes
 * through the account callbacks. Kandro_Sessions, Kandro_Terms and
 * Kandro_RemoteLogout block up to 30 s for the answer (call them off the
 * main thread) and return the answer record as JSON, an error such as
 * {"error":"no answer from the server"} or {"error":"unknown handle"}; never
 * NULL; caller frees. */

KANDRO_EXPORT int Kandro_IdentityLogout(unsigned long long h, char* sessionId);
/* Kandro_Sessions: {"sessions":[...]}. Blocks up to 30 s. */
KANDRO_EXPORT char* Kandro_Sessions(unsigned long long h);
/* Kandro_Terms: accept NULL or "" only asks; else the terms version the user
 * accepts. {"terms_version", "accepted_at"}. Blocks up to 30 s. */
KANDRO_EXPORT char* Kandro_Terms(unsigned long long h, char* accept);
/* Kandro_RemoteLogout: requestJSON {session_id, all_others, wipe, confirm
 * (default "codeword"), codeword, lang}; {"error":"invalid request"} when it
 * is missing or not JSON. Blocks up to 30 s. */
KANDRO_EXPORT char* Kandro_RemoteLogout(unsigned long long h, char* requestJSON);
/* Kandro_DeleteAccount: confirm 0 sends nothing and returns -1. */
KANDRO_EXPORT int Kandro_DeleteAccount(unsigned long long h, int confirm);
KANDRO_EXPORT int Kandro_ChangePassword(unsigned long long h, char* codeword);
KANDRO_EXPORT int Kandro_ChangeEmail(unsigned long long h, char* newEmail, char* codeword);
KANDRO_EXPORT void Kandro_SetOnAccountDeleted(unsigned long long h, KandroOnAccountDeleted fn,
                                              void* ctx);
/* The document is {"error"} alone, or exactly {"access_token", "expires_in",
 * "refresh_token"}. */
KANDRO_EXPORT void Kandro_SetOnPasswordChanged(unsigned long long h, KandroOnPasswordChanged fn,
                                               void* ctx);
/* status and error are never NULL ("" when absent). */
KANDRO_EXPORT void Kandro_SetOnEmailChanged(unsigned long long h, KandroOnEmailChanged fn,
                                            void* ctx);

/* ---- push, app state, reports, token provider, ECH ---- */

/* Kandro_RegisterPush: prefsJSON {"messages","files","calls"} (booleans,
 * false when absent) or NULL/"" for none; dataOnly non-zero asks for
 * data-only notifications. 0 queued; -1 unknown handle, bad prefsJSON or no
 * connection. The verdict arrives through Kandro_SetOnPushRegistered. */
KANDRO_EXPORT int Kandro_RegisterPush(unsigned long long h, char* platform, char* env, char* token,
                                      char* voipToken, char* prefsJSON, int dataOnly);
KANDRO_EXPORT void Kandro_SetOnPushRegistered(unsigned long long h, KandroOnPushRegistered fn,
                                              void* ctx);
/* Kandro_SetAppBackground: non-zero = background. Kept when it cannot be sent
 * now and announced at the next connection. 0; -1 for an unknown handle. */
KANDRO_EXPORT int Kandro_SetAppBackground(unsigned long long h, int background);
/* Kandro_UnregisterPush: 0 queued; -1 unknown handle or no connection. */
KANDRO_EXPORT int Kandro_UnregisterPush(unsigned long long h);
/* Kandro_ModerationAccount: the server's moderation account, "" when none or
 * for an unknown handle. Never NULL; caller frees. */
KANDRO_EXPORT char* Kandro_ModerationAccount(unsigned long long h);
/* Kandro_SendReport: reportJSON {target, user, room, message_id, sent_at,
 * reason, comment, forwards, thumb, app}, sent sealed to the moderation
 * account. Returns the carrying message's id (caller frees), or NULL for an
 * unknown handle, a document that does not decode or a refused report. */
KANDRO_EXPORT char* Kandro_SendReport(unsigned long long h, char* reportJSON);
/* Kandro_SetTokenProvider: fn is called on the SDK thread that needs a token
 * (must not wait for work that may wait on the SDK) and answers
 * {"token", "expires_in"} allocated with malloc (the SDK frees it), or NULL
 * when it has none. NULL fn removes the provider; the cached token stays. */
KANDRO_EXPORT void Kandro_SetTokenProvider(unsigned long long h, KandroTokenProvider fn, void* ctx);
/* Kandro_ExportECHConfig: the server's Encrypted Client Hello configuration
 * as standard base64 (for "ech_config" of the next Kandro_NewClient), "" when
 * none or for an unknown handle. Never NULL; caller frees. */
KANDRO_EXPORT char* Kandro_ExportECHConfig(unsigned long long h);
/* Kandro_SetOnECHBlocked: fn runs when the network turns out to block
 * Encrypted Client Hello; when that is already known, at once on the calling
 * thread before this returns. */
KANDRO_EXPORT void Kandro_SetOnECHBlocked(unsigned long long h, KandroOnECHBlocked fn, void* ctx);

/* ---- file transfers, rooms, profiles, contacts and privacy ---- */

/* File transfers. Results arrive later through the file callbacks; progress
 * names a transfer by "<file name>|<file id>". Unknown handle: -1 (or, for
 * the void functions, nothing happens). */

/* Kandro_SendMedia: uploads the file at localPath to target with the media
 * document metaJSON (keys file_id (a UUID, required), type, mime, size, w, h,
 * duration_ms, thumb, caption, entities, spoiler, store; expires_at is
 * ignored). BLOCKS until the service stored the file or the upload failed
 * for good: call it off the main thread. 0 stored, -1 failure. */
KANDRO_EXPORT int Kandro_SendMedia(unsigned long long h, char* target, char* localPath,
                                   char* metaJSON);
/* Kandro_DownloadMedia / Kandro_DownloadFile: start a download into the
 * client's download folder under a safe, unique name and return at once; a
 * download already running counts as started. 0 or -1. */
KANDRO_EXPORT int Kandro_DownloadMedia(unsigned long long h, char* fileID, char* mediaType);
KANDRO_EXPORT int Kandro_DownloadFile(unsigned long long h, char* fileID);
/* Background uploads: return at once; the outcome shows only in the progress
 * callback and the log. Kandro_SendFileWithIDAsync needs a UUID file id;
 * Kandro_SendDiagnosticLogAsync uploads to the service, never sealed. */
KANDRO_EXPORT void Kandro_SendFileAsync(unsigned long long h, char* target, char* localPath);
KANDRO_EXPORT void Kandro_SendFileWithIDAsync(unsigned long long h, char* target, char* localPath,
                                              char* fileID);
KANDRO_EXPORT void Kandro_SendDiagnosticLogAsync(unsigned long long h, char* localPath);
/* Kandro_CancelUpload / Kandro_CancelDownload: end a running transfer (a
 * cancelled download's partial file is deleted) and tell the service. 0, or
 * -1 when no such transfer runs. */
KANDRO_EXPORT int Kandro_CancelUpload(unsigned long long h, char* fileID);
KANDRO_EXPORT int Kandro_CancelDownload(unsigned long long h, char* fileID);

/* Sealed media. In an end-to-end encrypted chat Kandro_SendMedia and the file
 * uploads go sealed under a fresh key per item; the key travels in the
 * message as a sealed-media block: the media document's keys plus "key" (the
 * 32-byte file key, unpadded base64url) and "name". A block is valid when it
 * decodes, has a "file_id" and a key of exactly 32 bytes. */
/* Kandro_DownloadSealedMedia: starts the download of a block's file, which is
 * opened with its key into a new file of the download folder once complete
 * (file callbacks as for other downloads). 0 requested; -1 for an unknown
 * handle, an invalid block, or a failure to start. Any thread. */
KANDRO_EXPORT int Kandro_DownloadSealedMedia(unsigned long long h, char* blockJSON);
/* Kandro_ForwardMedia: sends the stored item of forwardJSON ({"media": block,
 * "from": the chat it came from, "to_channel": bool}) to `to` without
 * uploading it again; BLOCKS while the chat's sealing is decided (up to 10 s).
 * Returns the new message id; "" when the file must be uploaded again; NULL
 * for an unknown handle, a document that does not decode, or another
 * failure. Caller frees. Any thread. */
KANDRO_EXPORT char* Kandro_ForwardMedia(unsigned long long h, char* to, char* forwardJSON);
/* Kandro_SetOnSealedMediaSent: fn gets {"peer", "message_id", "body"} (the
 * body as sent, with the block's key for a sealed item) after each sealed
 * media message and each forward; NULL stops delivery. */
KANDRO_EXPORT void Kandro_SetOnSealedMediaSent(unsigned long long h, KandroOnSealedMediaSent fn,
                                               void* ctx);

/* Rooms. Each queues one frame and returns 0, or -1 for an unknown handle or
 * a frame that could not be queued; nothing waits for the service, whose
 * answers come through the room, typing and user-search callbacks. */
KANDRO_EXPORT int Kandro_CreateRoom(unsigned long long h, char* roomId, char* name, char* desc,
                                    char* type);
KANDRO_EXPORT int Kandro_GetRoomList(unsigned long long h);
/* Kandro_SearchUsers: query is sent as the name prefix. */
KANDRO_EXPORT int Kandro_SearchUsers(unsigned long long h, char* query);
/* Kandro_UpdateRoomMeta: an empty name or desc leaves that item unchanged. */
KANDRO_EXPORT int Kandro_UpdateRoomMeta(unsigned long long h, char* roomId, char* name, char* desc);
KANDRO_EXPORT int Kandro_KickMember(unsigned long long h, char* roomId, char* userId, char* reason);
KANDRO_EXPORT int Kandro_ChangeRole(unsigned long long h, char* roomId, char* userId, char* role);
KANDRO_EXPORT int Kandro_DeleteRoom(unsigned long long h, char* roomId);
KANDRO_EXPORT int Kandro_JoinRoom(unsigned long long h, char* roomId);
KANDRO_EXPORT int Kandro_LeaveRoom(unsigned long long h, char* roomId);
/* Kandro_SendTyping: typing is on when not 0. */
KANDRO_EXPORT int Kandro_SendTyping(unsigned long long h, char* roomId, int typing);
/* Kandro_SetOnSwarmEvent: swarm events (types 48 to 58) that name an agent. */
KANDRO_EXPORT void Kandro_SetOnSwarmEvent(unsigned long long h, KandroOnSwarmEvent fn, void* ctx);

/* Profiles, avatars, profile media, contacts, blocking and presence privacy.
 * Each request returns at once with its request id (caller frees): "p", "a",
 * "m" or "c" followed by the client's request counter (p1, c2, a3 ...), or
 * NULL when nothing was sent (unknown handle, refused argument, full send
 * queue). The answer comes later through the profile-result, avatar-result,
 * profile-media-result or contacts-changes callback with the same id in
 * "req_id"; a refusal by the service is an answer with "op":"error". Answer
 * callbacks of one client run one at a time, in arrival order. */

/* Kandro_GetProfile / Kandro_GetAvatar: knownRev 0 asks unconditionally. */
KANDRO_EXPORT char* Kandro_GetProfile(unsigned long long h, char* username,
                                      unsigned long long knownRev);
/* Kandro_GetProfiles: revsJSON is an object from user name to known
 * revision, 1 to 300 entries. */
KANDRO_EXPORT char* Kandro_GetProfiles(unsigned long long h, char* revsJSON);
/* Kandro_SetProfile: profileJSON holds the profile data (fields, phones,
 * avatar, media, deleted). */
KANDRO_EXPORT char* Kandro_SetProfile(unsigned long long h, char* profileJSON);
/* Kandro_PutAvatar / Kandro_PutAvatarOnColor: 1 to 1048576 bytes, copied
 * before the call returns (NULL data or len < 1: NULL, nothing logged).
 * isPublic: below 0 unchanged, 1 public, other values not public. */
KANDRO_EXPORT char* Kandro_PutAvatar(unsigned long long h, void* data, int len, int isPublic);
KANDRO_EXPORT char* Kandro_PutAvatarOnColor(unsigned long long h, void* data, int len, int isPublic,
                                            char* color);
KANDRO_EXPORT char* Kandro_DeleteAvatar(unsigned long long h);
KANDRO_EXPORT char* Kandro_GetAvatar(unsigned long long h, char* username,
                                     unsigned long long knownRev);
/* Profile media: an item has 1 to 1048576 bytes; id lists are JSON arrays of
 * strings (anything else, NULL data or a NULL id: NULL, nothing logged). */
KANDRO_EXPORT char* Kandro_PutProfileMedia(unsigned long long h, void* data, int len);
KANDRO_EXPORT char* Kandro_DeleteProfileMedia(unsigned long long h, char* mediaId);
KANDRO_EXPORT char* Kandro_OrderProfileMedia(unsigned long long h, char* idsJSON);
KANDRO_EXPORT char* Kandro_GetProfileMedia(unsigned long long h, char* username, char* mediaId);
KANDRO_EXPORT char* Kandro_GetProfileMediaThumbs(unsigned long long h, char* username,
                                                 char* idsJSON);
/* Kandro_UpsertContacts: a JSON array of 1 to 200 contact records. */
KANDRO_EXPORT char* Kandro_UpsertContacts(unsigned long long h, char* contactsJSON);
/* Kandro_DeleteContacts: a JSON array of 1 to 200 user ids, stored as
 * deleted records with updatedAt. */
KANDRO_EXPORT char* Kandro_DeleteContacts(unsigned long long h, char* idsJSON, long long updatedAt);
/* Kandro_SyncContacts: cursorJSON {"seq","stream_created"}, or NULL / "" to
 * sync from the start. */
KANDRO_EXPORT char* Kandro_SyncContacts(unsigned long long h, char* cursorJSON);
/* Kandro_BlockUser: block when not 0, unblock when 0. */
KANDRO_EXPORT char* Kandro_BlockUser(unsigned long long h, char* userId, int block);
/* Kandro_PresencePrivacy: set not 0 stores hideActivity; set 0 asks for the
 * current setting. */
KANDRO_EXPORT char* Kandro_PresencePrivacy(unsigned long long h, int set, int hideActivity);
/* What the service announced at its latest handshake: 1 or 0, the item
 * limit; 0 before the first handshake and for an unknown handle. */
KANDRO_EXPORT int Kandro_ServerSupportsProfileMedia(unsigned long long h);
KANDRO_EXPORT int Kandro_ServerSupportsBlockList(unsigned long long h);
KANDRO_EXPORT int Kandro_ServerProfileMediaItems(unsigned long long h);
/* Answer callbacks. The avatar and profile-media documents carry no
 * "avatar" / "media" key: the bytes come as data and len (NULL and 0 when
 * there are none), valid only during the call. */
KANDRO_EXPORT void Kandro_SetOnProfileResult(unsigned long long h, KandroOnProfileResult fn,
                                             void* ctx);
KANDRO_EXPORT void Kandro_SetOnAvatarResult(unsigned long long h, KandroOnAvatarResult fn,
                                            void* ctx);
KANDRO_EXPORT void Kandro_SetOnProfileMediaResult(unsigned long long h, KandroOnAvatarResult fn,
                                                  void* ctx);
KANDRO_EXPORT void Kandro_SetOnContactsChanges(unsigned long long h, KandroOnContactsChanges fn,
                                               void* ctx);

/* ---- calls ----
 * One-to-one calls. A stream id is the app's own number for its media of one
 * call: the answer or join, every frame and the hang-up of the call name it.
 * Signalling results arrive through the call callbacks; received audio and
 * video frames through the frame callbacks, whose data is the SDK's buffer,
 * valid only during the callback. Unknown handle: -1 (the void functions do
 * nothing). Any thread. */
/* Kandro_StartCall: kind travels unchanged ("video" marks a video call).
 * 0 queued or held for the user's consent to a clear call; -1 failure. */
KANDRO_EXPORT int Kandro_StartCall(unsigned long long h, char* callee, char* roomID, char* kind);
KANDRO_EXPORT int Kandro_AnswerCall(unsigned long long h, char* callID, char* roomID, char* kind,
                                    unsigned int streamID);
/* Kandro_JoinCallMedia: the caller's side after the answer. 0 or -1. */
KANDRO_EXPORT int Kandro_JoinCallMedia(unsigned long long h, char* callID, char* roomID,
                                       unsigned int streamID);
/* Kandro_CancelCall: reason travels unchanged. 0 or -1. */
KANDRO_EXPORT int Kandro_CancelCall(unsigned long long h, char* callID, char* roomID, char* reason);
/* Kandro_HangUp: ends the call of the stream in the background; 0 for every
 * known handle. */
KANDRO_EXPORT int Kandro_HangUp(unsigned long long h, unsigned int streamID);
/* Frames: data is copied before the call returns. Audio: 0 sent, -1 failure,
 * -2 NULL data or len < 1. Video: 0 sent, 1 dropped (send queue full), 2
 * dropped (a keyframe is wanted first), 3 sent (a keyframe was asked for),
 * -1 failure, -2 NULL data or len < 1, -3 too large (more than 76,800 bytes,
 * 76,784 in an encrypted call). keyframe: true when not 0. */
KANDRO_EXPORT int Kandro_SendAudioFrame(unsigned long long h, unsigned int streamID,
                                        unsigned int pts, void* data, int len);
KANDRO_EXPORT int Kandro_SendVideoFrame(unsigned long long h, unsigned int streamID,
                                        unsigned int pts, int keyframe, void* data, int len);
/* Bitrate ranges of the capture engines, bit/s. The video range is ignored
 * unless 0 < floor <= start <= ceiling, the audio one unless above 0. */
KANDRO_EXPORT void Kandro_SetVideoBitrateRange(unsigned long long h, int floorBps, int startBps,
                                               int ceilingBps);
KANDRO_EXPORT void Kandro_SetAudioBitrateRange(unsigned long long h, int bps);
/* Kandro_VideoTarget: the encoder target, packed: bits 0-31 video bit/s,
 * 32-39 frame-rate divisor, 40 paused, 41-44 quality step + 1 (0 = none),
 * 48-55 audio loss percent, 56-63 audio kbit/s (at most 127). Never negative
 * but -1 for an unknown handle. */
KANDRO_EXPORT long long Kandro_VideoTarget(unsigned long long h);
/* Kandro_QueryCallStatus: the answer arrives through the call-status
 * callback (on an SDK task). 0 queued or -1. */
KANDRO_EXPORT int Kandro_QueryCallStatus(unsigned long long h, char* callID);
KANDRO_EXPORT void Kandro_SetOnCallStatus(unsigned long long h, KandroOnCallStatus fn, void* ctx);
/* The fixed video quality values, usable before any client exists: the
 * highest video bit/s for a camera frame size; the lowest (60000); a quality
 * step's size as width << 32 | height (steps 0 to 4, largest first; 0
 * otherwise). */
KANDRO_EXPORT int Kandro_VideoQualityCeiling(int width, int height);
KANDRO_EXPORT int Kandro_VideoQualityFloor(void);
KANDRO_EXPORT long long Kandro_VideoQualityStepSize(int step);

/* ---- groups, channels and encrypted groups ----
 * Every group event reaches the app as one JSON notice through the group
 * callback: {"type", "room", "sender", "message_id", "seq", "ts", "kind",
 * "replay", "e2e", "entities", "text" or "body", "user", "state", "result"},
 * every key but "type" left out when empty, zero or false. "type" is "event"
 * (a group or channel message; "body" holds the body as JSON when the
 * message has a kind and the body is JSON, else "text" holds it), "sent" (the
 * service's sequence number for an own message), "typing" or "result" (the
 * reply to Kandro_GroupOp, or the result of an encrypted-group request, in
 * "result" with the request id in "req_id"). Notices other than "typing" come
 * one at a time, in order; "typing" notices may overtake them.
 * The char* requests return a new string (caller frees) or NULL after
 * logging "mobile: <name> failed"; an unknown handle gives NULL, -1 or 0
 * without a log line. NULL or "" entitiesJSON / mediaJSON / pollJSON mean
 * none. Any thread. */
KANDRO_EXPORT void Kandro_SetOnGroup(unsigned long long h, KandroOnGroup fn, void* ctx);
/* Kandro_GroupsSupported: 1 when the service announced groups, else 0. */
KANDRO_EXPORT int Kandro_GroupsSupported(unsigned long long h);
/* Kandro_GroupOp: sends the operation opJSON (a group operation record, "op"
 * naming it) under a fresh request id, which it returns; any "req_id" given
 * is replaced. The reply comes as a "result" notice. */
KANDRO_EXPORT char* Kandro_GroupOp(unsigned long long h, char* opJSON);
/* Kandro_SendFormattedMessage: a chat or ("g-" target) group message with
 * formatting spans entitiesJSON ([{"type","offset","length","url"}]); an
 * empty messageId picks a fresh UUID. Returns the message id. */
KANDRO_EXPORT char* Kandro_SendFormattedMessage(unsigned long long h, char* to, char* messageId,
                                                char* text, char* entitiesJSON);
/* Kandro_SendFormattedEdit: an edit of messageId; returns the edit's id. */
KANDRO_EXPORT char* Kandro_SendFormattedEdit(unsigned long long h, char* to, char* messageId,
                                             char* text, char* entitiesJSON);
KANDRO_EXPORT char* Kandro_DeleteGroupMessage(unsigned long long h, char* room, char* messageId);
/* Kandro_UploadPostFile: uploads the file at path for a post in room with
 * the media record mediaJSON (required; an empty file_id gets a fresh UUID,
 * another must be a UUID) and returns the completed record as JSON for the
 * post's media list. BLOCKS for the whole upload: call it off the main
 * thread. */
KANDRO_EXPORT char* Kandro_UploadPostFile(unsigned long long h, char* room, char* path,
                                          char* mediaJSON);
/* Posts: mediaJSON is an array of media records; pollJSON one poll record
 * {"question","options","multiple","quiz","open"}. Return the message id. */
KANDRO_EXPORT char* Kandro_SendPost(unsigned long long h, char* channel, char* text,
                                    char* entitiesJSON, char* mediaJSON);
KANDRO_EXPORT char* Kandro_SendPollPost(unsigned long long h, char* channel, char* text,
                                        char* entitiesJSON, char* mediaJSON, char* pollJSON);
/* Kandro_SendVote: remove is true when not 0. */
KANDRO_EXPORT char* Kandro_SendVote(unsigned long long h, char* room, char* messageId, int option,
                                    int remove);
/* Kandro_SendVoteJSON: voteJSON {"message_id","option","options","remove",
 * "open"}, required. */
KANDRO_EXPORT char* Kandro_SendVoteJSON(unsigned long long h, char* room, char* voteJSON);
/* Kandro_SendPostEdit: the edit always carries the post's whole media list
 * (empty when mediaJSON is NULL or ""). */
KANDRO_EXPORT char* Kandro_SendPostEdit(unsigned long long h, char* channel, char* messageId,
                                        char* text, char* entitiesJSON, char* mediaJSON);
/* Kandro_SendGroupTyping: typing not 0 sends "typing", 0 the end of typing.
 * 0 or -1. */
KANDRO_EXPORT int Kandro_SendGroupTyping(unsigned long long h, char* room, int typing);
/* Kandro_DownloadChannelMedia: starts the download of a channel's file; it
 * arrives through the file callbacks. 0 or -1. */
KANDRO_EXPORT int Kandro_DownloadChannelMedia(unsigned long long h, char* room, char* fileId);

/* Encrypted groups. Kandro_CreateEncryptedGroup and Kandro_SetGroupCard
 * return a request id "e2eg-<n>" (one counter for the whole process) at
 * once and run in the background; the outcome comes as a "result" notice
 * ({"op","req_id","ok"} or {"op","req_id","error"}), possibly before the
 * request returns. An argument that does not decode gives NULL (logged)
 * and uses no id. Sealed cards and link keys are unpadded base64url. */
/* Kandro_EncryptedGroupsSupported: 1 with encryption on, the service's
 * support and groups asked for in the config; else 0. */
KANDRO_EXPORT int Kandro_EncryptedGroupsSupported(unsigned long long h);
/* Kandro_CreateEncryptedGroup: membersJSON a JSON array of user ids (NULL or
 * "" for none); the result holds "room_id", "members" and "e2e". */
KANDRO_EXPORT char* Kandro_CreateEncryptedGroup(unsigned long long h, char* name, char* desc,
                                                char* membersJSON);
/* Kandro_SetGroupCard: cardJSON {"name","desc"}; the card's other items
 * stay as they are. */
KANDRO_EXPORT char* Kandro_SetGroupCard(unsigned long long h, char* room, char* cardJSON);
/* Kandro_OpenGroupCard / Kandro_OpenGroupCardWithLink: the card as
 * {"name"[,"desc"][,"color"][,"emoji"][,"avatar_rev"]}, opened with the
 * group's key held here or with an invitation link's 32-byte key; NULL when
 * it does not open. */
KANDRO_EXPORT char* Kandro_OpenGroupCard(unsigned long long h, char* room, char* sealedCard);
KANDRO_EXPORT char* Kandro_OpenGroupCardWithLink(unsigned long long h, char* room, char* sealedCard,
                                                 char* linkKey);
/* Kandro_GroupLinkKey: the key an invitation link carries; NULL when no key
 * of the group is held here. */
KANDRO_EXPORT char* Kandro_GroupLinkKey(unsigned long long h, char* room);
/* Kandro_GroupIsEncrypted: 1 when the room counts as encrypted here. */
KANDRO_EXPORT int Kandro_GroupIsEncrypted(unsigned long long h, char* room);
/* Kandro_JoinEncryptedGroup: joins by an invitation link (its invite code and
 * key); a request id, NULL only for an unknown handle. The result is the
 * service's answer to the join; a bad link key fails in the result with "the
 * link has no group key". */
KANDRO_EXPORT char* Kandro_JoinEncryptedGroup(unsigned long long h, char* room, char* invite,
                                              char* linkKey);
/* Kandro_RevokeEncryptedGroupLink: a new invite code and a new group key for
 * links; the old link opens nothing any more. A request id, NULL only for an
 * unknown handle; the result holds "room_id" and the new "invite". */
KANDRO_EXPORT char* Kandro_RevokeEncryptedGroupLink(unsigned long long h, char* room);
/* Kandro_SetGroupPicture: the picture (standard base64) sealed under a key of
 * its own, stored by the service and named in the card; a request id, NULL
 * for an unknown handle or text that is not base64. Kandro_SetGroupPictureStyle:
 * a colour and an emoji instead of a picture. Both answer in an "avatar"
 * result. */
KANDRO_EXPORT char* Kandro_SetGroupPicture(unsigned long long h, char* room, char* pictureBase64);
KANDRO_EXPORT char* Kandro_SetGroupPictureStyle(unsigned long long h, char* room, char* color,
                                                char* emoji);
/* Kandro_OpenGroupPicture: a downloaded sealed picture (standard base64)
 * opened with the key of the group's card, as standard base64; NULL when the
 * card does not open, names no picture, or the picture does not open. */
KANDRO_EXPORT char* Kandro_OpenGroupPicture(unsigned long long h, char* room, char* sealedCard,
                                            char* encryptedBase64);

/* ---- end-to-end encryption ----
 * Order: Kandro_NewClient, the encryption registrations, Kandro_EnableE2EE,
 * then Kandro_Connect. The int exports marked "1/0" answer 1 on success and
 * 0 on failure (logged as "mobile: <name> failed" with handle and err); an
 * unknown handle gives 0, -1 or NULL as each says, without a log line. The
 * registrations bind at once on the client; an unknown handle stores
 * nothing, NULL fn stops delivery. Callbacks run on SDK threads. */

/* Kandro_EnableE2EE: turns on end-to-end encryption for userId with the
 * app's key store. load answers a malloc'ed copy of the value stored under
 * key (the SDK frees it with free) or NULL when none; save stores value
 * under key and must return exactly 1 (anything else is "not stored"). Both
 * may run on any SDK thread, also before Kandro_Connect, and must not call
 * back into the SDK. sessionId names this device ("" for a random one).
 * 1/0; 0 without calling anything for a NULL load or save. */
KANDRO_EXPORT int Kandro_EnableE2EE(unsigned long long h, char* userId, char* sessionId,
                                    KandroE2EELoad load, KandroE2EESave save, void* ctx);
/* Kandro_E2EEKeepSessions: sessionsJSON is a JSON array of session ids to
 * keep; the own devices not listed leave the account's record. The number
 * removed, or -1 (unknown handle, not an array of strings, other error). */
KANDRO_EXPORT int Kandro_E2EEKeepSessions(unsigned long long h, char* sessionsJSON);
/* Kandro_E2EELeave: 1 when this device was taken out of the account's
 * record, else 0. */
KANDRO_EXPORT int Kandro_E2EELeave(unsigned long long h);
KANDRO_EXPORT void Kandro_RefreshOwnKeys(unsigned long long h);
/* Kandro_RefreshPeerKeys: peersJSON is a JSON array of user ids. */
KANDRO_EXPORT void Kandro_RefreshPeerKeys(unsigned long long h, char* peersJSON);
/* Kandro_E2EEState: "starting", "needs_link", "ready", or "" without a
 * session; NULL for an unknown handle. */
KANDRO_EXPORT char* Kandro_E2EEState(unsigned long long h);
/* Kandro_SafetyCode: 60 digits; Kandro_SafetyBoard: 64 characters, each "."
 * or one of "KQRBNPkqrbnp". NULL on error. */
KANDRO_EXPORT char* Kandro_SafetyCode(unsigned long long h, char* peer);
KANDRO_EXPORT char* Kandro_SafetyBoard(unsigned long long h, char* peer);
/* Kandro_E2EELinkCode: this device's link code, or NULL. */
KANDRO_EXPORT char* Kandro_E2EELinkCode(unsigned long long h);
KANDRO_EXPORT int Kandro_E2EEAcceptLink(unsigned long long h, char* code);
KANDRO_EXPORT int Kandro_E2EEResetKeys(unsigned long long h, char* password);
/* State: "needs_link" or "ready". */
KANDRO_EXPORT void Kandro_SetOnE2EEState(unsigned long long h, KandroOnE2EEState fn, void* ctx);
/* Peer keys: (peer, "known" / "changed" / "updated" / "rollback" / "gone"). */
KANDRO_EXPORT void Kandro_SetOnPeerKeys(unsigned long long h, KandroOnPeerKeys fn, void* ctx);
/* Directory error: (error text, retry_after or 0). */
KANDRO_EXPORT void Kandro_SetOnE2EEError(unsigned long long h, KandroOnE2EEError fn, void* ctx);
/* Lost: the id of a held message whose key will never come. */
KANDRO_EXPORT void Kandro_SetOnE2EELost(unsigned long long h, KandroOnE2EEState fn, void* ctx);
KANDRO_EXPORT void Kandro_SetOnE2EEAccountKeyCreated(unsigned long long h,
                                                     KandroOnE2EEAccountKeyCreated fn, void* ctx);
/* Codeword and backup: 1/0; outcomes arrive through the backup callback
 * (event text, number: a refusal's retry_after, else 0). */
KANDRO_EXPORT int Kandro_E2EEUseCodeword(unsigned long long h, char* codeword);
KANDRO_EXPORT int Kandro_E2EESetCodeword(unsigned long long h, char* codeword, char* password);
KANDRO_EXPORT int Kandro_E2EERestoreBackup(unsigned long long h, char* codeword);
KANDRO_EXPORT int Kandro_E2EESetBackupOn(unsigned long long h, int on);
/* Kandro_E2EEBackupState: "none", "off", "stale" or "on"; NULL for an
 * unknown handle. */
KANDRO_EXPORT char* Kandro_E2EEBackupState(unsigned long long h);
KANDRO_EXPORT void Kandro_SetOnE2EEBackup(unsigned long long h, KandroOnE2EEError fn, void* ctx);
/* Verification: Kandro_E2EEVerifyStart answers the run id or NULL; accept
 * and confirm (match non-zero = the rows matched) are 1/0. The callback gets
 * {"peer", "id", "event", "pieces":[{"k","c"}...]}. */
KANDRO_EXPORT char* Kandro_E2EEVerifyStart(unsigned long long h, char* peer);
KANDRO_EXPORT int Kandro_E2EEVerifyAccept(unsigned long long h, char* peer, char* runId);
KANDRO_EXPORT int Kandro_E2EEVerifyConfirm(unsigned long long h, char* peer, char* runId,
                                           int match);
/* Kandro_E2EEPeerVerified: 1 when the peer's current account key is the
 * verified one, else 0. */
KANDRO_EXPORT int Kandro_E2EEPeerVerified(unsigned long long h, char* peer);
KANDRO_EXPORT void Kandro_SetOnE2EEVerify(unsigned long long h, KandroOnE2EEVerify fn, void* ctx);
/* Held messages: the pending callback hands over a message whose key is
 * missing (header JSON, 0x1E, sealed body; data valid during the call);
 * Kandro_E2EESubmitHeld gives the same bytes back later (copied). 1/0. */
KANDRO_EXPORT int Kandro_E2EESubmitHeld(unsigned long long h, void* data, int length);
KANDRO_EXPORT void Kandro_SetOnE2EEPending(unsigned long long h, KandroOnE2EEPending fn, void* ctx);
/* Sent: (message id, 1 sealed / 0 clear) of a plain text about to go out. */
KANDRO_EXPORT void Kandro_SetOnE2EESent(unsigned long long h, KandroOnE2EESent fn, void* ctx);
/* Send failed: (message id, "peer_gone" / "not_ready" / "undecided" /
 * "suspended" / "blocked" / "failed"), also for refused clear messages. */
KANDRO_EXPORT void Kandro_SetOnE2EESendFailed(unsigned long long h, KandroOnE2EESendFailed fn,
                                              void* ctx);
/* Kandro_MessageSecurity: the label noted for a received message
 * ("encrypted", "clear", "suspect" or ""); NULL when not held (the newest
 * 512 ids are) or for an unknown handle. */
KANDRO_EXPORT char* Kandro_MessageSecurity(unsigned long long h, char* messageId);
/* Kandro_E2EEPeerState: "encrypted", "gone", "clear" or "unknown" (asking
 * starts); "clear" without a session; NULL for an unknown handle. */
KANDRO_EXPORT char* Kandro_E2EEPeerState(unsigned long long h, char* peer);
/* Call consent. Kandro_NoteCallInvite notes an invite learned elsewhere
 * (e2e non-zero: it announced encryption). Kandro_CallSecurity: "clear",
 * "pending" or "encrypted", NULL for an unknown handle.
 * Kandro_CallInviteEncrypted: 1 / 0 for a noted invite, -1 otherwise.
 * Kandro_ConfirmClearCall sends the invite that waits in roomId in the
 * clear (1/0). The consent callback gets (room id, "server" / "keys_gone" /
 * "no_keys"). */
KANDRO_EXPORT void Kandro_NoteCallInvite(unsigned long long h, char* callId, char* callerId,
                                         int e2e);
KANDRO_EXPORT char* Kandro_CallSecurity(unsigned long long h);
KANDRO_EXPORT int Kandro_CallInviteEncrypted(unsigned long long h, char* callId);
KANDRO_EXPORT int Kandro_ConfirmClearCall(unsigned long long h, char* roomId);
KANDRO_EXPORT void Kandro_SetOnCallNeedsConsent(unsigned long long h, KandroOnCallNeedsConsent fn,
                                                void* ctx);

#ifdef __cplusplus
}
#endif

#endif /* KANDRO_SDK_MOBILE_KANDRO_H */
