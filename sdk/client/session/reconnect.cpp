// After a transport reconnected by itself: open the session again on the new
// connection, and decide what a refused authentication means.
#include <fmt/format.h>

#include "internal/logger/logger.h"
#include "sdk/client/session/session.h"
#include "sdk/transport/errors.h"

namespace kandro::client {

namespace log = kandro::logger;

namespace {

// Refusals for other reasons than the token that are tolerated in a row
// before the app is told.
constexpr int32_t kToleratedRefusals = 3;

Error reconnectFailed(const Error& cause) {
  return errors::wrap(cause, "reconnect handshake failed");
}

}  // namespace

bool isAuthRejection(const Error& err) {
  // The transports' refusals are recognised by identity.
  if (errors::is(err, transport::ErrTokenRejected) ||
      errors::is(err, transport::ErrUnauthenticated)) {
    return true;
  }
  // A refusal in an error frame arrives as text only: the service's own
  // "authentication failed", or the status text of a gRPC stream that a
  // transport without a rejection hook hands on as an error frame.
  const std::string text = err.message();
  return text.find("authentication failed") != std::string::npos ||
         text.find("Unauthenticated") != std::string::npos;
}

void Session::stopOnRejectedAuth(const Error& err) {
  // This runs on one of the transport's own tasks, and closing a transport
  // joins its tasks: the close happens on a task of the client instead.
  env_.go("stopOnRejectedAuth", [this, err] {
    if (transport_) (void)transport_->Close();
    if (auto h = env_.hooks.onDisconnect.get()) h(err);
  });
}

namespace {

// Reports the downloads a new connection cannot carry on as lost when the
// reconnect handling ends, whatever its outcome.
class LostDownloadsReport {
 public:
  explicit LostDownloadsReport(const SessionEnv& env) : env_(env), keys_(env_.abandonDownloads()) {}
  ~LostDownloadsReport() { env_.downloadsLost(keys_); }
  LostDownloadsReport(const LostDownloadsReport&) = delete;
  LostDownloadsReport& operator=(const LostDownloadsReport&) = delete;

 private:
  const SessionEnv& env_;
  std::vector<std::string> keys_;
};

}  // namespace

void Session::handleTransportReconnected(const std::string& mode) {
  LostDownloadsReport lost(env_);
  bool waiting;
  { waiting = state_.waiter() != nullptr; }
  if (waiting) {
    // The connect (or reconnect handshake) in progress continues on the new
    // connection and receives its ROUTE; it does not take reconnectMu_, so a
    // reconnect during Connect never waits for the connect.
    logger_->info(mode + " reconnected during a handshake, resending HELLO+AUTH");
    if (Status s = sendHello(); !s.ok()) {
      logger_->warn(mode + " reconnect: resend hello failed", {log::err(s)});
      return;
    }
    if (Status s = sendAuth(); !s.ok()) {
      logger_->warn(mode + " reconnect: resend auth failed", {log::err(s)});
    }
    return;
  }

  std::lock_guard lk(reconnectMu_);
  auto* counter = transport::capability<transport::ConnectionCounter>(transport_.get());
  const uint64_t connID = counter ? counter->ConnID() : 0;
  logger_->info(mode + " reconnected, performing handshake");
  auto opened = [this] {
    advanceEpoch();
    if (auto resume = env_.hooks.resumeCalls.get()) resume();
  };
  Status s = performHandshake();
  if (s.ok()) {
    rejectionRefreshed_.store(false);
    nonAuthRefusals_.store(0);
    opened();
    return;
  }
  logger_->warn(mode + " reconnect handshake failed", {log::err(s)});
  auto disconnect = [this](const Error& e) {
    if (auto h = env_.hooks.onDisconnect.get()) h(reconnectFailed(e));
  };
  if (!errors::is(s, ErrHandshakeRejected)) {
    disconnect(s);
    return;
  }
  if (!isAuthRejection(s)) {
    if (nonAuthRefusals_.fetch_add(1) + 1 >= kToleratedRefusals) {
      nonAuthRefusals_.store(0);
      disconnect(s);
    }
    return;
  }
  if (rejectionRefreshed_.load()) {
    stopOnRejectedAuth(reconnectFailed(s));
    return;
  }
  if (auto fresh = tokens_->Refresh(); !fresh.ok()) {
    stopOnRejectedAuth(reconnectFailed(s));
    return;
  }
  rejectionRefreshed_.store(true);
  // A connection that went away meanwhile brings its own handshake, with the
  // fresh token, when the transport reconnects.
  if (!transport_->IsConnected()) return;
  if (counter && counter->ConnID() != connID) return;
  Status again = performHandshake();
  if (again.ok()) {
    rejectionRefreshed_.store(false);
    opened();
    return;
  }
  logger_->warn(mode + " reconnect handshake failed with a fresh token", {log::err(again)});
  if (errors::is(again, ErrHandshakeRejected) && isAuthRejection(again)) {
    stopOnRejectedAuth(reconnectFailed(again));
  }
}

void Session::onStreamAuthRejected(const Error& err) {
  const Error rejected =
      errors::withCauses(fmt::format("{}: {}", ErrHandshakeRejected.message(), err.message()),
                         {ErrHandshakeRejected, err});
  if (state_.waiter()) {
    // The connect or reconnect in progress fails with it.
    (void)state_.settle(rejected);
    return;
  }
  if (rejectionRefreshed_.load()) {
    stopOnRejectedAuth(rejected);
    return;
  }
  if (auto fresh = tokens_->Refresh(); !fresh.ok()) {
    stopOnRejectedAuth(rejected);
    return;
  }
  // The transport's own reconnect picks the fresh token up from the token
  // source.
  rejectionRefreshed_.store(true);
}

std::string Session::serviceSession() {
  auto* held = transport::capability<transport::ServiceSessionHolder>(transport_.get());
  return held ? held->SessionID() : std::string();
}

void Session::handleHTTPReconnected(const std::string& mode) {
  // The HTTP transports repeat the handshake themselves (the new event stream
  // carries the token and the resume token). A service that no longer knows
  // the session (it was restarted) starts a new one, which knows nothing of
  // this client: that one is opened as the first was, with HELLO and AUTH.
  const std::string now = serviceSession();
  bool renewed;
  {
    std::lock_guard lk(openedMu_);
    renewed = !now.empty() && !openedSession_.empty() && now != openedSession_;
  }
  if (renewed && gate_.isOpen()) {
    logger_->info(mode + " stream opened a new session");
    handleTransportReconnected(mode);
    return;
  }
  // Resumed: the downloads under way are given up and the session epoch
  // moves on.
  LostDownloadsReport lost(env_);
  advanceEpoch();
  // The session is open again on the new stream: the app hears so, as after
  // the handshake of the other transports, and the history missed meanwhile
  // is asked for. During Connect's own handshake its ROUTE does that.
  if (!gate_.isOpen() || state_.waiter()) return;
  if (auto h = env_.hooks.onConnect.get()) env_.go("onConnect", h);
  const int told = sentAppState_.exchange(0);
  env_.go("afterConnect", [this, told] { afterConnect(told); });
}

}  // namespace kandro::client
