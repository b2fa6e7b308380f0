// Client: the SDK's client object, one per signed-in session. It owns one
// transport, the send path with its queues and the received-media queue, the
// session state of the handshake, the outbox, and the background tasks that
// run the app's callbacks.
//
// Life: NewClient creates it (no loop runs); Connect connects the transport,
// runs HELLO/AUTH/ROUTE and starts the send loop, the heartbeat and the
// received-media loop; Close ends everything once and joins every task.
//
// Thread safety: every public operation may be called from any thread, except
// that Close must not be called from one of the client's own callbacks. Hooks
// are kept under a lock and may be set at any time.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include "internal/concurrency/bounded_queue.h"
#include "internal/concurrency/context.h"
#include "internal/concurrency/signal.h"
#include "internal/concurrency/task_group.h"
#include "internal/concurrency/timer_queue.h"
#include "internal/errors/result.h"
#include "pkg/frame/frame.h"
#include "pkg/frame/records_account.h"
#include "pkg/frame/records_message.h"
#include "pkg/frame/records_profile.h"
#include "sdk/client/account/account_answers.h"
#include "sdk/client/calls/call_state.h"
#include "sdk/client/calls/calls.h"
#include "sdk/client/core/call_dispatch_queue.h"
#include "sdk/client/core/frame_routes.h"
#include "sdk/client/core/hooks.h"
#include "sdk/client/core/message_payload.h"
#include "sdk/client/core/options.h"
#include "sdk/client/core/relay_types.h"
#include "sdk/client/dispatch/chat_events.h"
#include "sdk/client/dispatch/message_listeners.h"
#include "sdk/client/dispatch/receive_dedup.h"
#include "sdk/client/dispatch/resync.h"
#include "sdk/client/dispatch/resync_cursors.h"
#include "sdk/client/files/files.h"
#include "sdk/client/keys/key_manager.h"
#include "sdk/client/keys/key_slot.h"
#include "sdk/client/keys/keys_frame.h"
#include "sdk/client/keys/keys_hooks.h"
#include "sdk/client/keys/keys_store.h"
#include "sdk/client/relay/relay.h"
#include "sdk/client/relay/relay_batcher.h"
#include "sdk/client/requests/requests.h"
#include "sdk/client/sendpath/message_delivery.h"
#include "sdk/client/sendpath/outbox.h"
#include "sdk/client/sendpath/send_path.h"
#include "sdk/client/sendpath/sent_message_ids.h"
#include "sdk/client/session/connection_gate.h"
#include "sdk/client/session/server_hello.h"
#include "sdk/client/session/session_epoch.h"
#include "sdk/client/session/session_state.h"
#include "sdk/client/session/token_source.h"
#include "sdk/transport/ech/ech_config.h"
#include "sdk/transport/options.h"
#include "sdk/transport/transport.h"

namespace kandro::client {

// The server refused the handshake (an error frame while waiting for ROUTE).
inline const Error ErrHandshakeRejected = errors::sentinel("server rejected the handshake");
// Whether a handshake refusal concerns the access token (reconnect.cpp).
bool isAuthRejection(const Error& err);

class Client;
class DeviceKeyManager;
struct KeysWiring;

// Creates a client from the options; does not connect (in automatic mode the
// factory has connected the transport already).
Result<std::shared_ptr<Client>> NewClient(const std::vector<Option>& opts);

// NewClient with another way to make the transport (tests use a recording
// transport).
Result<std::shared_ptr<Client>> newClientWith(
    const std::vector<Option>& opts,
    const std::function<Result<std::unique_ptr<transport::Transport>>(const transport::Options&)>&
        makeTransport);

class ClientCell;

class Client : public std::enable_shared_from_this<Client> {
 public:
  using RequestOutcome = client::RequestOutcome;
  using ModerationOutcome = client::ModerationOutcome;

  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // --- connection and handshake ---
  Status Connect();
  void Start();
  // Ends the client once; later calls return the first call's result.
  Status Close();
  std::string ResumeToken();
  std::string SelfID();
  std::string ActiveTransportMode();
  bool ServerSupportsGroups() const { return server_.groups(); }
  bool ServerSupportsProfileMedia() const { return server_.profileMedia(); }
  bool ServerSupportsE2EE() const { return server_.e2ee(); }
  bool ServerSupportsBlockList() const { return server_.blockList(); }
  frame::HelloLimits ServerLimits() const;
  std::string ModerationAccount() const;

  // --- sending ---
  // Queues one frame by its priority; "send channel full" when the queue is
  // full. Audio and video frames take the media path.
  Status SendFrame(frame::FramePtr f) { return sendPrioritized(std::move(f)); }
  // Fails with ErrConnectionRefused once Connect's handshake failed.
  Status sendPrioritized(frame::FramePtr f) {
    if (Error refused = gate_.refusal()) return refused;
    return sendPath_.sendPrioritized(std::move(f));
  }
  // Puts an audio or video frame on its media queue without waiting.
  Status queueMedia(frame::FramePtr f) { return sendPath_.queueMedia(std::move(f)); }

  // --- app state and presence ---
  Status SetAppBackground(bool background);
  Status SetPresence(bool online);

  // --- outbox ---
  Status enqueueMessage(const frame::MessageHeader& header, std::span<const uint8_t> body) {
    return delivery_.enqueueMessage(header, body);
  }
  void transportSendFailed(std::span<const uint8_t> raw) { delivery_.transportSendFailed(raw); }
  std::vector<std::string> PendingMessageIDs();
  bool InterruptTransport();
  // Starts a new session epoch: wakes the waiters of the old one and resends
  // every unacknowledged message.
  void advanceSessionEpoch();

  // --- messages (message_send.cpp) ---
  Status SendTextMessage(const std::string& peer, const std::string& text);
  Result<std::string> SendTextMessageWithID(const std::string& peer, const std::string& id,
                                            const std::string& text);
  Result<std::string> SendFormattedMessage(const std::string& peer, const std::string& id,
                                           const std::string& text,
                                           const std::vector<frame::TextEntity>& entities);
  Result<std::string> SendMessageEdit(const std::string& peer, const std::string& editedID,
                                      const std::string& text);
  Result<std::string> SendFormattedEdit(const std::string& peer, const std::string& editedID,
                                        const std::string& text,
                                        const std::vector<frame::TextEntity>& entities);
  Result<std::string> SendReaction(const std::string& peer, const std::string& messageID,
                                   const std::string& emoji, bool remove, bool peerMessage);
  Status SendToRoom(const std::string& roomID, const std::string& text);

  // The result of a message send: the chosen id, also when sending failed
  // (empty only when the body could not be encoded).
  struct SendOutcome {
    std::string id;
    Status status;
  };
  SendOutcome sendMessage(const std::string& target, const std::string& id, const std::string& kind,
                          std::span<const uint8_t> body);
  SendOutcome sendMessageOpts(const std::string& target, const std::string& id,
                              const std::string& kind, const std::string& receiptStatus,
                              std::span<const uint8_t> body,
                              const std::vector<frame::TextEntity>& entities);
  SendOutcome sendPlain(const std::string& target, const std::string& kind,
                        std::span<const uint8_t> body);
  Status sendDirect(KeyManager& keys, frame::MessageHeader header, std::span<const uint8_t> body);
  Status queueMessage(const frame::MessageHeader& header, std::span<const uint8_t> body);
  frame::MessageHeader newMessageHeader(const std::string& target, const std::string& id,
                                        const std::string& kind);
  void markSentMessageID(const std::string& id) { sentIDs_.mark(id); }
  bool isOwnSentMessage(const std::string& id) { return sentIDs_.takeOwn(id); }

  // --- receipts, indicators, presence queries, deletes and clears ---
  Result<std::string> SendReceipt(const std::string& target, const std::string& messageID,
                                  const std::string& status);
  Status SendDirectActivity(const std::string& peer, bool typing, const std::string& activity);
  Status SendDirectTyping(const std::string& peer, bool typing);
  Status QueryPresence(const std::string& userID);
  Status DeleteMessage(const std::string& peer, const std::string& messageID,
                       const std::string& scope);
  Status DeleteMediaMessage(const std::string& peer, const std::string& messageID,
                            const std::string& scope, const std::string& mediaType);
  Status ClearChat(const std::string& peer, const std::string& scope);

  // --- receive dedup, cursors and history (resync.cpp) ---
  ReceiveDedup& dedup() { return dedup_; }
  void SeedReceivedSeqs(const std::map<std::string, uint64_t>& seqs) {
    dedup_.SeedReceivedSeqs(seqs);
  }
  std::map<std::string, uint64_t> ExportReceivedSeqs() const { return dedup_.ExportReceivedSeqs(); }
  void SeedReceivedCmdSeq(uint64_t seq) { dedup_.SeedReceivedCmdSeq(seq); }
  uint64_t ExportReceivedCmdSeq() const { return dedup_.ExportReceivedCmdSeq(); }
  void SeedReceivedFileSeq(uint64_t seq) { dedup_.SeedReceivedFileSeq(seq); }
  uint64_t ExportReceivedFileSeq() const { return dedup_.ExportReceivedFileSeq(); }
  void SeedSeenFileNotifs(const std::map<std::string, uint64_t>& seen) {
    dedup_.SeedSeenFileNotifs(seen);
  }
  std::map<std::string, uint64_t> ExportSeenFileNotifs() const {
    return dedup_.ExportSeenFileNotifs();
  }
  Resync& resync() { return resync_; }
  ResyncCursors currentResyncCursors() const { return resync_.currentResyncCursors(); }
  ResyncCursors ExportResyncCursors() const { return currentResyncCursors(); }
  void SeedResyncCursors(const ResyncCursors& cursors) { resync_.SeedResyncCursors(cursors); }
  std::string buildHistoryRequestPayload() { return resync_.buildHistoryRequestPayload(); }
  Status RequestHistory() { return resync_.RequestHistory(); }

  // --- listeners (listeners.cpp) ---
  void AddOnMessage(std::function<void(const ParsedMessage&)> handler,
                    std::vector<ParseOption> opts = {});
  void OnFrame(std::function<void(const frame::Frame&)> h);
  void OnRoomUpdate(std::function<void(const frame::Frame&)> h);
  void OnRoomList(std::function<void(const frame::Frame&)> h);
  void OnTyping(std::function<void(const frame::Frame&)> h);
  void OnRoomDeleted(std::function<void(const frame::Frame&)> h);
  void OnUserSearchResult(std::function<void(const frame::Frame&)> h);
  void OnPresence(std::function<void(const frame::PresenceStatus&)> h);
  void OnMessageDeleted(std::function<void(const frame::MessageDeletedCommand&)> h);
  void OnChatCleared(std::function<void(const frame::ChatClearedCommand&)> h);
  void OnPushRegistered(std::function<void(const std::string&, const std::string&)> h);
  void OnE2EESendFailed(std::function<void(const std::string&, const Error&)> h);
  void OnE2EESent(std::function<void(const std::string&, bool)> h);
  void OnGroupMessageSent(std::function<void(const std::string&, uint64_t)> h);
  // Delivery of one incoming frame once a message listener exists: the system
  // dispatch, then decryption of direct messages, then every listener.
  void deliverFrame(frame::Frame& f);
  // Installs (or, with nullptr, removes) the end-to-end key manager.
  void setKeyManager(std::shared_ptr<KeyManager> keys);
  std::shared_ptr<KeyManager> keyManager() const;

  // --- account operations on the main connection (account_ops.cpp) ---
  // Requests that only send; their outcome arrives as an event.
  Status IdentityLogout(const std::string& sessionID);
  Status IdentitySessions();
  Status IdentityRemoteLogout(frame::IdentityLogout req);
  Status DeleteAccount(bool confirm);
  Status ChangePassword(const std::string& codeword);
  Status ChangeEmail(const std::string& newEmail, const std::string& codeword);
  // Requests that wait for their answer: ErrNoAnswer after `timeout`, or the
  // service's refusal (ErrAccountRequestRejected) when it sends one.
  Result<frame::IdentitySessionsResult> Sessions(std::chrono::nanoseconds timeout);
  Result<frame::IdentityTermsResult> Terms(const std::string& accept,
                                           std::chrono::nanoseconds timeout);
  Result<frame::IdentityLogoutResult> RemoteLogout(const frame::IdentityLogout& req,
                                                   std::chrono::nanoseconds timeout);
  void OnSessions(std::function<void(const frame::IdentitySessionsResult&)> h);
  void OnLogoutResult(std::function<void(const frame::IdentityLogoutResult&)> h);
  void OnAccountDeleted(std::function<void(const std::string&)> h);
  void OnPasswordChanged(
      std::function<void(const std::string&, const std::string&, int64_t, const std::string&)> h);
  void OnEmailChanged(std::function<void(const std::string&, const std::string&)> h);

  // --- profiles, contacts, rooms, push and moderation (requests/requests.h) ---
  Requests& requests() { return requests_; }
  RequestOutcome GetProfile(const std::string& username, uint64_t rev) {
    return requests_.GetProfile(username, rev);
  }
  RequestOutcome GetProfiles(const std::map<std::string, uint64_t>& revs) {
    return requests_.GetProfiles(revs);
  }
  RequestOutcome SetProfile(const frame::ProfileData& profile) {
    return requests_.SetProfile(profile);
  }
  RequestOutcome PutAvatarOnColor(std::span<const uint8_t> avatar, const std::string& color,
                                  std::optional<bool> isPublic) {
    return requests_.PutAvatarOnColor(avatar, color, isPublic);
  }
  RequestOutcome PutAvatar(std::span<const uint8_t> avatar, std::optional<bool> isPublic) {
    return requests_.PutAvatar(avatar, isPublic);
  }
  RequestOutcome DeleteAvatar() { return requests_.DeleteAvatar(); }
  RequestOutcome GetAvatar(const std::string& username, uint64_t rev) {
    return requests_.GetAvatar(username, rev);
  }
  RequestOutcome PutProfileMedia(std::span<const uint8_t> media) {
    return requests_.PutProfileMedia(media);
  }
  RequestOutcome DeleteProfileMedia(const std::string& mediaID) {
    return requests_.DeleteProfileMedia(mediaID);
  }
  RequestOutcome OrderProfileMedia(const std::vector<std::string>& mediaIDs) {
    return requests_.OrderProfileMedia(mediaIDs);
  }
  RequestOutcome GetProfileMedia(const std::string& username, const std::string& mediaID) {
    return requests_.GetProfileMedia(username, mediaID);
  }
  RequestOutcome GetProfileMediaThumbs(const std::string& username,
                                       const std::vector<std::string>& mediaIDs) {
    return requests_.GetProfileMediaThumbs(username, mediaIDs);
  }
  void OnProfileResponse(std::function<void(const frame::ProfileResponse&)> h) {
    requests_.OnProfileResponse(std::move(h));
  }
  void OnAvatarResponse(std::function<void(const frame::ProfileResponse&)> h) {
    requests_.OnAvatarResponse(std::move(h));
  }
  void OnProfileMediaResponse(std::function<void(const frame::ProfileResponse&)> h) {
    requests_.OnProfileMediaResponse(std::move(h));
  }
  RequestOutcome UpsertContacts(const std::vector<frame::ContactRecord>& records) {
    return requests_.UpsertContacts(records);
  }
  RequestOutcome DeleteContacts(const std::vector<std::string>& ids, int64_t updatedAt) {
    return requests_.DeleteContacts(ids, updatedAt);
  }
  RequestOutcome SyncContacts(std::optional<frame::SyncCursor> cursor) {
    return requests_.SyncContacts(std::move(cursor));
  }
  RequestOutcome BlockUser(const std::string& user, bool blocked) {
    return requests_.BlockUser(user, blocked);
  }
  RequestOutcome SetHideActivity(bool hide) { return requests_.SetHideActivity(hide); }
  RequestOutcome GetPresencePrivacy() { return requests_.GetPresencePrivacy(); }
  void OnContactsResponse(std::function<void(const frame::ContactsResponse&)> h) {
    requests_.OnContactsResponse(std::move(h));
  }
  Status JoinRoom(const std::string& room) { return requests_.JoinRoom(room); }
  Status LeaveRoom(const std::string& room) { return requests_.LeaveRoom(room); }
  Status DeleteRoom(const std::string& room) { return requests_.DeleteRoom(room); }
  Status GetRoomList() { return requests_.GetRoomList(); }
  Status CreateRoom(const frame::CreateRoomPayload& payload) {
    return requests_.CreateRoom(payload);
  }
  Status UpdateRoomMeta(const frame::RoomUpdateMetaPayload& payload) {
    return requests_.UpdateRoomMeta(payload);
  }
  Status KickMember(const std::string& room, const std::string& user, const std::string& reason) {
    return requests_.KickMember(room, user, reason);
  }
  Status ChangeRole(const std::string& room, const std::string& user, const std::string& newRole) {
    return requests_.ChangeRole(room, user, newRole);
  }
  Status SendTyping(const std::string& room, bool typing) {
    return requests_.SendTyping(room, typing);
  }
  Status SearchUsers(const std::string& prefix) { return requests_.SearchUsers(prefix); }
  Status JoinSwarm(const std::string& swarm) { return requests_.JoinSwarm(swarm); }
  Status LeaveSwarm(const std::string& swarm) { return requests_.LeaveSwarm(swarm); }
  Status RegisterPush(const std::string& platform, const std::string& env, const std::string& token,
                      const std::string& voipToken, std::optional<frame::PushPrefs> prefs,
                      bool dataOnly) {
    return requests_.RegisterPush(platform, env, token, voipToken, std::move(prefs), dataOnly);
  }
  Status UnregisterPush() { return requests_.UnregisterPush(); }
  // Blocks the caller until the reply, the time limit or Close.
  ModerationOutcome ModerationOp(frame::ModerationOp op) {
    return requests_.ModerationOp(std::move(op));
  }

  // --- end-to-end keys (keys/keys_client.cpp) ---
  // Makes and installs the key manager of `user` (stopping a replaced one);
  // it starts after the next ROUTE. An error leaves the client as it was.
  Status EnableE2EESession(const std::string& user, const std::string& session,
                           std::shared_ptr<E2EEStore> store);
  Status EnableE2EE(const std::string& user, std::shared_ptr<E2EEStore> store);
  // "" while no key manager is installed.
  std::string E2EEState() const;
  void OnE2EEState(std::function<void(const std::string&)> h);
  void OnPeerKeys(std::function<void(const std::string&, const std::string&)> h);
  void OnE2EEAccountKeyCreated(std::function<void()> h);
  void OnE2EEError(std::function<void(const std::string&, int64_t)> h);
  void OnKeysResponse(std::function<void(const frame::KeysResponse&)> h);
  void RefreshOwnKeys();
  void RefreshPeerKeys(const std::vector<std::string>& users);
  RequestOutcome GetKeys(const std::string& user);
  RequestOutcome GetKeysBatch(const std::map<std::string, frame::KeyVersion>& have);
  RequestOutcome PutKeys(const e2ee::Record& record, const std::string& password);
  RequestOutcome sendKeysLink(std::string linkJson);
  RequestOutcome sendKeysRequest(frame::KeysRequest req);
  std::string newKeysRequestId();
  Status sendKeysRequestAs(const frame::KeysRequest& req);
  std::shared_ptr<DeviceKeyManager> deviceKeys() const;
  // Encrypted direct messages (keys/keys_messages_client.cpp).
  void OnE2EEPending(
      std::function<void(const frame::MessageHeader&, const std::vector<uint8_t>&)> h);
  void OnE2EELost(std::function<void(const std::string&, const std::string&)> h);
  // Hands back a payload from the pending callback: opened and delivered, or
  // held again.
  Status E2EESubmitHeld(std::span<const uint8_t> payload);
  // "encrypted", "suspect", "clear", or "" for a group message.
  std::string MessageSecurity(const frame::MessageHeader& header);
  // "encrypted", "gone", "clear" or "unknown"; asks the directory for a peer
  // not looked up yet.
  std::string PeerEncryption(const std::string& peer);
  std::string peerEncryption(const std::string& peer, bool ask);
  // Sends the held outgoing direct messages again, in their order.
  void e2eeFlush();
  // An opened message to the message listeners, as a persistent type-3 frame
  // that does not pass the key manager again.
  void deliverOpened(std::vector<uint8_t> payload);

  // --- reports (requests/moderation_report.cpp) ---
  // Checks a report and sends it sealed to the server's moderation account;
  // the id is the carrying message's (empty when refused before sending).
  SendOutcome SendReport(const frame::MessageReport& report);

  // --- file transfers (files/files.h) ---
  Files& files() { return files_; }
  Status SendFile(const std::string& target, const std::string& path) {
    return files_.SendFile(target, path);
  }
  Status SendFileWithID(const std::string& target, const std::string& path,
                        const std::string& fileID) {
    return files_.SendFileWithID(target, path, fileID);
  }
  Status SendDiagnosticLog(const std::string& path) { return files_.SendDiagnosticLog(path); }
  std::pair<std::string, Status> SendMedia(const std::string& target, const std::string& path,
                                           frame::MessageMediaEvent media) {
    return files_.SendMedia(target, path, std::move(media));
  }
  std::pair<frame::MessageMediaEvent, Status> UploadPostFile(const std::string& room,
                                                             const std::string& path,
                                                             frame::MessageMediaEvent media) {
    return files_.UploadPostFile(room, path, std::move(media));
  }
  using UploadDone = Files::UploadDone;
  void SendFileAsync(const std::string& target, const std::string& path, UploadDone done) {
    files_.SendFileAsync(target, path, std::move(done));
  }
  void SendFileWithIDAsync(const std::string& target, const std::string& path,
                           const std::string& fileID, UploadDone done) {
    files_.SendFileWithIDAsync(target, path, fileID, std::move(done));
  }
  void SendDiagnosticLogAsync(const std::string& path, UploadDone done) {
    files_.SendDiagnosticLogAsync(path, std::move(done));
  }
  Result<int64_t> sendFileSealed(const std::string& target, const std::string& path,
                                 const std::string& fileID, const std::string& mediaType,
                                 std::vector<uint8_t> key, int64_t plainSize) {
    return files_.sendFileSealed(target, path, fileID, mediaType, std::move(key), plainSize);
  }
  Status DownloadFile(const std::string& fileID) { return files_.DownloadFile(fileID); }
  Status DownloadMedia(const std::string& fileID, const std::string& mediaType) {
    return files_.DownloadMedia(fileID, mediaType);
  }
  Status DownloadChannelMedia(const std::string& room, const std::string& fileID) {
    return files_.DownloadChannelMedia(room, fileID);
  }
  std::vector<AvailableFile> GetAvailableFiles() { return files_.GetAvailableFiles(); }
  Result<std::string> DownloadNext() { return files_.DownloadNext(); }
  void OnFileReceived(std::function<void(const frame::ReceivedFile&)> h) {
    files_.OnFileReceived(std::move(h));
  }
  void OnFileAvailable(std::function<void(const frame::FileAvailable&)> h) {
    files_.OnFileAvailable(std::move(h));
  }
  void OnFileCancel(std::function<void(const std::string& key, const std::string& reason)> h) {
    files_.OnFileCancel(std::move(h));
  }
  Status CancelUpload(const std::string& fileID) { return files_.CancelUpload(fileID); }
  Status CancelDownload(const std::string& fileID) { return files_.CancelDownload(fileID); }

  // --- calls: signalling listeners and dispatch bookkeeping (call_*.cpp) ---
  void OnCallInvite(std::function<void(const frame::Frame&)> h);
  void OnCallInviteAck(std::function<void(const frame::Frame&)> h);
  void OnCallAnswered(std::function<void(const frame::Frame&)> h);
  void OnCallRedirect(std::function<void(const frame::Frame&)> h);
  void OnCallCancelled(std::function<void(const frame::Frame&)> h);
  void OnCallEnded(std::function<void(const frame::Frame&)> h);
  void OnCallTimeout(std::function<void(const frame::Frame&)> h);
  void OnCallStatus(std::function<void(const std::string&, const std::string&)> h);
  // The call part (calls/calls.h).
  Calls& calls() { return calls_; }
  bool dedupCallFrame(const std::string& callID, frame::FrameType type) {
    return calls_.dedupFrame(callID, type);
  }
  PendingAnswerTable& pendingAnswersForTest() { return calls_.pendingAnswers(); }
  uint32_t streamSaltForTest() const { return calls_.streamSalt(); }

  // --- external-protocol relay and swarm events (relay/relay.h) ---
  Relay& relay() { return relay_; }
  void AddOnSwarmEvent(std::function<void(const SwarmEvent&)> h) {
    relay_.AddOnSwarmEvent(std::move(h));
  }
  void AddOnExternalProtocolEvent(std::function<void(const ExternalProtocolEvent&)> h) {
    relay_.AddOnExternalProtocolEvent(std::move(h));
  }
  Status SendMavlink(const ExternalProtocolOptions& opts, std::span<const uint8_t> packet,
                     const std::string& mode, const std::string& targetAgentID) {
    return relay_.SendMavlink(opts, packet, mode, targetAgentID);
  }
  Status SendMavlinkBatch(const ExternalProtocolOptions& opts, std::span<const uint8_t> packet,
                          const std::string& mode, const std::string& targetAgentID) {
    return relay_.SendMavlinkBatch(opts, packet, mode, targetAgentID);
  }
  void flushAllBatchers() { relay_.flushAllBatchers(); }

  // --- token ---
  void SetTokenProvider(TokenProvider provider) { tokens_->setProvider(std::move(provider)); }

  // --- hooks ---
  void OnConnect(std::function<void()> h);
  void OnDisconnect(std::function<void(const Error&)> h);
  void OnMessageSent(std::function<void(const std::string&)> h);
  void OnOperationError(std::function<void(frame::FrameType, const std::string&)> h);

  // --- background work ---
  // Runs `work` on a background task of the client; a fault (exception) is
  // logged as "panic in async frame callback" and ends only that task.
  void safeGo(std::string name, std::function<void()> work);
  // Runs the events of one call one after another, in arrival order.
  void dispatchCallEvent(const std::string& callId, std::string name, std::function<void()> work) {
    calls_.dispatchEvent(callId, std::move(name), std::move(work));
  }

  // The transport's frame hook: the system dispatch of one incoming frame.
  void handleIncoming(frame::FramePtr f);
  // The system dispatch: true only for a repeated or self-echoed message.
  bool handleSystemFrames(const frame::Frame& f);
  // The system dispatch of a frame whose message (types 3 and 21) is parsed
  // already; `msg` is null for every other frame.
  bool dispatchSystem(const frame::Frame& f, const ParsedMessage* msg);
  // The one parse of an incoming message; nullopt for other frame types.
  std::optional<ParsedMessage> parseIncoming(const frame::Frame& f);

  // What the transport asks of the client (through its options).
  std::string featuresTextForTransport() const { return featuresText(); }
  std::string appStateForTransport();
  // The reconnect hook of the stream transports ("ws", "quic", "grpc"):
  // repeats the handshake on the new connection and starts a new session
  // epoch. Runs on the transport's task.
  void handleTransportReconnected(const std::string& mode);
  // The gRPC transport's hook for a stream that ended as unauthenticated.
  void onStreamAuthRejected(const Error& err);
  // Encrypted Client Hello: the current config list (for the app to save),
  // whether its use is suspended, and the app's hook for a network found to
  // block it (transport_watch_client.cpp).
  std::vector<uint8_t> ExportECHConfig();
  bool ECHSuspended();
  void OnECHBlocked(std::function<void()> cb);
  // The app's report that the network is back: a transport waiting to
  // reconnect tries at once.
  void NetworkAvailable();
  // The current session epoch's signal; released when a new session begins.
  concurrency::Signal sessionEpoch();

  transport::Transport* transportForTest() { return transport_.get(); }
  Outbox& outboxForTest() { return delivery_.outbox(); }
  size_t pendingTimersForTest() const { return timers_.pending(); }
  const Options& options() const { return options_; }

 private:
  friend Result<std::shared_ptr<Client>> newClientWith(
      const std::vector<Option>& opts,
      const std::function<Result<std::unique_ptr<transport::Transport>>(const transport::Options&)>&
          makeTransport);
  Client(Options opts, std::shared_ptr<ClientTokenSource> tokens,
         std::shared_ptr<transport::ECHConfig> ech);
  // Wires a new key manager's message hooks to this client.
  void wireE2EEMessages(KeysWiring& w);

  // handshake
  Status performHandshake();
  Status sendHello();
  Status sendAuth();
  std::string appStateText() const;
  std::vector<std::string> features() const;
  std::string featuresText() const;

  // received media (received_media.cpp)
  void receivedMediaLoop();
  void offerReceivedMedia(frame::FramePtr f);

  // dispatch of the frames the session needs
  void handleRoute(const frame::Frame& f);
  void handleError(const frame::Frame& f);
  bool checkIncomingMessage(const ParsedMessage& msg);
  // Fills routes_: every part registers the frame types it owns
  // (frame_owners.cpp).
  void routeFrames();

  // Owners of frame types whose parts still live in the client front. Each
  // decodes and checks its own payload and reports its own failures; they run
  // on the reading task, so slow work moves to their own tasks.
  void handleKeysFrame(const frame::Frame& f);
  void handleGroupOpReply(const frame::Frame& f);
  void handleGroupMessage(const frame::Frame& f);
  void handleGroupTyping(const frame::Frame& f);
  // The decision whether a report to the moderation account travels sealed
  // (moderation_report.cpp).
  Result<bool> reportTravelsSealed(const std::string& account);
  void afterConnect(int toldDuringHandshake);
  Status sendAppState(bool background);
  void takeECHConfig(const std::string& text);

  void stopOnRejectedAuth(const Error& err);
  // Reconnect, rejection and watcher wiring of a new client (reconnect_hooks.cpp).
  void installTransportHooks(const std::shared_ptr<ClientCell>& cell);
  void handleHTTPReconnected();
  void watchTransport(const std::string& addr);
  void echBlocked();
  void logFault(std::string_view name, std::string_view what);

  Options options_;
  std::shared_ptr<logger::Logger> logger_;
  concurrency::Clock& clock_;
  std::shared_ptr<ClientTokenSource> tokens_;
  std::shared_ptr<transport::ECHConfig> ech_;
  std::unique_ptr<transport::Transport> transport_;
  bool transportPreConnected_ = false;

  concurrency::Context ctx_;
  concurrency::CancelFunc cancel_;
  std::once_flag closeOnce_;
  Status closeErr_;

  SendPath sendPath_;
  concurrency::BoundedQueue<frame::FramePtr> recvMediaCh_{kRecvMediaQueue};

  // session state
  SessionState session_;
  ConnectionGate gate_;
  SessionEpoch epoch_;
  std::mutex reconnectMu_;
  std::atomic<bool> rejectionRefreshed_{false};
  std::atomic<int32_t> nonAuthRefusals_{0};
  std::atomic<bool> appBackground_{false};
  std::atomic<int32_t> sentAppState_{0};

  // what the server's HELLO announced
  ServerHello server_;

  Hooks hooks_;

  // account operations (account_ops.cpp, account_dispatch.cpp)
  AccountAnswers accountAnswers_;
  Status sendAccountFrame(frame::FrameType type, std::string_view body);
  std::pair<std::string, std::string> codewordProof(const std::string& codeword);

  MessageListeners messageListeners_;
  KeySlot keys_;
  KeysHooks keysHooks_;
  std::mutex keysEnableMu_;
  std::mutex e2eeSendMu_;  // serialises the encrypted send paths

  // own-id memory
  SentMessageIDs sentIDs_;

  // receive dedup and resync cursors (resync.cpp)
  ReceiveDedup dedup_;
  Resync resync_;
  // the chat frames' listeners
  ChatEvents chatEvents_;
  // the file transfers, with their tables under their own locks
  Files files_;

  // The small requests, their request counter and the ordered answer queue.
  Requests requests_;
  // The messages on their way out: the outbox, retries and delivery receipts.
  MessageDelivery delivery_;

  // The call part and the external-protocol relay. Before timers_, whose
  // callbacks use them.
  Calls calls_;
  Relay relay_;

  // The owner of each incoming frame type; filled once while the client is
  // made, read-only afterwards.
  FrameRoutes routes_;

  concurrency::TimerQueue timers_;
  concurrency::TaskGroup tasks_;  // background tasks and callbacks
  concurrency::TaskGroup loops_;  // the three loops of Start
  std::atomic<bool> started_{false};
};

// A random salt for outgoing media stream ids.
uint32_t newStreamSalt();

}  // namespace kandro::client
