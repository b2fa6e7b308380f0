// Client: the SDK's client object, one per signed-in session: the front that
// wires and holds the parts (session/, sendpath/, messages/, dispatch/,
// requests/, files/, relay/, calls/, account/, keys/), the app's event
// hooks, and the background tasks that run the app's callbacks.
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
#include "sdk/client/dispatch/dispatch.h"
#include "sdk/client/dispatch/message_listeners.h"
#include "sdk/client/dispatch/receive_dedup.h"
#include "sdk/client/dispatch/resync.h"
#include "sdk/client/dispatch/resync_cursors.h"
#include "sdk/client/files/files.h"
#include "sdk/client/files/sealed_media_record.h"
#include "sdk/client/files/sent_file_keys.h"
#include "sdk/client/groups/groups.h"
#include "sdk/client/keys/key_manager.h"
#include "sdk/client/keys/keys.h"
#include "sdk/client/keys/keys_store.h"
#include "sdk/client/messages/message_router.h"
#include "sdk/client/relay/relay.h"
#include "sdk/client/relay/relay_batcher.h"
#include "sdk/client/requests/requests.h"
#include "sdk/client/sendpath/message_delivery.h"
#include "sdk/client/sendpath/outbox.h"
#include "sdk/client/sendpath/send_path.h"
#include "sdk/client/session/session.h"
#include "sdk/transport/ech/ech_config.h"
#include "sdk/transport/options.h"
#include "sdk/transport/transport.h"

namespace kandro::client {

class Client;
class ClientCell;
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

class Client : public std::enable_shared_from_this<Client> {
 public:
  using RequestOutcome = client::RequestOutcome;
  using ModerationOutcome = client::ModerationOutcome;

  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // --- connection and handshake (session/session.h) ---
  // Connects and runs the handshake, then starts the loops.
  Status Connect();
  void Start();
  // Ends the client once; later calls return the first call's result.
  Status Close();
  Session& session() { return session_; }
  std::string ResumeToken() { return session_.ResumeToken(); }
  std::string SelfID() { return session_.SelfID(); }
  std::string ActiveTransportMode() { return session_.ActiveTransportMode(); }
  bool ServerSupportsGroups() const { return session_.server().groups(); }
  bool ServerSupportsProfileMedia() const { return session_.server().profileMedia(); }
  bool ServerSupportsE2EE() const { return session_.server().e2ee(); }
  bool ServerSupportsBlockList() const { return session_.server().blockList(); }
  frame::HelloLimits ServerLimits() const { return session_.server().limits(); }
  std::string ModerationAccount() const { return session_.server().moderation(); }

  // --- sending ---
  // Queues one frame by its priority; "send channel full" when the queue is
  // full. Audio and video frames take the media path.
  Status SendFrame(frame::FramePtr f) { return sendPrioritized(std::move(f)); }
  // Fails with ErrConnectionRefused once Connect's handshake failed.
  Status sendPrioritized(frame::FramePtr f) {
    if (Error refused = session_.gate().refusal()) return refused;
    return sendPath_.sendPrioritized(std::move(f));
  }
  // The same for a frame of `scope` (send_scope.h).
  Status sendScoped(frame::FramePtr f, std::shared_ptr<const SendScope> scope) {
    if (Error refused = session_.gate().refusal()) return refused;
    return sendPath_.sendScoped(std::move(f), std::move(scope));
  }
  // Puts an audio or video frame on its media queue without waiting.
  Status queueMedia(frame::FramePtr f) { return sendPath_.queueMedia(std::move(f)); }

  // --- app state and presence ---
  Status SetAppBackground(bool background) { return session_.SetAppBackground(background); }
  Status SetPresence(bool online) { return session_.SetPresence(online); }

  // --- outbox ---
  Status enqueueMessage(const frame::MessageHeader& header, std::span<const uint8_t> body) {
    return delivery_.enqueueMessage(header, body);
  }
  void transportSendFailed(std::span<const uint8_t> raw) { delivery_.transportSendFailed(raw); }
  std::vector<std::string> PendingMessageIDs();
  bool InterruptTransport() { return session_.InterruptTransport(); }

  // --- messages (messages/message_router.h) ---
  MessageRouter& messages() { return messages_; }
  using SendOutcome = client::SendOutcome;
  Status SendTextMessage(const std::string& peer, const std::string& text) {
    return messages_.SendTextMessage(peer, text);
  }
  Result<std::string> SendTextMessageWithID(const std::string& peer, const std::string& id,
                                            const std::string& text) {
    return messages_.SendTextMessageWithID(peer, id, text);
  }
  Result<std::string> SendFormattedMessage(const std::string& peer, const std::string& id,
                                           const std::string& text,
                                           const std::vector<frame::TextEntity>& entities) {
    return messages_.SendFormattedMessage(peer, id, text, entities);
  }
  Result<std::string> SendMessageEdit(const std::string& peer, const std::string& editedID,
                                      const std::string& text) {
    return messages_.SendMessageEdit(peer, editedID, text);
  }
  Result<std::string> SendFormattedEdit(const std::string& peer, const std::string& editedID,
                                        const std::string& text,
                                        const std::vector<frame::TextEntity>& entities) {
    return messages_.SendFormattedEdit(peer, editedID, text, entities);
  }
  Result<std::string> SendReaction(const std::string& peer, const std::string& messageID,
                                   const std::string& emoji, bool remove, bool peerMessage) {
    return messages_.SendReaction(peer, messageID, emoji, remove, peerMessage);
  }
  Status SendToRoom(const std::string& roomID, const std::string& text) {
    return messages_.SendToRoom(roomID, text);
  }
  Result<std::string> SendReceipt(const std::string& target, const std::string& messageID,
                                  const std::string& status) {
    return messages_.SendReceipt(target, messageID, status);
  }
  SendOutcome SendReport(const frame::MessageReport& report) {
    return messages_.SendReport(report);
  }
  SendOutcome sendMessage(const std::string& target, const std::string& id, const std::string& kind,
                          std::span<const uint8_t> body) {
    return messages_.sendMessage(target, id, kind, body);
  }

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

  // --- message listeners (dispatch/dispatch.h) ---
  void AddOnMessage(std::function<void(const ParsedMessage&)> handler,
                    std::vector<ParseOption> opts = {}) {
    dispatch_.AddOnMessage(std::move(handler), std::move(opts));
  }

  // --- account operations on the main connection (account_ops.cpp) ---
  // Requests that only send; their outcome arrives as an event. The logout
  // first flushes the key backup (at most kBackupFlushLimit), then sends.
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

  // --- profiles, contacts, rooms, 1:1 chat indicators, push and moderation
  // (requests/requests.h) ---
  Requests& requests() { return requests_; }

  // --- end-to-end keys (keys/keys.h) ---
  Keys& keys() { return keys_; }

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

  // --- sealed media (files/sealed_media_client.cpp) ---
  // Whether files and media to `target` travel sealed; may wait up to 10 s
  // for a direct peer's keys.
  Result<bool> sealsFor(const std::string& target);
  // Uploads `path` sealed under a fresh key and sends the media message that
  // carries the key; `media` holds at least the file id and type.
  Status sendSealed(const std::string& target, const std::string& path, const std::string& name,
                    frame::MessageMediaEvent media);
  // Sends a stored item to `target` without uploading it again: the new
  // message id, or ErrUploadAgain when the stored copy cannot serve it.
  Result<std::string> ForwardMedia(const std::string& target, const MediaForward& f);
  Status DownloadSealedMedia(const std::string& fileID, const std::string& mediaType,
                             std::vector<uint8_t> key, const std::string& name) {
    return files_.DownloadSealedMedia(fileID, mediaType, std::move(key), name);
  }
  // (target, message id, body) of every sealed media message and forward sent.
  void OnSealedMediaSent(
      std::function<void(const std::string&, const std::string&, const std::string&)> h);
  void sealedMediaSent(const std::string& target, const std::string& id, const std::string& body);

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
  // Call encryption (calls/call_crypto_client.cpp). An invite given by its
  // fields is noted as the frame dispatch notes a received one.
  void NoteCallInvite(const std::string& callID, const std::string& callerID, bool e2e);
  // (encrypted, known) of a noted invite; the entry stays.
  std::pair<bool, bool> CallInviteEncrypted(const std::string& callID);
  // "clear", "pending" or "encrypted": of the newest call, of one call, of
  // every call whose encryption has begun.
  std::string CallSecurity();
  std::string CallSecurityOf(const std::string& callID);
  std::map<std::string, std::string> CallSecurities();
  // Call signalling (calls/call_signalling_client.cpp); stream ids are the
  // app's.
  Status StartCall(const std::string& calleeID, const std::string& roomID, const std::string& kind);
  Status AnswerCall(const std::string& callID, const std::string& roomID, const std::string& kind,
                    uint32_t streamID);
  Status JoinCallMedia(const std::string& callID, const std::string& roomID, uint32_t streamID);
  Status HangUp(uint32_t streamID, std::function<void()> done = nullptr);
  Status CancelCall(const std::string& callID, const std::string& roomID,
                    const std::string& reason);
  Status QueryCallStatus(const std::string& callID);
  Status ConfirmClearCall(const std::string& roomID);
  // One encoded audio unit of the app's stream; received units reach the
  // handler with the sender's wire stream id.
  Status SendAudioFrame(uint32_t streamID, uint32_t pts, std::span<const uint8_t> data);
  void OnAudioFrame(Calls::AudioHandler h);
  // One encoded video frame of the app's stream (keyframe or not); received
  // frames reach the handler whole, with the sender's wire stream id.
  Status SendVideoFrame(uint32_t streamID, uint32_t pts, bool keyframe,
                        std::span<const uint8_t> data);
  void OnVideoFrame(Calls::VideoHandler h);
  // The app's bitrate ranges (bit/s) and the encoder target they start
  // (the send-rate regulator, calls/quality/send_rate_regulator.h); a range
  // out of order is ignored.
  void SetVideoBitrateRange(int floor, int start, int ceiling);
  void SetAudioBitrateRange(int bps);
  client::VideoTarget VideoTarget();
  // A snapshot of the current call's media figures, for diagnostics.
  client::CallStats CallStats();
  void OnCallNeedsConsent(std::function<void(const std::string&, const std::string&)> h);
  // (room, operation, error text) of a call whose signalling found no way out
  // (calls/call_connections_client.cpp).
  void OnCallEscalationFailed(
      std::function<void(const std::string&, const std::string&, const std::string&)> h);

  // --- groups and channels (groups/groups.h) ---
  Groups& groups() { return groups_; }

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
  void SetTokenProvider(TokenProvider provider) {
    session_.tokens().setProvider(std::move(provider));
  }

  // --- the app's event hooks (core/hooks.h): set them at any time ---
  Hooks& hooks() { return hooks_; }

  // --- background work ---
  // Runs `work` on a background task of the client; a fault (exception) is
  // logged as "panic in async frame callback" and ends only that task.
  void safeGo(std::string name, std::function<void()> work);
  // Runs the events of one call one after another, in arrival order.
  void dispatchCallEvent(const std::string& callId, std::string name, std::function<void()> work) {
    calls_.dispatchEvent(callId, std::move(name), std::move(work));
  }

  // The way of every incoming frame (dispatch/dispatch.h).
  Dispatch& dispatch() { return dispatch_; }

  // Encrypted Client Hello and the network-back hint (session/session.h).
  std::vector<uint8_t> ExportECHConfig() { return session_.ExportECHConfig(); }
  bool ECHSuspended() { return session_.ECHSuspended(); }
  void OnECHBlocked(std::function<void()> cb) { session_.OnECHBlocked(std::move(cb)); }
  void NetworkAvailable() { session_.NetworkAvailable(); }

  transport::Transport* transportForTest() { return session_.transport(); }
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
  // Wires a new key manager's hooks to the message path and the group part.
  void wireKeys(KeysWiring& w);
  // Wires a new key manager's call-key hooks to the call part.
  void wireE2EECalls(KeysWiring& w);
  // Wires the call connections (once the client's life exists).
  void wireCallEscalations();

  // Fills routes_: every part registers the frame types it owns
  // (frame_owners.cpp).
  void routeFrames();

  // Reconnect, rejection and watcher wiring of a new client (reconnect_hooks.cpp).
  void installTransportHooks(const std::shared_ptr<ClientCell>& cell);
  void logFault(std::string_view name, std::string_view what);

  Options options_;
  std::shared_ptr<logger::Logger> logger_;
  concurrency::Clock& clock_;
  // The transport and the handshake; before every part that sends.
  Session session_;

  concurrency::Context ctx_;
  concurrency::CancelFunc cancel_;
  std::once_flag closeOnce_;
  Status closeErr_;

  SendPath sendPath_;

  Hooks hooks_;

  // account operations (account_ops.cpp, account_dispatch.cpp)
  AccountAnswers accountAnswers_;
  Status sendAccountFrame(frame::FrameType type, std::string_view body);
  std::pair<std::string, std::string> codewordProof(const std::string& codeword);

  // The key manager, the app's key callbacks and the key operations.
  Keys keys_;

  // receive dedup and resync cursors (resync.cpp)
  ReceiveDedup dedup_;
  Resync resync_;
  // the chat frames' listeners
  ChatEvents chatEvents_;
  // the file transfers, with their tables under their own locks
  Files files_;
  // the keys of the items sent sealed, for sending one again
  SentFileKeys sentFileKeys_;

  // The small requests, their request counter and the ordered answer queue.
  Requests requests_;
  // The messages on their way out: the outbox, retries and delivery receipts.
  MessageDelivery delivery_;
  // The router of outgoing chat messages, with the own-id memory.
  MessageRouter messages_;
  // The way of incoming frames: the frame type table, the message listeners
  // and the received-media queue.
  Dispatch dispatch_;

  // The call part and the external-protocol relay. Before timers_, whose
  // callbacks use them.
  Calls calls_;
  Relay relay_;
  // Groups and channels; before timers_, whose callbacks use it.
  Groups groups_;

  concurrency::TimerQueue timers_;
  concurrency::TaskGroup tasks_;  // background tasks and callbacks
  concurrency::TaskGroup loops_;  // the three loops of Start
  std::atomic<bool> started_{false};
};

// A random salt for outgoing media stream ids.
uint32_t newStreamSalt();

}  // namespace kandro::client
