// SendPath: the client's five bounded send queues (high, audio, normal,
// video, low), the one send loop that writes queued frames to the transport in
// their order of preference, and the heartbeat.
//
// Life: the client creates it with its transport's writer hooks, attaches the
// transport before starting the loops, runs runSendLoop and runHeartbeat on
// its own tasks and calls stop when it closes; stop ends both loops and
// releases a sender waiting for room.
//
// Thread safety: every operation may be called from any thread. Each queue
// has its own lock; the transport is set once, before the loops start.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "internal/concurrency/bounded_queue.h"
#include "internal/concurrency/clock.h"
#include "internal/concurrency/context.h"
#include "internal/errors/result.h"
#include "internal/logger/logger.h"
#include "pkg/frame/frame.h"
#include "sdk/client/core/send_scope.h"
#include "sdk/transport/transport.h"

namespace kandro::client {

KANDRO_SENTINEL inline const Error ErrSendChannelFull = errors::sentinel("send channel full");

// One queued outgoing frame; outboxID names the outbox entry of a message
// frame (empty for every other frame); a frame with a scope is dropped
// unwritten once the scope is no longer live (send_scope.h).
struct PrioritizedFrame {
  frame::FramePtr f;
  std::string outboxID;
  std::shared_ptr<const SendScope> scope;
};

// Queue capacities.
inline constexpr size_t kHighQueue = 128, kNormalQueue = 512, kLowQueue = 4096, kAudioQueue = 128,
                        kVideoQueue = 128;

// What the send path reports back to its owner; both run on the send loop.
struct SendPathEnv {
  std::shared_ptr<logger::Logger> logger;
  concurrency::Clock& clock;
  // The transport refused a queued message frame.
  std::function<void(const std::string& outboxID)> messageRefused;
  // The transport refused a media frame; `tooLarge` when it exceeded the
  // media size limit.
  std::function<void(bool tooLarge)> mediaRefused;
  // The call stream's own media transport; none sends on the main one.
  std::function<std::shared_ptr<transport::Transport>(uint32_t streamID)> mediaTransportFor;
  // An audio frame was queued; the queue then held `depth` frames, and
  // `dropped` when a frame was dropped or refused to make that so.
  std::function<void(size_t depth, bool dropped)> audioQueued;
};

class SendPath {
 public:
  explicit SendPath(SendPathEnv env);
  SendPath(const SendPath&) = delete;
  SendPath& operator=(const SendPath&) = delete;

  // The transport the loop writes to; set once, before the loops start.
  void attach(transport::Transport& transport) { transport_ = &transport; }

  // Queues one frame by its priority lane; "send channel full" when the
  // queue is full. Audio and video frames take the media queues. The end of
  // an upload waits for room instead, until stop.
  Status sendPrioritized(frame::FramePtr f);
  // The same for a frame that belongs to `scope`: the loop writes it only
  // while the scope is live, and drops it otherwise.
  Status sendScoped(frame::FramePtr f, std::shared_ptr<const SendScope> scope);
  // A scope of the connection the transport is on now and of `epoch`, the
  // session epoch of the work that opens it.
  std::shared_ptr<SendScope> openScope(concurrency::Signal epoch);
  // Puts an audio or video frame on its media queue without waiting; a full
  // queue drops its oldest frame instead, so this always succeeds.
  Status queueMedia(frame::FramePtr f);
  // The video frames waiting in their queue, and all of them taken out.
  size_t queuedVideo() const { return mediaCh_.size(); }
  std::vector<frame::FramePtr> takeQueuedVideo();
  // Queues a message frame of the outbox entry `outboxID` on the normal
  // queue; a refusal by the transport is reported through messageRefused.
  Status queueMessage(frame::FramePtr f, std::string outboxID);

  // The send loop: high first, then audio, then normal and video sharing
  // their turns at random, then low; returns after stop.
  void runSendLoop();
  // Queues a heartbeat every interval; returns after stop.
  void runHeartbeat();
  // Ends both loops and every wait for room; later sends of an upload end
  // fail.
  void stop() { cancel_(); }

 private:
  void writeHigh(PrioritizedFrame& r);
  void writeNormal(PrioritizedFrame& r);
  void writeLow(PrioritizedFrame& r);
  void writeMedia(PrioritizedFrame& r);
  // True when `r` belongs to a scope that is no longer live: it is dropped.
  bool stale(const PrioritizedFrame& r);

  SendPathEnv env_;
  transport::Transport* transport_ = nullptr;
  concurrency::Context ctx_;
  concurrency::CancelFunc cancel_;

  concurrency::BoundedQueue<PrioritizedFrame> highCh_{kHighQueue};
  concurrency::BoundedQueue<PrioritizedFrame> normalCh_{kNormalQueue};
  concurrency::BoundedQueue<PrioritizedFrame> lowCh_{kLowQueue};
  concurrency::BoundedQueue<PrioritizedFrame> audioCh_{kAudioQueue};
  concurrency::BoundedQueue<PrioritizedFrame> mediaCh_{kVideoQueue};
};

}  // namespace kandro::client
