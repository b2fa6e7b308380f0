// The priority send queues of the HTTP transports, generic over the pending
// item each transport keeps (frame type and encoded bytes, at least).
//
// A frame goes to the queue of its priority lane (pkg/frame/priority.h). Audio and video have a
// queue of their own, so that a flood of media can only ever push out older media, never a chat
// frame. Each queue has one worker: the queues post in parallel, and within a
// queue in order.
//
// Thread safety: SendFrame and SendMediaFrame may be called from any thread.
// The closed flag is read under the close lock, which the transport's Close
// holds while it shuts down; waiting for room happens after it is released.
#pragma once

#include <functional>
#include <mutex>
#include <string_view>

#include "internal/concurrency/bounded_queue.h"
#include "internal/concurrency/context.h"
#include "internal/concurrency/task_group.h"
#include "internal/errors/result.h"
#include "pkg/frame/codec.h"
#include "pkg/frame/frame.h"
#include "pkg/frame/priority.h"

namespace kandro::transport {

template <typename Item>
struct SendQueues {
  SendQueues(size_t high, size_t normal, size_t low, size_t media)
      : high(high), normal(normal), low(low), media(media) {}

  // The queue of an ordinary frame of priority `p`.
  concurrency::BoundedQueue<Item>& forPriority(uint8_t p) {
    return frame::forLane(frame::laneOf(p), high, normal, low);
  }

  concurrency::BoundedQueue<Item> high;
  concurrency::BoundedQueue<Item> normal;
  concurrency::BoundedQueue<Item> low;
  concurrency::BoundedQueue<Item> media;
};

// The closed flag and its lock, as the transport's Close sets it.
struct CloseState {
  std::mutex mu;
  bool closed = false;  // guarded by mu
  bool isClosed() {
    std::lock_guard lk(mu);
    return closed;
  }
};

// Encodes `f` and waits until its queue takes the item. Fails with "<name>
// transport closed" when closed (before encoding) or when `ctx` ends while
// waiting, and with "frame encode failed: ..." when the codec refuses the
// frame. The caller keeps its frame.
template <typename Item, typename MakeItem>
Status SendFrame(const concurrency::Context& ctx, CloseState& closeState, const frame::Frame& f,
                 SendQueues<Item>& queues, MakeItem makeItem, std::string_view name) {
  if (closeState.isClosed()) return errors::format("{} transport closed", name);
  auto enc = frame::EncodePooled(f);
  if (!enc.ok()) return errors::wrap(enc.error(), "frame encode failed");
  Item item = makeItem(f.Type, std::move(*enc));
  if (!queues.forPriority(f.GetPriority()).push(item, ctx).ok()) {
    return errors::format("{} transport closed", name);
  }
  return okStatus();
}

// Queues an audio or video frame without waiting: a full media queue drops its
// oldest entry. Fails only when closed or when the frame cannot be encoded.
template <typename Item, typename MakeItem>
Status SendMediaFrame(CloseState& closeState, const frame::Frame& f, SendQueues<Item>& queues,
                      MakeItem makeItem, std::string_view name) {
  if (closeState.isClosed()) return errors::format("{} transport closed", name);
  auto enc = frame::EncodePooled(f);
  if (!enc.ok()) return errors::wrap(enc.error(), "frame encode failed");
  (void)queues.media.pushDropOldest(makeItem(f.Type, std::move(*enc)));
  return okStatus();
}

// Starts one task per queue, each running worker(queue) until it returns.
template <typename Item>
void startSendWorkers(concurrency::TaskGroup& group,
                      const std::function<void(concurrency::BoundedQueue<Item>&)>& worker,
                      SendQueues<Item>& queues) {
  group.spawn("send worker high", [worker, &queues] { worker(queues.high); });
  group.spawn("send worker normal", [worker, &queues] { worker(queues.normal); });
  group.spawn("send worker low", [worker, &queues] { worker(queues.low); });
  group.spawn("send worker media", [worker, &queues] { worker(queues.media); });
}

}  // namespace kandro::transport
