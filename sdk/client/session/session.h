// Session: the client's connection to the service. It owns the transport, the
// token source and the Encrypted Client Hello state, and runs the handshake:
// HELLO and AUTH straight to the transport, then the wait for the service's
// ROUTE (or its refusal). It keeps what the handshake learns (the own id, the
// resume token, what the server's HELLO announced), the gate that holds the
// app's frames back until a handshake of Connect opened the session, the
// session epoch, and the app state the service is told. After a transport
// reconnected by itself it opens the session again on the new connection and
// decides what a refused authentication means.
//
// The client's dispatch hands ROUTE and error frames to it (ownFrames); the
// transport's reconnect and rejection hooks call it on the transport's tasks.
//
// Thread safety: every public operation may be called from any thread. The
// handshake state, the gate, the epoch and the server's announcements have
// their own locks or atomics; one mutex serialises the reconnect handshakes
// and is never held while the app's hooks run. Session lives as long as the
// client that owns it; the client closes the transport (joining its tasks)
// and every task that may reach the session before it is destroyed.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "internal/concurrency/clock.h"
#include "internal/concurrency/context.h"
#include "internal/concurrency/signal.h"
#include "internal/errors/result.h"
#include "internal/logger/logger.h"
#include "pkg/frame/frame.h"
#include "pkg/frame/records_message.h"
#include "sdk/client/core/frame_routes.h"
#include "sdk/client/core/hooks.h"
#include "sdk/client/core/options.h"
#include "sdk/client/session/connection_gate.h"
#include "sdk/client/session/server_hello.h"
#include "sdk/client/session/session_epoch.h"
#include "sdk/client/session/session_state.h"
#include "sdk/client/session/token_source.h"
#include "sdk/transport/ech/ech_config.h"
#include "sdk/transport/transport.h"

namespace kandro::client {

// The server refused the handshake (an error frame while waiting for ROUTE).
KANDRO_SENTINEL inline const Error ErrHandshakeRejected =
    errors::sentinel("server rejected the handshake");
// Whether a handshake refusal concerns the access token.
bool isAuthRejection(const Error& err);

// What the session uses of the rest of the client.
struct SessionEnv {
  // onConnect, onDisconnect, onECHBlocked and resumeCalls.
  Hooks& hooks;
  std::shared_ptr<logger::Logger> logger;
  concurrency::Clock& clock;
  const Options& options;
  // The client's lifetime: ends when the client closes.
  const concurrency::Context& ctx;
  // Queues one frame by its priority (app state and presence).
  std::function<Status(frame::FramePtr)> send;
  // Runs `work` on a background task of the client under `name`.
  std::function<void(std::string name, std::function<void()> work)> go;
  // A ROUTE opened the session (after onConnect is on its way).
  std::function<void()> opened;
  // The history request of the automatic resync, after a session opened.
  std::function<Status()> requestHistory;
  // An error frame answered an operation of the given frame type.
  std::function<void(frame::FrameType, const std::string& message)> operationFailed;
  // A new session epoch began: the unacknowledged messages go again.
  std::function<void()> epochAdvanced;
  // The downloads a new connection cannot carry on: given up when a reconnect
  // begins, reported lost when its handling ends.
  std::function<std::vector<std::string>()> abandonDownloads;
  std::function<void(const std::vector<std::string>&)> downloadsLost;
  // Whether end-to-end encryption is on (a key manager is installed): HELLO
  // and the transport's feature list say so.
  std::function<bool()> encrypted;
};

class Session {
 public:
  Session(SessionEnv env, std::shared_ptr<ClientTokenSource> tokens,
          std::shared_ptr<transport::ECHConfig> ech);
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Takes the transport; `preConnected` when the factory connected it
  // already (the automatic mode). Called once, before anything else.
  void attach(std::unique_ptr<transport::Transport> transport, bool preConnected);
  transport::Transport* transport() const { return transport_.get(); }
  bool preConnected() const { return preConnected_; }
  // Registers ROUTE and error frames.
  void ownFrames(FrameRoutes& routes);

  // Connects the transport if needed and runs the handshake. A failure
  // refuses the connection for good and closes the transport.
  Status connect();
  // Closes the transport; the client calls it once, on Close.
  Status closeTransport();

  std::string ResumeToken();
  // The id the ROUTE named, else the configured user id (empty for the
  // default user).
  std::string SelfID();
  std::string ActiveTransportMode();
  bool InterruptTransport();
  // The app's report that the network is back: a transport waiting to
  // reconnect tries at once.
  void NetworkAvailable();

  Status SetAppBackground(bool background);
  Status SetPresence(bool online);

  ConnectionGate& gate() { return gate_; }
  const ServerHello& server() const { return server_; }
  ServerHello& server() { return server_; }
  ClientTokenSource& tokens() { return *tokens_; }

  // The current session epoch's signal; released when a new session begins.
  concurrency::Signal epoch() { return epoch_.current(); }
  // Starts a new session epoch: wakes the waiters of the old one and resends
  // every unacknowledged message.
  void advanceEpoch();

  // What the transport asks of the session (through its options).
  std::string featuresText() const;
  std::string appStateForTransport();

  // The reconnect hook of the stream transports ("ws", "quic", "grpc"):
  // repeats the handshake on the new connection and starts a new session
  // epoch. Runs on the transport's task.
  void handleTransportReconnected(const std::string& mode);
  // The reconnect hook of the HTTP transports ("h2", "h3"), whose new event
  // stream resumes the session by itself; when the service started a new
  // session instead, the handshake is repeated as on the stream transports.
  void handleHTTPReconnected(const std::string& mode);
  // The gRPC transport's hook for a stream that ended as unauthenticated.
  void onStreamAuthRejected(const Error& err);
  // Closes the transport on a task of the client and tells the app.
  void stopOnRejectedAuth(const Error& err);

  // Encrypted Client Hello: the current config list (for the app to save),
  // whether its use is suspended, and the app's hook for a network found to
  // block it.
  std::vector<uint8_t> ExportECHConfig();
  bool ECHSuspended();
  void OnECHBlocked(std::function<void()> cb);
  // The transport watcher of the automatic mode; runs on a task of the
  // client until the client closes.
  void watchTransport(const std::string& addr);

 private:
  Status performHandshake();
  Status sendHello();
  Status sendAuth();
  std::vector<std::string> features() const;
  Status sendAppState(bool background);
  void afterConnect(int toldDuringHandshake);

  void handleRoute(const frame::Frame& f);
  // The service's own id of the session the transport carries now ("" when
  // it names none).
  std::string serviceSession();
  void handleError(const frame::Frame& f);
  void takeECHConfig(const std::string& text);
  void echBlocked();

  SessionEnv env_;
  std::shared_ptr<logger::Logger> logger_;
  concurrency::Clock& clock_;
  const Options& options_;
  std::shared_ptr<ClientTokenSource> tokens_;
  std::shared_ptr<transport::ECHConfig> ech_;
  std::unique_ptr<transport::Transport> transport_;
  bool preConnected_ = false;

  SessionState state_;
  ConnectionGate gate_;
  SessionEpoch epoch_;
  // What the server's HELLO announced.
  ServerHello server_;
  std::mutex reconnectMu_;  // one reconnect handshake at a time
  std::atomic<bool> rejectionRefreshed_{false};
  std::atomic<int32_t> nonAuthRefusals_{0};
  std::atomic<bool> appBackground_{false};
  // The app state told during the handshake: 0 none, 1 foreground, 2
  // background.
  std::atomic<int32_t> sentAppState_{0};
  // The service's id of the session that the last ROUTE opened.
  std::mutex openedMu_;
  std::string openedSession_;  // guarded by openedMu_
};

}  // namespace kandro::client
