// Group operation requests and replies: sending with or without waiting,
// the waiters by request id, and the handling of every reply (busy resend,
// end of the query turn, catch-up after create or join, ordered delivery).
#include <array>
#include <string_view>

#include "pkg/frame/frame_types.h"
#include "pkg/frame/json_record.h"
#include "sdk/client/core/message_ids.h"
#include "sdk/client/groups/groups.h"

namespace kandro::client {

bool isGroupQueryOp(const std::string& op) {
  static constexpr std::array<std::string_view, 7> queries = {
      "info", "post", "sync", "common", "history", "members", "reactions"};
  for (auto q : queries) {
    if (op == q) return true;
  }
  return false;
}

Groups::Groups(GroupsEnv env)
    : env_(std::move(env)),
      turns_(GroupTurnsEnv{[this](const std::vector<uint8_t>& p) { return sendOpBytes(p); },
                           env_.timers, env_.spawn}),
      calls_(env_.spawn, env_.logger) {}

void Groups::ownFrames(FrameRoutes& routes) {
  routes.own("groups", {frame::FrameGroupOp},
             [this](const frame::Frame& f) { handleGroupOpReply(f); });
  routes.own("groups", {frame::FrameGroupMessage},
             [this](const frame::Frame& f) { handleGroupMessage(f); });
  routes.own("groups", {frame::FrameGroupTyping},
             [this](const frame::Frame& f) { handleGroupTyping(f); });
}

void Groups::stop() {
  calls_.stop();
  turns_.drop();
}

Status Groups::sendOpBytes(const std::vector<uint8_t>& payload) {
  frame::FramePtr f = frame::GetFrame();
  f->Type = frame::FrameGroupOp;
  f->SetPriority(0);
  f->Payload = frame::PayloadBytes::copyOf(std::span<const uint8_t>(payload));
  return env_.send(std::move(f));
}

Status Groups::sendGroupOpFrame(const frame::GroupOpPayload& req, std::vector<uint8_t> payload) {
  if (isGroupQueryOp(req.Op)) return turns_.submit(req.ReqID, std::move(payload));
  // Kept before the request leaves, as its reply may come at once.
  if (req.Op == "add") asked_.keep(req.ReqID, {req.RoomID, req.Members});
  Status s = sendOpBytes(payload);
  if (!s.ok()) asked_.drop(req.ReqID);
  return s;
}

namespace {

// Gives the request a fresh id and encodes it.
Result<std::vector<uint8_t>> prepareRequest(frame::GroupOpPayload& req) {
  req.ReqID = newMessageID();
  auto json = frame::encodeJson(req);
  if (!json.ok()) return errors::wrap(json.error(), "group request");
  return std::vector<uint8_t>(json->begin(), json->end());
}

}  // namespace

GroupRequestSent Groups::SendGroupOp(frame::GroupOpPayload req) {
  if (!env_.usable()) return {"", ErrGroupsUnsupported};
  auto payload = prepareRequest(req);
  if (!payload.ok()) return {"", payload.error()};
  return {req.ReqID, sendGroupOpFrame(req, std::move(*payload))};
}

GroupAnswer<frame::GroupOpPayload> Groups::GroupOp(frame::GroupOpPayload req) {
  const concurrency::Duration limit =
      isGroupQueryOp(req.Op) ? concurrency::Duration(kQueryLimit) : concurrency::Duration(kOpLimit);
  return groupOpWithin(std::move(req), limit);
}

GroupAnswer<frame::GroupOpPayload> Groups::groupOpWithin(frame::GroupOpPayload req,
                                                         concurrency::Duration limit) {
  if (!env_.usable()) return {{}, ErrGroupsUnsupported};
  auto payload = prepareRequest(req);
  if (!payload.ok()) return {{}, payload.error()};
  auto slot = waiters_.add(req.ReqID);
  // A reply that comes after the wait ended hands no keys to anybody.
  struct Leave {
    GroupOpWaiters& w;
    AskedMembers& asked;
    const std::string& id;
    ~Leave() {
      w.remove(id);
      asked.drop(id);
    }
  } leave{waiters_, asked_, req.ReqID};
  if (Status s = sendGroupOpFrame(req, std::move(*payload)); !s.ok()) return {{}, s};

  std::optional<frame::GroupOpPayload> got;
  (void)concurrency::select(
      {slot->recv(got), concurrency::after(env_.clock, env_.clock.deadlineAfter(limit)),
       concurrency::onDone(env_.ctx)},
      env_.clock);
  // A closing client ends its waits at once, so no task waits out its limit.
  if (!got && env_.ctx.done()) return {{}, errors::ErrClosed};
  if (!got) return {{}, errors::format("group {}: no answer from the server", req.Op)};
  if (got->OK) return {std::move(*got), okStatus()};
  Error refused = errors::format("group {} refused: {}", req.Op, got->Error);
  return {std::move(*got), refused};
}

void Groups::handleGroupOpReply(const frame::Frame& f) {
  auto decoded = frame::decodeJson<frame::GroupOpPayload>(f.Payload.text());
  if (!decoded.ok() || decoded->ReqID.empty()) return;
  frame::GroupOpPayload reply = std::move(*decoded);
  if (reply.Error == "busy" && turns_.busy(reply.ReqID)) return;
  if (turns_.running(reply.ReqID)) {
    (void)env_.spawn("groupTurn.next", [this, id = reply.ReqID] { turns_.end(id); });
  }
  if (reply.OK && !reply.RoomID.empty() && (reply.Op == "create" || reply.Op == "join")) {
    catchUpGroupLater(reply.RoomID, reply.Op == "create" ? 1 : 0);
  }
  if (reply.OK && reply.Op == "remove") rekeyAfterRemove(reply);
  // Any reply ends what its "add" asked for; one to no such request hands
  // keys to nobody.
  auto asked = asked_.take(reply.ReqID);
  if (reply.OK && reply.Op == "add" && !reply.Members.empty() && asked) {
    handOverToJoiners(reply, *asked);
  }
  noteEncryptedGroups(reply);
  calls_.add("onGroupOpReply", [this, reply = std::move(reply)] {
    if (waiters_.deliver(reply)) return;
    if (auto h = onOpReply_.get()) h(reply);
  });
}

}  // namespace kandro::client
