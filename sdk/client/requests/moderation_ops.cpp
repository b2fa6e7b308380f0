// Moderation operations (frame 128): a request with a fresh id, and a wait of
// at most kModerationTimeout for the reply that carries the same id.
#include "internal/concurrency/select.h"
#include "pkg/frame/frame_types.h"
#include "sdk/client/client.h"
#include "sdk/client/core/message_ids.h"
#include "sdk/client/requests/moderation_errors.h"

namespace kandro::client {

Client::ModerationOutcome Client::ModerationOp(frame::ModerationOp op) {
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
  if (Status s = sendPrioritized(std::move(f)); !s.ok()) return {op, s};

  // Wait for the reply, the time limit, or the end of the client.
  std::optional<frame::ModerationOp> reply;
  (void)concurrency::select(
      {q->recv(reply), concurrency::after(clock_, clock_.deadlineAfter(kModerationTimeout)),
       concurrency::onDone(ctx_)},
      clock_);
  if (!reply && ctx_.done()) return {op, errors::ErrClosed};
  if (!reply) return {op, errors::wrapf(ErrNoAnswer, "moderation {}", op.Op)};
  if (!reply->OK) {
    return {*reply,
            errors::withCauses(fmt::format("moderation {} refused: {}", op.Op, reply->Error),
                               {ErrModerationRefused})};
  }
  return {std::move(*reply), okStatus()};
}

}  // namespace kandro::client
