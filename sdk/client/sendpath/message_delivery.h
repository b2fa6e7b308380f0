// MessageDelivery: the chat messages on their way to the service. It keeps
// each in the outbox until the service's delivery receipt names it, queues its
// frame on the send path, retries a refused one after the outbox's delay,
// resends every unacknowledged one when a new session begins, and tells the
// app what each receipt says: sent, refused (status 128), and for a group
// message its sequence number, in arrival order on the client's group
// callback queue.
//
// Thread safety: every operation may be called from any thread. The outbox
// has its own lock, never held while a callback runs. Retry timers run on the client's timer queue,
// which the client stops before MessageDelivery is destroyed; the receipts arrive on the client's
// reading task.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "internal/concurrency/context.h"
#include "internal/concurrency/timer_queue.h"
#include "internal/errors/result.h"
#include "internal/logger/logger.h"
#include "pkg/frame/frame.h"
#include "pkg/frame/records_message.h"
#include "sdk/client/core/frame_routes.h"
#include "sdk/client/core/hooks.h"
#include "sdk/client/sendpath/outbox.h"
#include "sdk/client/sendpath/send_path.h"

namespace kandro::client {

// The service refused a message (delivery receipt with status 128).
KANDRO_SENTINEL inline const Error ErrAccountSuspended = errors::sentinel("account suspended");
KANDRO_SENTINEL inline const Error ErrBlocked = errors::sentinel("blocked by Kandro");

// What the message delivery uses of the rest of the client.
struct MessageDeliveryEnv {
  Hooks& hooks;
  std::shared_ptr<logger::Logger> logger;
  // The queues the message frames go out on.
  SendPath& sendPath;
  // The client's timer queue (the retry timers).
  concurrency::TimerQueue& timers;
  // The client's lifetime: ends when the client closes.
  const concurrency::Context& ctx;
  // Whether the transport is connected now.
  std::function<bool()> connected;
  // Runs an app hook on a background task of the client under `name`.
  std::function<void(std::string name, std::function<void()> work)> go;
  // Queues a call on the client's group callback queue, in order with the
  // other group callbacks.
  std::function<void(const std::string& name, std::function<void()> call)> groupCall;
};

class MessageDelivery {
 public:
  explicit MessageDelivery(MessageDeliveryEnv env);
  MessageDelivery(const MessageDelivery&) = delete;
  MessageDelivery& operator=(const MessageDelivery&) = delete;

  // Registers the delivery receipts (frame 14).
  void ownFrames(FrameRoutes& routes);

  // Keeps the message in the outbox and queues its frame; a full queue
  // leaves it in the outbox, which sends it again later. Fails only when the
  // outbox refuses it.
  Status send(const frame::MessageHeader& header, std::span<const uint8_t> body);
  // Queues the frame of a message (a group message for a "g-" target) on the
  // normal queue, without the outbox.
  Status enqueueMessage(const frame::MessageHeader& header, std::span<const uint8_t> body);
  // The frame of outbox entry `id` was refused: schedules its retry when the
  // outbox asks for one.
  void outboxRefused(const std::string& id);
  // A new session: resends every unacknowledged message.
  void flushOutbox();
  // The transport could not write this encoded frame; a message frame counts
  // as refused.
  void transportSendFailed(std::span<const uint8_t> raw);
  // The ids of the messages not acknowledged yet, oldest first.
  std::vector<std::string> pendingIDs() const;

  Outbox& outbox() { return outbox_; }

 private:
  void retransmit(const OutboxEntry& e);
  void handleDeliveryReceipt(const frame::Frame& f);

  MessageDeliveryEnv env_;
  Outbox outbox_;
};

}  // namespace kandro::client
