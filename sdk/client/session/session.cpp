// Closing, app state and presence, the own id, hooks, and the client's
// background work.
#include <exception>

#include <boost/stacktrace.hpp>

#include "internal/logger/logger.h"
#include "pkg/frame/frame_types.h"
#include "sdk/client/client.h"
#include "sdk/transport/factory/create_transport.h"

namespace kandro::client {

namespace log = kandro::logger;

Status Client::Close() {
  std::call_once(closeOnce_, [this] {
    // Pending relay batches are written while the transport is still open.
    relay_.flushAllBatchersOnClose(transport_.get());
    // The lifetime ends first: the loops, the heartbeat and every wait see it.
    cancel_();
    if (auto keys = keyManager()) keys->stop();
    sendPath_.stop();
    timers_.stop();
    recvMediaCh_.close();
    closeErr_ = transport_ ? transport_->Close() : okStatus();
    loops_.joinAll();
    tasks_.joinAll();
    files_.closeFileTransfers();
  });
  return closeErr_;
}

std::string Client::ActiveTransportMode() { return transport::ModeOf(transport_.get()); }

Status Client::SetAppBackground(bool background) {
  appBackground_.store(background);
  return sendAppState(background);
}

Status Client::sendAppState(bool background) {
  frame::PresenceStatus p;
  p.Status = background ? "background" : "foreground";
  auto json = frame::encodeJson(p);
  if (!json.ok()) return json.error();
  frame::FramePtr f = frame::GetFrame();
  f->Type = frame::FramePresence;
  f->SetPriority(1);
  f->Payload = frame::PayloadBytes::own(std::vector<uint8_t>(json->begin(), json->end()));
  return sendPrioritized(std::move(f));
}

Status Client::SetPresence(bool online) {
  frame::PresenceStatus p;
  p.UserID = SelfID();
  p.Online = online;
  p.LastSeen = clock_.unixNanos() / 1'000'000;
  auto json = frame::encodeJson(p);
  if (!json.ok()) return errors::wrap(json.error(), "failed to marshal presence");
  frame::FramePtr f = frame::GetFrame();
  f->Type = frame::FramePresence;
  f->Payload = frame::PayloadBytes::own(std::vector<uint8_t>(json->begin(), json->end()));
  return sendPrioritized(std::move(f));
}

std::string Client::SelfID() {
  if (std::string self = session_.selfID(); !self.empty()) return self;
  return options_.UserID == "default-user" ? std::string() : options_.UserID;
}

frame::HelloLimits Client::ServerLimits() const { return server_.limits(); }

std::string Client::ModerationAccount() const { return server_.moderation(); }

void Client::OnConnect(std::function<void()> h) { hooks_.onConnect.set(std::move(h)); }
void Client::OnDisconnect(std::function<void(const Error&)> h) {
  hooks_.onDisconnect.set(std::move(h));
}
void Client::OnMessageSent(std::function<void(const std::string&)> h) {
  hooks_.onMessageSent.set(std::move(h));
}
void Client::OnOperationError(std::function<void(frame::FrameType, const std::string&)> h) {
  hooks_.onOperationError.set(std::move(h));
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
