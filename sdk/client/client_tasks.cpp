// The client's life: starting the loops, closing once, and the background
// tasks that run the app's callbacks.
#include <exception>

#include <boost/stacktrace.hpp>

#include "internal/logger/logger.h"
#include "sdk/client/client.h"

namespace kandro::client {

namespace log = kandro::logger;

Status Client::Connect() {
  groups_.dropGroupTurns();
  if (Status s = session_.connect(); !s.ok()) return s;
  Start();
  return okStatus();
}

void Client::Start() {
  if (started_.exchange(true)) return;
  loops_.spawn("received media", [this] { dispatch_.runReceivedMedia(); });
  loops_.spawn("send loop", [this] { sendPath_.runSendLoop(); });
  loops_.spawn("heartbeat", [this] { sendPath_.runHeartbeat(); });
}

Status Client::Close() {
  std::call_once(closeOnce_, [this] {
    // Pending relay batches are written while the transport is still open.
    relay_.flushAllBatchersOnClose(session_.transport());
    // The lifetime ends first: the loops, the heartbeat and every wait see it.
    cancel_();
    groups_.stop();
    // The call connections drain what was already sent (a few seconds at most).
    calls_.closeEscalations();
    keys_.stop();
    sendPath_.stop();
    timers_.stop();
    dispatch_.closeReceivedMedia();
    closeErr_ = session_.closeTransport();
    loops_.joinAll();
    tasks_.joinAll();
    files_.closeFileTransfers();
  });
  return closeErr_;
}

void Client::logFault(std::string_view name, std::string_view what) {
  if (!logger_) return;
  logger_->error(
      "panic in async frame callback",
      {log::str("handler", name), log::str("recovered", what),
       log::str("stack", boost::stacktrace::to_string(boost::stacktrace::stacktrace()))});
}

void Client::safeGo(std::string name, std::function<void()> work) {
  // The task group catches a fault and reports it to logFault.
  (void)tasks_.spawn(std::move(name), std::move(work));
}

}  // namespace kandro::client
