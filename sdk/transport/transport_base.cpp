#include "sdk/transport/transport_base.h"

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

std::function<void()> TransportBase::reconnectHandler() {
  std::lock_guard lk(reconnectMu_);
  return reconnectCb_;
}

}  // namespace kandro::transport
