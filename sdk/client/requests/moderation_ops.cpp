// Moderation operations (frame 128): a request with a fresh id, and a wait of
// at most kModerationTimeout for the reply that carries the same id.
#include <fmt/format.h>

#include "internal/concurrency/select.h"
#include "pkg/frame/frame_types.h"
#include "sdk/client/core/message_ids.h"
#include "sdk/client/core/no_answer.h"
#include "sdk/client/requests/moderation_errors.h"
#include "sdk/client/requests/requests.h"

namespace kandro::client {

ModerationOutcome Requests::ModerationOp(frame::ModerationOp op) {
  op.ReqID = newMessageID();
  auto json = frame::encodeJson(op);
  if (!json.ok()) return {op, json.error()};

  auto q = moderationOps_.add(op.ReqID);
  struct Unregister {
    ModerationWaits& waits;
    const std::string& id;
    ~Unregister() { waits.remove(id); }
  } unregister{moderationOps_, op.ReqID};

  frame::FramePtr f = frame::GetFrame();
  f->Type = frame::FrameModerationOp;
  f->Flags = 0;  // normal priority
  f->StreamID = 0;
  f->Payload = frame::PayloadBytes::copyOf(*json);
  if (Status s = env_.send(std::move(f)); !s.ok()) return {op, s};

  // Wait for the reply, the time limit, or the end of the client.
  std::optional<frame::ModerationOp> reply;
  (void)concurrency::select(
      {q->recv(reply), concurrency::after(env_.clock, env_.clock.deadlineAfter(kModerationTimeout)),
       concurrency::onDone(env_.ctx)},
      env_.clock);
  if (!reply && env_.ctx.done()) return {op, errors::ErrClosed};
  if (!reply) return {op, errors::wrapf(ErrNoAnswer, "moderation {}", op.Op)};
  if (!reply->OK) {
    return {*reply,
            errors::withCauses(fmt::format("moderation {} refused: {}", op.Op, reply->Error),
                               {ErrModerationRefused})};
  }
  return {std::move(*reply), okStatus()};
}

}  // namespace kandro::client
