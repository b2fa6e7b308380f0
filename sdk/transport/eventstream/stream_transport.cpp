#include "sdk/transport/eventstream/stream_transport.h"

#include "internal/concurrency/select.h"
#include "sdk/transport/errors.h"

namespace kandro::transport {

using concurrency::onDone;
using concurrency::onSignal;
using concurrency::select;

EventStreamTransport::EventStreamTransport(std::string name, std::string resumeToken)
    : name_(std::move(name)), resumeToken_(std::move(resumeToken)) {
  std::tie(ctx_, cancel_) = concurrency::Context::withCancel(concurrency::Context::background());
}

Status EventStreamTransport::WaitConnected(const concurrency::Context& ctx) {
  const concurrency::Signal& rejected = authRejected_.signal();
  for (;;) {
    if (connectedCh_.released()) return okStatus();
    if (rejected.released()) return ErrTokenRejected;
    if (ctx_.done()) return errors::format("{} transport closed", name_);
    if (ctx.done()) return ctx.err();
    (void)select({onSignal(connectedCh_), onSignal(rejected), onDone(ctx), onDone(ctx_)},
                 ctx.clock());
  }
}

void EventStreamTransport::OnFrame(FrameHandler handler) {
  std::unique_lock lk(handlers_.mu);
  handlers_.cb = std::move(handler);
}

void EventStreamTransport::OnMediaFrame(FrameHandler handler) {
  std::unique_lock lk(handlers_.mu);
  handlers_.mediaCb = std::move(handler);
}

void EventStreamTransport::OnReconnect(std::function<void()> handler) {
  std::lock_guard lk(reconnectMu_);
  reconnectCb_ = std::move(handler);
}

void EventStreamTransport::OnAuthRejected(std::function<void()> handler) {
  authRejected_.setCallback(std::move(handler));
}

std::function<void()> EventStreamTransport::reconnectHandler() {
  std::lock_guard lk(reconnectMu_);
  return reconnectCb_;
}

std::string EventStreamTransport::ResumeToken() {
  std::lock_guard lk(resumeMu_);
  return resumeToken_;
}

std::string EventStreamTransport::SessionID() {
  std::lock_guard lk(sessionMu_);
  return sessionID_;
}

void EventStreamTransport::setResumeToken(const std::string& token) {
  std::lock_guard lk(resumeMu_);
  resumeToken_ = token;
}

void EventStreamTransport::setSessionID(const std::string& id) {
  std::lock_guard lk(sessionMu_);
  sessionID_ = id;
}

}  // namespace kandro::transport
