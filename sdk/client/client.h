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
#include "sdk/client/account/account_ops.h"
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
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // --- life ---
  // Connects and runs the handshake, then starts the loops.
  Status Connect();
  void Start();
  // Ends the client once; later calls return the first call's result.
  Status Close();

  // --- the parts: callers reach each one's operations through it ---
  // The transport, the handshake, the server's capabilities, tokens,
  // presence and app state, Encrypted Client Hello (session/session.h).
  Session& session() { return session_; }
  // The send loop, the heartbeat and the media queues (sendpath/send_path.h).
  SendPath& sendPath() { return sendPath_; }
  // The outbox, retries and delivery receipts (sendpath/message_delivery.h).
  MessageDelivery& delivery() { return delivery_; }
  // Outgoing chat messages (messages/message_router.h).
  MessageRouter& messages() { return messages_; }
  // Receive dedup and the seen sequence numbers (dispatch/receive_dedup.h).
  ReceiveDedup& dedup() { return dedup_; }
  // Resync cursors and history requests (dispatch/resync.h).
  Resync& resync() { return resync_; }
  // The way of every incoming frame and the message listeners
  // (dispatch/dispatch.h).
  Dispatch& dispatch() { return dispatch_; }
  // Profiles, contacts, rooms, 1:1 chat indicators, push and moderation
  // (requests/requests.h).
  Requests& requests() { return requests_; }
  // End-to-end keys (keys/keys.h).
  Keys& keys() { return keys_; }
  // File transfers (files/files.h).
  Files& files() { return files_; }
  // Calls: signalling, media, encryption, statistics (calls/calls.h).
  Calls& calls() { return calls_; }
  // Groups and channels (groups/groups.h).
  Groups& groups() { return groups_; }
  // Account operations on the main connection and their answers
  // (account/account_ops.h).
  AccountOps& account() { return account_; }
  // External-protocol relay and swarm events (relay/relay.h).
  Relay& relay() { return relay_; }
  // The app's event hooks (core/hooks.h): set them at any time.
  Hooks& hooks() { return hooks_; }

  // --- sending ---
  // Queues one frame by its priority; "send channel full" when the queue is
  // full. Audio and video frames take the media path. Fails with
  // ErrConnectionRefused once Connect's handshake failed.
  Status sendPrioritized(frame::FramePtr f) {
    if (Error refused = session_.gate().refusal()) return refused;
    return sendPath_.sendPrioritized(std::move(f));
  }
  // The same for a frame of `scope` (send_scope.h).
  Status sendScoped(frame::FramePtr f, std::shared_ptr<const SendScope> scope) {
    if (Error refused = session_.gate().refusal()) return refused;
    return sendPath_.sendScoped(std::move(f), std::move(scope));
  }
  // The ids of the messages still waiting for the service and of the direct
  // messages the key manager holds until they can be sealed.
  std::vector<std::string> PendingMessageIDs();

  // --- sealed media (sealed_media_client.cpp) ---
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
  // Tells the app's sealed-media hook of a sealed media message or forward
  // sent (target, message id, body).
  void sealedMediaSent(const std::string& target, const std::string& id, const std::string& body);

  // --- background work ---
  // Runs `work` on a background task of the client; a fault (exception) is
  // logged as "panic in async frame callback" and ends only that task.
  void safeGo(std::string name, std::function<void()> work);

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

  // The account operations and their answers.
  AccountOps account_;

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
