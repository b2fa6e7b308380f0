// The send queues, the one send loop that writes queued frames, and the
// heartbeat.
#include <optional>

#include "internal/concurrency/select.h"
#include "internal/config/config.h"
#include "pkg/frame/frame_types.h"
#include "pkg/frame/priority.h"
#include "sdk/client/sendpath/send_path.h"
#include "sdk/transport/errors.h"
#include "sdk/transport/send_credit.h"

namespace kandro::client {

using concurrency::after;
using concurrency::onDone;
using concurrency::select;
using concurrency::trySelect;
namespace log = kandro::logger;

SendPath::SendPath(SendPathEnv env) : env_(std::move(env)) {
  std::tie(ctx_, cancel_) = concurrency::Context::withCancel(concurrency::Context::background());
}

Status SendPath::sendPrioritized(frame::FramePtr f) { return sendScoped(std::move(f), nullptr); }

Status SendPath::sendScoped(frame::FramePtr f, std::shared_ptr<const SendScope> scope) {
  if (!f) return errors::make("nil frame");
  if (frame::isMediaType(f->Type)) return queueMedia(std::move(f));
  auto& q = frame::forLane(frame::laneOf(*f), highCh_, normalCh_, lowCh_);
  const bool fileEnd = f->Type == frame::FrameFileUploadEnd;
  PrioritizedFrame r{std::move(f), {}, std::move(scope)};
  if (fileEnd) {
    // The end of an upload waits for room instead of failing.
    if (!q.push(r, ctx_).ok()) return errors::make("client closing: could not send FileEnd");
    return okStatus();
  }
  if (!q.tryPush(r)) return ErrSendChannelFull;  // r.f goes back to the pool here
  return okStatus();
}

std::shared_ptr<SendScope> SendPath::openScope(concurrency::Signal epoch) {
  auto* counter = transport::capability<transport::ConnectionCounter>(transport_);
  return std::make_shared<SendScope>(counter ? counter->ConnID() : 0, std::move(epoch));
}

bool SendPath::stale(const PrioritizedFrame& r) {
  if (!r.scope) return false;
  auto* counter = transport::capability<transport::ConnectionCounter>(transport_);
  if (r.scope->liveOn(counter ? counter->ConnID() : 0)) return false;
  env_.logger->debug("dropping a frame of an ended transfer or of a replaced connection",
                     {log::integer("type", r.f->Type)});
  return true;
}

Status SendPath::queueMedia(frame::FramePtr f) {
  auto& q = f->Type == frame::FrameAudio ? audioCh_ : mediaCh_;
  // Live media is worth more than what waits: a full queue drops its oldest
  // frame (back to the pool) to make room.
  const bool audio = &q == &audioCh_;
  size_t depth = 0;
  const bool dropped =
      q.pushDropOldest(PrioritizedFrame{std::move(f), {}, nullptr}, &depth).has_value();
  if (audio && env_.audioQueued) env_.audioQueued(depth, dropped);
  return okStatus();
}

std::vector<frame::FramePtr> SendPath::takeQueuedVideo() {
  std::vector<frame::FramePtr> out;
  for (auto& r : mediaCh_.drain()) out.push_back(std::move(r.f));
  return out;
}

Status SendPath::queueMessage(frame::FramePtr f, std::string outboxID) {
  PrioritizedFrame r{std::move(f), std::move(outboxID), nullptr};
  if (!normalCh_.tryPush(r)) return ErrSendChannelFull;
  return okStatus();
}

namespace {

// One turn's pick: at most one entry, in the slot of its queue.
struct Turn {
  std::optional<PrioritizedFrame> high, audio, normal, video, low;
  bool took() const { return high || audio || normal || video || low; }
};

}  // namespace

void SendPath::runSendLoop() {
  // This loop is where the client's frames are sorted by priority. A transport
  // that queues frames for a writer of its own is handed the next one only
  // when it is ready for more, so that frames wait here, where a later frame
  // of a higher priority still goes first, and never enough of them wait in
  // the transport to be reordered there. Media frames go at once.
  auto* credit = transport::capability<transport::SendCredit>(transport_);
  const auto readyForMore = [credit] {
    return credit == nullptr || trySelect({credit->ReadyForMore()}) >= 0;
  };
  for (;;) {
    if (ctx_.done()) return;
    // Each turn takes at most one entry; a turn that takes none ends the
    // loop, finds the queue it woke for empty or finds the transport ready.
    Turn t;
    if (readyForMore()) {
      // High first, then audio, then normal and video sharing their turns at
      // random, and low only when nothing else waits.
      t.high = highCh_.tryPop();
      if (!t.took()) t.audio = audioCh_.tryPop();
      if (!t.took()) (void)trySelect({normalCh_.recv(t.normal), mediaCh_.recv(t.video)});
      if (!t.took()) t.low = lowCh_.tryPop();
      if (!t.took()) {
        // Nothing is ready: wait for whichever comes first.
        (void)select({highCh_.recv(t.high), normalCh_.recv(t.normal), lowCh_.recv(t.low),
                      audioCh_.recv(t.audio), mediaCh_.recv(t.video), onDone(ctx_)},
                     env_.clock);
      }
    } else {
      // Only media until the transport is ready for more.
      t.audio = audioCh_.tryPop();
      if (!t.took()) t.video = mediaCh_.tryPop();
      if (!t.took()) {
        (void)select(
            {credit->ReadyForMore(), audioCh_.recv(t.audio), mediaCh_.recv(t.video), onDone(ctx_)},
            env_.clock);
      }
    }

    if (t.high) {
      if (!stale(*t.high)) writeHigh(*t.high);
    } else if (t.audio) {
      writeMedia(*t.audio);
    } else if (t.normal) {
      if (!stale(*t.normal)) writeNormal(*t.normal);
    } else if (t.video) {
      writeMedia(*t.video);
    } else if (t.low) {
      if (!stale(*t.low)) writeLow(*t.low);
    }
  }
}

void SendPath::writeHigh(PrioritizedFrame& r) {
  if (Status s = transport_->SendFrame(*r.f); !s.ok()) {
    env_.logger->warn("high send failed", {log::err(s), log::integer("type", r.f->Type)});
  }
}

void SendPath::writeNormal(PrioritizedFrame& r) {
  if (Status s = transport_->SendFrame(*r.f); !s.ok()) {
    env_.logger->warn("normal send failed", {log::err(s), log::integer("type", r.f->Type)});
    if (!r.outboxID.empty()) env_.messageRefused(r.outboxID);
  }
}

void SendPath::writeLow(PrioritizedFrame& r) {
  if (Status s = transport_->SendFrame(*r.f); !s.ok()) {
    env_.logger->warn("low send failed", {log::err(s), log::integer("type", r.f->Type)});
  }
}

void SendPath::writeMedia(PrioritizedFrame& r) {
  // A call stream with its own connection sends there; the rest goes on the
  // main transport's media path.
  std::shared_ptr<transport::Transport> own =
      env_.mediaTransportFor ? env_.mediaTransportFor(r.f->StreamID) : nullptr;
  transport::Transport& out = own ? *own : *transport_;
  if (Status s = out.SendFrameMedia(*r.f); !s.ok()) {
    env_.mediaRefused(errors::is(s, transport::ErrMediaTooLarge));
  }
}

void SendPath::runHeartbeat() {
  const auto interval =
      config::GetDuration("sdk.client.heartbeat_interval", std::chrono::seconds(10));
  auto next = env_.clock.deadlineAfter(interval);
  for (;;) {
    // Wait for the next beat or the end of the send path.
    (void)select({after(env_.clock, next), onDone(ctx_)}, env_.clock);
    if (ctx_.done()) return;
    next = env_.clock.deadlineAfter(interval);
    frame::FramePtr f = frame::GetFrame();
    f->Type = frame::FrameHeartbeat;
    f->SetPriority(1);
    if (Status s = sendPrioritized(std::move(f)); !s.ok()) {
      env_.logger->warn("heartbeat enqueue failed", {log::err(s)});
    }
  }
}

}  // namespace kandro::client
