// The receive side shared by the HTTP transports: frame events and POST
// answers become pooled frames in one bounded receive queue, and one
// dispatcher task drains it into the handlers the client registered.
//
// Thread safety: the queue takes any number of producers (the stream reader,
// the POST workers); one ReceiveLoop consumes it. Handlers are read under the
// shared side of `FrameHandlers::mu` and run on the dispatcher, one frame at a
// time, in queue order.
#pragma once

#include <shared_mutex>
#include <string_view>

#include "internal/concurrency/bounded_queue.h"
#include "internal/concurrency/context.h"
#include "pkg/frame/frame.h"
#include "sdk/transport/transport.h"
#include "sdk/transport/transport_base.h"

namespace kandro::transport {

using ReceiveQueue = concurrency::BoundedQueue<frame::FramePtr>;

// Decodes the data of one frame event (base64 of the whole encoded frame; line
// feeds between data lines are dropped) and queues the frame. Bad base64 and
// bad frames are logged and skipped.
void processSSEFrame(const concurrency::Context& ctx, std::string_view data, ReceiveQueue& q);

// Queues one received frame. Audio and video frames go in only when there is
// room at once (otherwise they are dropped); other frames wait for room. False
// when the frame was dropped because `ctx` ended.
bool deliverReceived(const concurrency::Context& ctx, ReceiveQueue& q, frame::FramePtr f);

// The dispatcher: hands each queued frame to the media handler (types 74, 75)
// or the frame handler; frames without a handler go back to the pool. Returns
// when `ctx` ends or the queue is closed and drained.
void ReceiveLoop(const concurrency::Context& ctx, ReceiveQueue& q, FrameHandlers& handlers);

}  // namespace kandro::transport
