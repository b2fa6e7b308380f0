// `KandroClient`: the app's owner of exactly one SDK client.
//
// It turns the connection settings into the SDK's configuration document,
// creates and connects the SDK client, registers the app's handlers, carries
// the SDK's dedup cursors across clients through the keychain, offers blocking
// uploads and the request operations, and closes the SDK client so that no
// callback can reach freed memory. The owner (the chat view model) makes a new
// one for every sign-in, installs its handlers, calls connect() off the main
// thread, and calls close() when it is done. A wrapper is never reused.
//
// Events reach the installed handlers on the main thread, one queued call per
// event in the order the SDK raised them; the token provider and the audio and
// video frames are answered synchronously on the SDK's thread instead. Nothing
// is delivered after close() has started.
//
// Own it through std::shared_ptr (the background steps hold it weakly).
//
// Thread safety: every member may be called from any thread. Locks are taken
// in one order: upload tracking, then closeLock_, then a storage's own lock;
// dedupLock_ is taken alone; handlers run with no lock held. connect(),
// sendFileWithID(), sendDiagnosticLog() and the identity requests block their
// caller and must not run on the main thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "app/client/callback_payloads.h"
#include "app/client/callback_storage.h"
#include "app/client/client_config.h"
#include "app/client/keychain_store.h"
#include "internal/concurrency/clock.h"
#include "internal/errors/error.h"

namespace kandro::app {

// The wrapper's error: one kind, a connect failure carrying the text to show
// unchanged. Find it with errors::as<KandroError>. Thread safety: an
// immutable value, safe from any thread.
class KandroError : public ErrorValue {
 public:
  enum class Kind { connectFailed };

  static Error connectFailed(std::string text);
  std::string message() const override { return text; }

  Kind kind = Kind::connectFailed;
  std::string text;
};

// The text of a failed creation when the SDK gives none.
inline constexpr const char* kNewClientFailedText =
    "bad config or transport creation failed \u2014 see Logs";
inline constexpr const char* kUnknownConnectErrorText = "unknown error";
inline constexpr const char* kClientClosedReason = "client closed";

// The send target of a call's video regulator, unpacked from the SDK's
// packed value (a negative value means there is none: these defaults). A
// plain value; decodeVideoTarget is a pure function.
struct VideoSendTarget {
  uint32_t bitrate = 0;       // bits per second
  uint32_t frameDivisor = 1;  // never 0
  bool paused = false;
  std::optional<uint32_t> qualityStep;
  uint32_t audioLossPercent = 0;
  uint32_t audioBitrate = 0;  // bits per second
};
VideoSendTarget decodeVideoTarget(int64_t packed);

class E2EEKeyStore;
struct E2EEEventSink;

class KandroClient : public std::enable_shared_from_this<KandroClient> {
 public:
  using Config = ClientConfig;

  // What the wrapper needs of the rest of the app. Empty members take the
  // process-wide defaults (installDefaultServices), else: the default keychain
  // store, an empty device secret, no encryption enabling.
  struct Services {
    std::shared_ptr<KeychainStore> keychain;
    std::function<QString()> deviceSecret;
    // Turns on end-to-end encryption for cfg.userId (normally by calling
    // KandroClient::enableE2EE with a key store it holds); called on the connect thread between the
    // callback registration and the cursor seeding, only when cfg.userId is
    // not empty.
    std::function<void(KandroClient&)> enableE2EE;
    // The clock of the cursor timer; none: the real one. Tests move time by
    // hand.
    concurrency::Clock* clock = nullptr;
  };
  static void installDefaultServices(Services services);

  explicit KandroClient(Config cfg) : KandroClient(std::move(cfg), Services()) {}
  KandroClient(Config cfg, Services services);
  // A wrapper released without close() closes itself (without a completion).
  ~KandroClient();
  KandroClient(const KandroClient&) = delete;
  KandroClient& operator=(const KandroClient&) = delete;

  const Config& cfg() const { return cfg_; }
  // The SDK client handle; 0 before creation succeeded and after closing.
  uint64_t handle() const { return handle_.load(); }

  // The configuration document of Kandro_NewClient: addr, token, mode,
  // insecure, download_dir, debug, groups (always true), device_secret and
  // ech_config, in that order, compact.
  QString configJSON() const;

  // Creates, registers, enables encryption, seeds the cursors and connects;
  // blocks. Fails with KandroError::connectFailed. Call once.
  Status connect();

  // Closes once: marks the storages closed, exports the cursors (unless
  // persistDedupOnClose was cleared), closes the SDK client, all off the
  // calling thread. Waiting uploads fail with "client closed" on every call.
  // `completion` runs on the main thread once per call: after the SDK client
  // is closed for the first call, promptly for later ones.
  void close(std::function<void()> completion = {});

  void setPersistDedupOnClose(bool on) { persistDedupOnClose_.store(on); }

  // End-to-end encryption for cfg.userId (nothing for an empty one): registers
  // the ten encryption callbacks (with `events` as their context) and starts
  // the SDK's session with the user's stored session id ("" when none) over
  // `keys`; both must outlive this client. A refusal is written to the console
  // and otherwise ignored. Then, on the main thread, the sink's status names
  // this client. Runs on the connect thread, before Kandro_Connect.
  void enableE2EE(E2EEKeyStore& keys, E2EEEventSink& events);
  // The SDK's backup state text; none without a client.
  std::optional<std::string> e2eeBackupState();
  // Hands a held message (a waiting mark's payload) back to the SDK, which
  // opens it once its key is known; true when the SDK took it.
  bool e2eeSubmitHeld(const QByteArray& payload);
  // The safety code's digit and board texts for the chat with `peer`; none
  // when the SDK has none (no keys of the peer yet, or no client).
  std::optional<std::string> e2eeSafetyCode(const QString& peer);
  std::optional<std::string> e2eeSafetyBoard(const QString& peer);
  // Key verification runs with `peer`: the new run's id (none when the SDK
  // refused), and whether the SDK took an accept or a confirm (`match`: the
  // pieces matched; false also cancels a run); whether the peer's current
  // account key is the verified one.
  std::optional<std::string> e2eeVerifyStart(const QString& peer);
  bool e2eeVerifyAccept(const QString& peer, const QString& runId);
  bool e2eeVerifyConfirm(const QString& peer, const QString& runId, bool match);
  bool e2eePeerVerified(const QString& peer);
  // Hands this account's keys to the new device whose link code is `code`;
  // true when the SDK accepted it (false without a handle). Blocks while
  // the SDK asks the service; any thread.
  bool e2eeAcceptLink(const QString& code);
  // Keeps in the account's device record only this account's devices whose
  // session ids are listed; the number removed, or -1 (no handle, SDK
  // error). Any thread.
  int keepSessions(const QStringList& sessionIds);
  // Takes this device out of the account's device record; true when the SDK
  // did. Any thread.
  bool e2eeLeave();

  // The SDK's log lines, on the main thread.
  void setOnLog(std::function<OnLogFn> fn);
  Handler<OnLogFn> onLog() const;

  // Handler setters: install, replace, or clear (an empty function). Ignored
  // once close() has started.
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

  // Dedup cursors: exports the five cursors into the keychain (never writing
  // "{}", "" or 0 over a stored value) / seeds a new SDK client from them.
  // Both do nothing without a handle or a user id. With `onlyChanged`, a
  // cursor equal to the one this client last seeded or wrote is not written
  // again (the periodic save of an idle client writes nothing).
  void persistDedupCursors(bool onlyChanged = false);
  void seedDedupCursors();

  // Blocking uploads: start the upload, then wait until it is reported
  // complete (true) or cancelled, the client closes, or about ten minutes pass
  // without an outcome (false). Never on the main thread.
  bool sendFileWithID(const QString& path, const QString& peer, const QString& fileId);
  bool sendDiagnosticLog(const QString& path);
  // Fails every waiting upload with `reason`.
  void failPendingUploads(const QString& reason);
  // Start or stop one transfer; 0 when the SDK took the request, else -1
  // (also for an id or block that cannot be passed). Any thread.
  int downloadFile(const std::string& fileId);
  int downloadMedia(const std::string& fileId, const std::string& mediaType);
  int downloadChannelMedia(const std::string& channelId, const std::string& fileId);
  int downloadSealedMedia(const std::string& blockJSON);
  int cancelDownload(const std::string& fileId);
  int cancelUpload(const std::string& fileId);
  // Posts a stored media item to `to` without uploading it again; blocks up
  // to about 10 s. The new message id, "" when the file must be uploaded
  // again, none on failure.
  std::optional<std::string> forwardMedia(const std::string& to, const std::string& forwardJSON);

  // Request operations. Each reads the handle at the call, answers the SDK's
  // result (false or none on failure, also when an argument cannot be
  // encoded) and never throws or logs. Ids are request ids whose answers come
  // through the matching callback.

  // Sends the file as a media message; blocks for the whole transfer.
  bool sendMedia(const QString& peerId, const QString& path, const MediaPayload& media);
  std::optional<QString> getProfileMediaThumbs(const QString& userId, const QStringList& mediaIds);
  std::optional<QString> orderProfileMedia(const QStringList& mediaIds);
  // User id -> the revision already known (0: ask unconditionally).
  std::optional<QString> getProfiles(const std::map<QString, uint64_t>& knownRevs);
  // Profile requests; answers come through the profile-result, avatar-result
  // and profile-media-result handlers. An empty user id names the signed-in
  // user; a known revision of 0 asks unconditionally.
  std::optional<QString> getProfile(const QString& userId, uint64_t knownRev);
  std::optional<QString> setProfile(const QString& profileJSON);
  std::optional<QString> deleteAvatar();
  std::optional<QString> getAvatar(const QString& userId, uint64_t knownRev);
  // None also for a buffer the C interface's length cannot carry.
  std::optional<QString> putProfileMedia(const QByteArray& bytes);
  std::optional<QString> deleteProfileMedia(const QString& mediaId);
  std::optional<QString> getProfileMedia(const QString& userId, const QString& mediaId);
  // Whether the service offered profile media at its latest handshake.
  bool serverSupportsProfileMedia();
  // Contact book and block list requests; answers come through the
  // contacts-changes handler. Texts are passed as given (UTF-8 JSON).
  std::optional<QString> syncContacts(const QString& cursorJSON);
  std::optional<QString> upsertContacts(const QString& recordsJSON);
  std::optional<QString> deleteContacts(const QString& idsJSON, int64_t updatedAt);
  std::optional<QString> blockUser(const QString& userId, bool block);
  // set false asks for the current choice; true stores `hideActivity`.
  std::optional<QString> presencePrivacy(bool set, bool hideActivity);
  bool serverSupportsBlockList();
  // The service's limit on profile media items (0 when unknown).
  int serverProfileMediaItems();
  // isPublic: none leaves the setting unchanged.
  std::optional<QString> putAvatarOnColor(const QByteArray& picture, const QString& color,
                                          std::optional<bool> isPublic = std::nullopt);
  // Identity-service calls: the service's JSON answer (errors included as
  // JSON), none when the SDK gave nothing. Each runs the blocking SDK call on
  // a thread of its own and waits for it.
  std::optional<QString> terms(const QString& version);
  std::optional<QString> sessions();
  std::optional<QString> remoteLogout(const QString& requestJSON);

  // Messaging and account requests with the text exactly as given (UTF-8,
  // passed through unchanged). Strings answered are the SDK's text (none for
  // NULL); ints are the SDK's status codes (0: queued or done).
  std::optional<std::string> sendTextMessage(const std::string& to, const std::string& text,
                                             const std::string& wireId);
  std::optional<std::string> sendMessageEdit(const std::string& to, const std::string& wireId,
                                             const std::string& text);
  // With formatting spans: entitiesJSON is the JSON array of the entities
  // ("" for none); an empty wireId lets the SDK pick a fresh id.
  std::optional<std::string> sendFormattedMessage(const std::string& to, const std::string& wireId,
                                                  const std::string& text,
                                                  const std::string& entitiesJSON);
  std::optional<std::string> sendFormattedEdit(const std::string& to, const std::string& wireId,
                                               const std::string& text,
                                               const std::string& entitiesJSON);
  std::optional<std::string> sendReaction(const std::string& to, const std::string& wireId,
                                          const std::string& emoji, bool remove, bool received);
  std::optional<std::string> sendReceipt(const std::string& peer, const std::string& wireId,
                                         const std::string& status);
  int sendDirectTyping(const std::string& peer, int code);
  int queryPresence(const std::string& peer);
  int deleteMessage(const std::string& peer, const std::string& wireId, const std::string& scope);
  int deleteMediaMessage(const std::string& peer, const std::string& wireId,
                         const std::string& scope, const std::string& mediaType);
  int clearChat(const std::string& peer, const std::string& scope);
  std::optional<std::string> activeTransport();
  std::optional<std::string> exportECHConfig();
  int registerPush(const std::string& platform, const std::string& environment,
                   const std::string& deviceToken, const std::string& voipToken,
                   const std::string& preferences, int dataOnly);
  std::optional<std::string> moderationAccount();
  std::optional<std::string> sendReport(const std::string& reportJSON);
  int identityLogout(const std::string& sessionId);
  int deleteAccount(int confirm);
  int changeEmail(const std::string& newEmail, const std::string& recoveryPhrase);
  int changePassword(const std::string& recoveryPhrase);

  // Calls (UTF-8 texts, passed unchanged; the SDK's status codes answered).
  // Frames are copied by the SDK before the call returns; the frame and
  // target calls may come from any thread.
  int startCall(const QString& calleeId, const QString& roomId, const QString& kind);
  int answerCall(const QString& callId, const QString& roomId, const QString& kind,
                 uint32_t streamId);
  int joinCallMedia(const QString& callId, const QString& roomId, uint32_t streamId);
  int cancelCall(const QString& callId, const QString& roomId, const QString& reason);
  int hangUp(uint32_t streamId);
  int joinRoom(const QString& roomId);
  int leaveRoom(const QString& roomId);
  // 1 when the held invite of the room was sent in the clear.
  int confirmClearCall(const QString& roomId);
  // "pending", "encrypted" or "clear"; none for an unknown handle.
  std::optional<std::string> callSecurity();
  // 1 encrypted, 0 not, -1 unknown.
  int callInviteEncrypted(const QString& callId);
  int sendAudioFrame(uint32_t streamId, uint32_t timestampMs, const uint8_t* data, int length);
  int sendVideoFrame(uint32_t streamId, uint32_t timestampMs, bool keyframe, const uint8_t* data,
                     int length);
  int64_t videoTarget();
  void setAudioBitrateRange(int32_t bitsPerSecond);
  void setVideoBitrateRange(int32_t floorBps, int32_t startBps, int32_t ceilingBps);
  // The SDK's fixed video quality values, which need no client.
  static int64_t videoQualityStepSize(int32_t step);
  static int32_t videoQualityCeiling(int32_t width, int32_t height);
  static int32_t videoQualityFloor();
  // Groups. groupOp encodes the record and answers the SDK's request id (none
  // when refused); the reply comes as a "result" notice. openGroupCard answers
  // the opened card, none when it does not open. createEncryptedGroup and
  // setGroupCard answer a request id whose result comes the same way.
  bool groupsSupported();
  std::optional<std::string> groupOp(const GroupOpPayload& payload);
  // 1 when the room counts as encrypted here.
  int groupIsEncrypted(const std::string& room);
  std::optional<GroupCardView> openGroupCard(const std::string& room, const std::string& sealedCard,
                                             const std::optional<std::string>& linkKey);
  std::optional<std::string> createEncryptedGroup(const std::string& name, const std::string& desc,
                                                  const std::vector<std::string>& members);
  std::optional<std::string> setGroupCard(const std::string& room, const std::string& name,
                                          const std::string& desc);
  // The encrypted paths of joining, link replacement and pictures: each
  // answers a request id (none when refused) whose result comes as a "result"
  // notice. groupLinkKey answers the key an invitation link carries, none
  // when no key of the group is held here. An absent colour or emoji goes
  // out as the empty text.
  std::optional<std::string> groupLinkKey(const std::string& room);
  std::optional<std::string> joinEncryptedGroup(const std::string& room, const std::string& invite,
                                                const std::string& linkKey);
  std::optional<std::string> revokeEncryptedGroupLink(const std::string& room);
  std::optional<std::string> setGroupPicture(const std::string& room, const QByteArray& picture);
  // A downloaded sealed picture opened with the key of the group's card;
  // none when it does not open.
  std::optional<QByteArray> openGroupPicture(const std::string& room, const std::string& sealedCard,
                                             const QByteArray& sealed);
  std::optional<std::string> setGroupPictureStyle(const std::string& room,
                                                  const std::optional<std::string>& color,
                                                  const std::optional<std::string>& emoji);
  int sendGroupTyping(const std::string& room, bool typing);
  // Deletes the message `messageId` of `room` for every member; the id of
  // what was sent, none when the SDK refused.
  std::optional<std::string> deleteGroupMessage(const std::string& room,
                                                const std::string& messageId);
  // Channel posts (UTF-8 texts passed unchanged; none when the SDK refused).
  // uploadPostFile blocks for the whole upload and answers the completed
  // media record as JSON; the others answer the id of what was sent. An
  // empty entities text means none.
  std::optional<std::string> uploadPostFile(const std::string& room, const std::string& path,
                                            const std::string& mediaJSON);
  std::optional<std::string> sendPost(const std::string& room, const std::string& text,
                                      const std::string& entitiesJSON,
                                      const std::string& mediaJSON);
  std::optional<std::string> sendPollPost(const std::string& room, const std::string& text,
                                          const std::string& entitiesJSON,
                                          const std::string& mediaJSON,
                                          const std::string& pollJSON);
  std::optional<std::string> sendPostEdit(const std::string& room, const std::string& messageId,
                                          const std::string& text, const std::string& entitiesJSON,
                                          const std::string& mediaJSON);
  std::optional<std::string> sendVote(const std::string& room, const std::string& messageId,
                                      int32_t option, bool remove);
  // The vote document {"message_id", "options", "open" (only when true)}.
  std::optional<std::string> sendVoteJSON(const std::string& room, const std::string& messageId,
                                          const std::vector<int64_t>& options, bool open);

 private:
  struct ContextCells;
  struct UploadWaiter;
  class DedupTimer;

  template <typename S, typename H>
  void install(std::shared_ptr<S> ContextCells::*cell, H S::*slot, H handler);
  template <typename S, typename H>
  H read(std::shared_ptr<S> ContextCells::*cell, H S::*slot) const;

  void registerCallbacks();
  void registerCallCallbacks();
  void startDedupPersistTimer();
  void closeImpl(std::function<void()> completion, bool fromDestructor);

  void installUploadRouter();
  // Starts an upload and waits for the outcome reported under `key` (the
  // file id's or the file name's waiter key).
  bool waitForUpload(const QString& key, const std::function<void()>& start);
  void noteUploadProgress(const QString& key, const QString& direction, int64_t done,
                          int64_t total);
  void noteUploadCancelled(const QString& key, const QString& reason);

  Config cfg_;
  Services services_;
  std::atomic<uint64_t> handle_{0};
  std::atomic<bool> persistDedupOnClose_{true};

  mutable std::mutex onLogMu_;
  Handler<OnLogFn> onLog_;

  mutable std::mutex closeLock_;
  bool didClose_ = false;
  std::unique_ptr<ContextCells> cells_;  // guarded by closeLock_; null once closing

  // The cursor timer (a thread owned here, stopped and joined on close);
  // guarded by closeLock_.
  std::unique_ptr<DedupTimer> dedupTimer_;

  std::mutex dedupLock_;
  // Cursor service -> the text this client last seeded from or wrote to the
  // keychain; guarded by dedupLock_.
  std::map<QString, QString> knownCursors_;

  std::mutex uploadTrackingLock_;
  std::map<QString, std::shared_ptr<UploadWaiter>> pendingUploadCompletions_;
  // Waiter keys of finished and cancelled uploads, noted only while a
  // waiter exists for them.
  std::set<QString> completedUploadNames_;
  std::map<QString, QString> cancelledUploadNames_;
  bool uploadRouterInstalled_ = false;
};

}  // namespace kandro::app
