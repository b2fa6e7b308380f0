// The send queues, the one send loop that writes queued frames, the heartbeat
// and the received-media loop.
#include "internal/config/config.h"
#include "internal/logger/logger.h"
#include "pkg/frame/frame_types.h"
#include "pkg/frame/priority.h"
#include "sdk/client/client.h"
#include "sdk/transport/errors.h"

namespace kandro::client {

using concurrency::onDone;
using concurrency::select;
using concurrency::trySelect;
namespace log = kandro::logger;

Status Client::sendPrioritized(frame::FramePtr f) {
  if (!f) return errors::make("nil frame");
  if (frame::isMediaType(f->Type)) return queueMedia(std::move(f));
  auto& q = frame::forLane(frame::laneOf(*f), highCh_, normalCh_, lowCh_);
  const bool fileEnd = f->Type == frame::FrameFileUploadEnd;
  PrioritizedFrame r{std::move(f), {}};
  if (fileEnd) {
    // The end of an upload waits for room instead of failing.
    if (!q.push(r, ctx_).ok()) return errors::make("client closing: could not send FileEnd");
    return okStatus();
  }
  if (!q.tryPush(r)) return ErrSendChannelFull;  // r.f goes back to the pool here
  return okStatus();
}

Status Client::queueMedia(frame::FramePtr f) {
  auto& q = f->Type == frame::FrameAudio ? audioCh_ : mediaCh_;
  PrioritizedFrame r{std::move(f), {}};
  if (!q.tryPush(r)) return ErrSendChannelFull;
  return okStatus();
}

void Client::sendLoop() {
  for (;;) {
    if (ctx_.done()) return;
    std::optional<PrioritizedFrame> hi, au, no, vi, lo;
    if ((hi = highCh_.tryPop())) {
      writeHigh(*hi);
      continue;
    }
    if ((au = audioCh_.tryPop())) {
      writeMedia(*au);
      continue;
    }
    // Normal traffic and video share their turns at random.
    switch (trySelect({normalCh_.recv(no), mediaCh_.recv(vi)})) {
      case 0:
        writeNormal(*no);
        continue;
      case 1:
        writeMedia(*vi);
        continue;
      default:
        break;
    }
    if ((lo = lowCh_.tryPop())) {
      writeLow(*lo);
      continue;
    }
    switch (select({highCh_.recv(hi), normalCh_.recv(no), lowCh_.recv(lo), audioCh_.recv(au),
                    mediaCh_.recv(vi), onDone(ctx_)},
                   clock_)) {
      case 0:
        if (hi) writeHigh(*hi);
        break;
      case 1:
        if (no) writeNormal(*no);
        break;
      case 2:
        if (lo) writeLow(*lo);
        break;
      case 3:
        if (au) writeMedia(*au);
        break;
      case 4:
        if (vi) writeMedia(*vi);
        break;
      default:
        return;
    }
  }
}

void Client::writeHigh(PrioritizedFrame& r) {
  if (Status s = transport_->SendFrame(*r.f); !s.ok()) {
    logger_->warn("high send failed", {log::err(s), log::integer("type", r.f->Type)});
  }
}

void Client::writeNormal(PrioritizedFrame& r) {
  if (Status s = transport_->SendFrame(*r.f); !s.ok()) {
    logger_->warn("normal send failed", {log::err(s), log::integer("type", r.f->Type)});
    if (!r.outboxID.empty()) outboxRefused(r.outboxID);
  }
}

void Client::writeLow(PrioritizedFrame& r) {
  if (Status s = transport_->SendFrame(*r.f); !s.ok()) {
    logger_->warn("low send failed", {log::err(s), log::integer("type", r.f->Type)});
  }
}

void Client::writeMedia(PrioritizedFrame& r) {
  // Calls will route media through their own connection when they have one;
  // until then it goes on the main transport's media path.
  if (Status s = transport_->SendFrameMedia(*r.f); !s.ok()) {
    calls_.countVideoSendFailure(errors::is(s, transport::ErrMediaTooLarge));
  }
}

void Client::heartbeatLoop() {
  const auto interval =
      config::GetDuration("sdk.client.heartbeat_interval", std::chrono::seconds(10));
  auto next = clock_.deadlineAfter(interval);
  for (;;) {
    if (select({concurrency::after(clock_, next), onDone(ctx_)}, clock_) != 0) return;
    next = clock_.deadlineAfter(interval);
    frame::FramePtr f = frame::GetFrame();
    f->Type = frame::FrameHeartbeat;
    f->SetPriority(1);
    if (Status s = sendPrioritized(std::move(f)); !s.ok()) {
      logger_->warn("heartbeat enqueue failed", {log::err(s)});
    }
  }
}

void Client::offerReceivedMedia(frame::FramePtr f) {
  // A full (or closed) queue drops the frame; it goes back to the pool.
  (void)recvMediaCh_.tryPush(f);
}

void Client::receivedMediaLoop() {
  for (;;) {
    auto f = recvMediaCh_.pop(concurrency::Context::background());
    if (!f.ok() || !*f) return;
    // Calls take received media from here once they exist.
    auto handler = hooks_.onMediaFrame.get();
    if (handler) handler(std::move(*f));
  }
}

}  // namespace kandro::client
