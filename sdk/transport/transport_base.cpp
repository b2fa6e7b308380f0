#include "sdk/transport/transport_base.h"

#include <algorithm>
#include <optional>
#include <string>

#include "internal/concurrency/select.h"
#include "internal/logger/logger.h"
#include "pkg/frame/frame_types.h"

namespace kandro::transport {

FrameHandler FrameHandlers::forType(frame::FrameType t) {
  std::shared_lock lk(mu);
  return frame::isMediaType(t) ? mediaCb : cb;
}

FrameHandler FrameHandlers::frames() {
  std::shared_lock lk(mu);
  return cb;
}

FrameHandler FrameHandlers::media() {
  std::shared_lock lk(mu);
  return mediaCb;
}

TransportBase::TransportBase() {
  std::tie(ctx_, cancel_) = concurrency::Context::withCancel(concurrency::Context::background());
}

bool TransportBase::IsConnected() { return connected_.load() && !ctx_.done(); }

Status TransportBase::connectOnce(const Status& closed, const Status& again,
                                  const std::function<Status()>& first) {
  std::lock_guard lk(connectMu_);
  if (ctx_.done()) return closed;
  if (started_) return again;
  Status s = first();
  started_ = s.ok();
  return s;
}

void TransportBase::OnFrame(FrameHandler handler) {
  std::unique_lock lk(handlers_.mu);
  handlers_.cb = std::move(handler);
}

void TransportBase::OnMediaFrame(FrameHandler handler) {
  std::unique_lock lk(handlers_.mu);
  handlers_.mediaCb = std::move(handler);
}

void TransportBase::OnReconnect(std::function<void()> handler) {
  std::lock_guard lk(reconnectMu_);
  reconnectCb_ = std::move(handler);
}

void TransportBase::OnConnectionLost(std::function<void()> handler) {
  std::lock_guard lk(reconnectMu_);
  lostCb_ = std::move(handler);
}

std::function<void()> TransportBase::reconnectHandler() {
  std::lock_guard lk(reconnectMu_);
  return reconnectCb_;
}

void TransportBase::reportConnectionLost() {
  std::function<void()> lostHandler;
  {
    std::lock_guard lk(reconnectMu_);
    lostHandler = lostCb_;
  }
  if (lostHandler) lostHandler();
}

void TransportBase::runReconnectLoop(const RedialSteps& r) {
  namespace log = kandro::logger;
  const std::string name(r.name);
  for (;;) {
    std::optional<bool> lost;
    (void)concurrency::select({r.lost.recv(lost), concurrency::onDone(ctx_)}, r.clock);
    if (!lost) return;  // the transport closed
    log::S()->warn(name + " connection lost, starting reconnect");
    reportConnectionLost();
    r.kick.discardPending();
    for (;;) {
      auto [kicked, proceed] = r.kick.wait(ctx_, r.backoff);
      if (!proceed) return;
      if (kicked) r.backoff = r.minBackoff();
      log::S()->info(name + " reconnecting...", {log::duration("backoff", r.backoff)});
      if (Status err = r.dial(); !err.ok()) {
        r.backoff = std::min<std::chrono::nanoseconds>(r.backoff * 2, r.maxBackoff);
        log::S()->warn(name + " reconnect failed",
                       {log::err(err), log::duration("next_backoff", r.backoff)});
        continue;
      }
      if (ctx_.done()) {
        r.dropClosed();
        return;
      }
      r.backoff = r.minBackoff();
      log::S()->info(name + " reconnected successfully");
      r.resume();
      break;
    }
  }
}

}  // namespace kandro::transport
