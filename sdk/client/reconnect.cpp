// After a transport reconnected by itself: open the session again on the new
// connection, and decide what a refused authentication means.
#include "internal/logger/logger.h"
#include "sdk/client/client.h"
#include "sdk/transport/errors.h"

namespace kandro::client {

namespace log = kandro::logger;

bool isAuthRejection(const Error& err) {
  if (errors::is(err, transport::ErrTokenRejected)) return true;
  std::string text = err.message();
  return text.find("authentication failed") != std::string::npos ||
         text.find("Unauthenticated") != std::string::npos;
}

void Client::stopOnRejectedAuth(const Error& err) {
  if (transport_) (void)transport_->Close();
  if (auto h = hooks_.onDisconnect.get()) h(err);
}

void Client::handleTransportReconnected() {
  const std::string mode = ActiveTransportMode();
  bool waiting;
  {
    std::shared_lock lk(mu_);
    waiting = handshakeWaitCh_ != nullptr;
  }
  if (waiting) {
    // The connect in progress continues on the new connection.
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
  Status s = performHandshake();
  if (s.ok()) {
    rejectionRefreshed_.store(false);
    nonAuthRefusals_.store(0);
    advanceSessionEpoch();
    return;
  }
  logger_->warn(mode + " reconnect handshake failed", {log::err(s)});
  auto disconnect = [&](const Error& e) {
    if (auto h = hooks_.onDisconnect.get()) h(errors::wrap(e, "reconnect handshake failed"));
  };
  if (!errors::is(s, ErrHandshakeRejected)) {
    disconnect(s);
    return;
  }
  if (!isAuthRejection(s)) {
    if (nonAuthRefusals_.fetch_add(1) + 1 >= 3) {
      nonAuthRefusals_.store(0);
      disconnect(s);
    }
    return;
  }
  if (rejectionRefreshed_.load()) {
    stopOnRejectedAuth(errors::wrap(s, "reconnect handshake failed"));
    return;
  }
  if (auto fresh = tokens_->Refresh(); !fresh.ok()) {
    stopOnRejectedAuth(errors::wrap(s, "reconnect handshake failed"));
    return;
  }
  rejectionRefreshed_.store(true);
  if (!transport_->IsConnected()) return;
  if (counter && counter->ConnID() != connID) return;
  Status again = performHandshake();
  if (again.ok()) {
    rejectionRefreshed_.store(false);
    advanceSessionEpoch();
    return;
  }
  logger_->warn(mode + " reconnect handshake failed with a fresh token", {log::err(again)});
  if (errors::is(again, ErrHandshakeRejected) && isAuthRejection(again)) {
    stopOnRejectedAuth(errors::wrap(again, "reconnect handshake failed"));
  }
}

}  // namespace kandro::client
