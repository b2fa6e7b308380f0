// Client: the SDK's client object, one per signed-in session. It owns one
// transport, five bounded send queues and the received-media queue, the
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
#include "pkg/frame/records_message.h"
#include "sdk/client/call_dispatch_queue.h"
#include "sdk/client/hooks.h"
#include "sdk/client/options.h"
#include "sdk/client/outbox.h"
#include "sdk/client/token_source.h"
#include "sdk/transport/ech/ech_config.h"
#include "sdk/transport/options.h"
#include "sdk/transport/transport.h"

namespace kandro::client {

// The server refused the handshake (an error frame while waiting for ROUTE).
inline const Error ErrHandshakeRejected = errors::sentinel("server rejected the handshake");
inline const Error ErrSendChannelFull = errors::sentinel("send channel full");

// One queued outgoing frame; outboxID names the outbox entry of a message
// frame (empty for every other frame).
struct prioritizedFrame {
  frame::FramePtr f;
  std::string outboxID;
};

// Queue capacities.
inline constexpr size_t kHighQueue = 128, kNormalQueue = 512, kLowQueue = 4096, kAudioQueue = 128,
                        kVideoQueue = 128, kRecvMediaQueue = 256;

class Client;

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

  // --- connection and handshake ---
  Status Connect();
  void Start();
  // Ends the client once; later calls return the first call's result.
  Status Close();
  std::string ResumeToken();
  std::string SelfID();
  std::string ActiveTransportMode();
  bool ServerSupportsGroups() const { return serverGroups_.load(); }
  bool ServerSupportsProfileMedia() const { return serverProfileMedia_.load(); }
  bool ServerSupportsE2EE() const { return serverE2EE_.load(); }
  bool ServerSupportsBlockList() const { return serverBlockList_.load(); }
  frame::HelloLimits ServerLimits() const;
  std::string ModerationAccount() const;

  // --- sending ---
  // Queues one frame by its priority; "send channel full" when the queue is
  // full. Audio and video frames take the media path.
  Status SendFrame(frame::FramePtr f) { return sendPrioritized(std::move(f)); }
  Status sendPrioritized(frame::FramePtr f);
  // Puts an audio or video frame on its media queue without waiting.
  Status queueMedia(frame::FramePtr f);

  // --- app state and presence ---
  Status SetAppBackground(bool background);
  Status SetPresence(bool online);

  // --- outbox ---
  Status enqueueMessage(const frame::MessageHeader& header, std::span<const uint8_t> body);
  void outboxRefused(const std::string& id);
  void flushOutbox();
  void transportSendFailed(std::span<const uint8_t> raw);
  std::vector<std::string> PendingMessageIDs();
  bool InterruptTransport();
  // Starts a new session epoch: wakes the waiters of the old one and resends
  // every unacknowledged message.
  void advanceSessionEpoch();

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
  void dispatchCallEvent(const std::string& callId, std::string name, std::function<void()> work);

  // The transport's frame hook: the system dispatch of one incoming frame.
  void handleIncoming(frame::FramePtr f);

  // What the transport asks of the client (through its options).
  std::string featuresTextForTransport() const { return featuresText(); }
  std::string appStateForTransport();
  // The reconnect hook of the stream transports: repeats the handshake on the
  // new connection and starts a new session epoch.
  void handleTransportReconnected();
  // The current session epoch's signal; released when a new session begins.
  concurrency::Signal sessionEpoch();

  transport::Transport* transportForTest() { return transport_.get(); }
  outbox& outboxForTest() { return outbox_; }
  const Options& options() const { return options_; }

 private:
  friend Result<std::shared_ptr<Client>> newClientWith(
      const std::vector<Option>& opts,
      const std::function<Result<std::unique_ptr<transport::Transport>>(const transport::Options&)>&
          makeTransport);
  Client(Options opts, std::shared_ptr<tokenSource> tokens,
         std::shared_ptr<transport::ECHConfig> ech);

  // handshake
  Status performHandshake();
  Status sendHello();
  Status sendAuth();
  std::string appStateText() const;
  std::vector<std::string> features() const;
  std::string featuresText() const;
  void deliverHandshake(const Error& outcome);

  // loops
  void sendLoop();
  void heartbeatLoop();
  void receivedMediaLoop();
  void writeHigh(prioritizedFrame& r);
  void writeNormal(prioritizedFrame& r);
  void writeLow(prioritizedFrame& r);
  void writeMedia(prioritizedFrame& r);
  void offerReceivedMedia(frame::FramePtr f);

  // dispatch of the frames the session needs
  void handleRoute(const frame::Frame& f);
  void handleServerHello(const frame::Frame& f);
  void handleError(const frame::Frame& f);
  void handleDeliveryReceipt(const frame::Frame& f);
  void afterConnect(int toldDuringHandshake);
  Status sendAppState(bool background);
  void takeECHConfig(const std::string& text);

  void retransmit(const outboxEntry& e);
  void stopOnRejectedAuth(const Error& err);
  void logFault(std::string_view name, std::string_view what);

  Options options_;
  std::shared_ptr<logger::Logger> logger_;
  concurrency::Clock& clock_;
  std::shared_ptr<tokenSource> tokens_;
  std::shared_ptr<transport::ECHConfig> ech_;
  std::unique_ptr<transport::Transport> transport_;
  bool transportPreConnected_ = false;

  concurrency::Context ctx_;
  concurrency::CancelFunc cancel_;
  std::once_flag closeOnce_;
  Status closeErr_;

  concurrency::BoundedQueue<prioritizedFrame> highCh_{kHighQueue};
  concurrency::BoundedQueue<prioritizedFrame> normalCh_{kNormalQueue};
  outbox outbox_;
  concurrency::BoundedQueue<prioritizedFrame> lowCh_{kLowQueue};
  concurrency::BoundedQueue<prioritizedFrame> audioCh_{kAudioQueue};
  concurrency::BoundedQueue<prioritizedFrame> mediaCh_{kVideoQueue};
  concurrency::BoundedQueue<frame::FramePtr> recvMediaCh_{kRecvMediaQueue};

  // session state
  mutable std::shared_mutex mu_;
  std::string resumeToken_;                                            // guarded by mu_
  std::shared_ptr<concurrency::BoundedQueue<Error>> handshakeWaitCh_;  // guarded by mu_
  std::string selfID_;                                                 // guarded by mu_
  Error handshakeErr_;                                                 // guarded by mu_
  std::mutex epochMu_;
  concurrency::Signal epochCh_;  // guarded by epochMu_; released when the epoch ends
  std::mutex reconnectMu_;
  std::atomic<bool> rejectionRefreshed_{false};
  std::atomic<int32_t> nonAuthRefusals_{0};
  std::atomic<bool> appBackground_{false};
  std::atomic<int32_t> sentAppState_{0};
  const uint32_t streamSalt_;

  // what the server's HELLO announced
  std::atomic<bool> serverHelloSeen_{false};
  std::atomic<bool> serverGroups_{false}, serverKeyframes_{false}, serverFeedback_{false},
      serverAvatarColor_{false}, serverProfileMedia_{false}, serverBlockList_{false},
      serverE2EE_{false}, serverE2EECall_{false}, serverE2EEGroup_{false};
  mutable std::mutex serverMu_;
  frame::HelloLimits serverLimits_;  // guarded by serverMu_
  std::string serverModeration_;     // guarded by serverMu_

  Hooks hooks_;

  // Video send statistics (more counters arrive with calls).
  struct {
    std::atomic<uint32_t> sendFailed{0};
    std::atomic<uint32_t> tooLarge{0};
  } callVideo_;

  std::mutex callDispatchMu_;
  std::map<std::string, std::shared_ptr<callDispatchQueue>> callDispatch_;
  std::shared_ptr<callDispatchQueue> profileDispatch_;

  concurrency::TimerQueue timers_;
  concurrency::TaskGroup tasks_;  // background tasks and callbacks
  concurrency::TaskGroup loops_;  // the three loops of Start
  std::atomic<bool> started_{false};
};

// A random salt for outgoing media stream ids.
uint32_t newStreamSalt();

}  // namespace kandro::client
