#include "sdk/client/calls/call_escalations.h"

#include <utility>

#include <nlohmann/json.hpp>

#include "internal/config/config.h"
#include "pkg/frame/frame_types.h"

namespace kandro::client {

namespace log = kandro::logger;

frame::Frame joinMediaFrame(const CallLeg& leg) {
  frame::Frame join;
  join.Type = frame::FrameJoinMedia;
  join.StreamID = leg.stream;
  const std::string body = nlohmann::json{{"call_id", leg.callID}, {"room_id", leg.roomID}}.dump();
  join.Payload = frame::PayloadBytes::copyOf(std::string_view(body));
  return join;
}

CallRoute callRouteFor(const std::string& mainMode, bool datagrams, bool onMain) {
  if (mainMode == "h3") {
    return datagrams ? CallRoute{false, true, {}} : CallRoute{true, false, kDefaultEscalationModes};
  }
  if (mainMode == "h2") return {true, false, kDefaultEscalationModes};
  if (mainMode == "grpc" || mainMode == "ws") return {!onMain, true, {mainMode}};
  return {};  // QUIC carries calls itself; without a main connection nothing does
}

CallRoute CallEscalations::route() const {
  return callRouteFor(env_.mainMode(), env_.mainDatagrams && env_.mainDatagrams(),
                      callOnMain_.load());
}

std::shared_ptr<EscalatedTransport> CallEscalations::getOrCreate(const std::string& room) {
  for (;;) {
    std::shared_ptr<EscalatedTransport> found;
    {
      std::lock_guard lk(mu_);
      if (auto it = rooms_.find(room); it != rooms_.end()) found = it->second;
    }
    if (found) {
      if (found->closed()) {
        std::lock_guard lk(mu_);
        if (auto it = rooms_.find(room); it != rooms_.end() && it->second == found)
          rooms_.erase(it);
        continue;
      }
      env_.escalation.logger->info(
          "call escalation: reusing existing instance",
          {log::integer("instance_id", found->instanceID()), log::str("room_id", room),
           log::integer("live_escalations_in_process", EscalatedTransport::live())});
      return found;
    }
    const std::string mode = env_.mainMode();
    std::vector<std::string> modes =
        mode == "ws" || mode == "grpc" ? std::vector<std::string>{mode} : kDefaultEscalationModes;
    auto made = EscalatedTransport::create(env_.escalation, room, env_.sameServer, modes);
    bool stored = false;
    {
      std::lock_guard lk(mu_);
      stored = rooms_.emplace(room, made).second;
    }
    if (stored) return made;
    (void)made->Close();  // another task stored one first
  }
}

std::shared_ptr<EscalatedTransport> CallEscalations::reserve(const std::string& room) {
  for (;;) {
    auto t = getOrCreate(room);
    if (t->tryReserve()) return t;
    std::lock_guard lk(mu_);
    if (auto it = rooms_.find(room); it != rooms_.end() && it->second == t) rooms_.erase(it);
  }
}

void CallEscalations::promote(uint32_t stream, const std::string& room,
                              const std::shared_ptr<EscalatedTransport>& t) {
  std::lock_guard lk(mu_);
  streams_[stream] = t;
  if (auto it = rooms_.find(room); it != rooms_.end() && it->second == t) rooms_.erase(it);
}

void CallEscalations::retire(const std::string& room,
                             const std::shared_ptr<EscalatedTransport>& t) {
  {
    std::lock_guard lk(mu_);
    if (auto it = rooms_.find(room); it != rooms_.end() && it->second == t) rooms_.erase(it);
  }
  (void)t->Close();
}

void CallEscalations::forgetRoom(const std::string& room, const EscalatedTransport& t) {
  std::lock_guard lk(mu_);
  if (auto it = rooms_.find(room); it != rooms_.end() && it->second.get() == &t) rooms_.erase(it);
}

std::shared_ptr<EscalatedTransport> CallEscalations::mediaTransport(uint32_t stream) {
  std::lock_guard lk(mu_);
  auto it = streams_.find(stream);
  return it == streams_.end() ? nullptr : it->second;
}

void CallEscalations::sendEscalatedFrame(const std::shared_ptr<EscalatedTransport>& t,
                                         const std::string& room, frame::Frame f,
                                         const std::string& operation,
                                         EscalatedTransport::SendTurn* turn) {
  if (f.GetPriority() == 0) f.SetPriority(1);
  const Status sent = turn ? t->SendFrame(f, *turn) : t->SendFrame(f);
  t->release();
  if (sent.ok()) return;
  env_.escalation.logger->warn(
      operation + ": call escalation send failed",
      {log::str("room_id", room), log::uinteger("frame_type", f.Type), log::err("err", sent)});
  retire(room, t);
  if (fallBackToMain(t)) {
    frame::FramePtr copy = frame::GetFrame();
    copy->Type = f.Type;
    copy->Flags = f.Flags;
    copy->Ext = f.Ext;
    copy->StreamID = f.StreamID;
    copy->Payload = frame::PayloadBytes::copyOf(f.Payload.bytes());
    if (env_.sendMain(std::move(copy)).ok()) return;
  }
  if (t->firstFailure() && env_.reportFailed) env_.reportFailed(room, operation, sent.message());
}

Status CallEscalations::sendVia(const std::shared_ptr<EscalatedTransport>& t, const frame::Frame& f,
                                EscalatedTransport::SendTurn* turn) {
  t->reserve();
  const Status s = turn ? t->SendFrame(f, *turn) : t->SendFrame(f);
  t->release();
  return s;
}

bool CallEscalations::fallBackToMain(const std::shared_ptr<EscalatedTransport>& t) {
  if (!route().mainCarriesCalls) return false;
  callOnMain_.store(true);
  {
    std::lock_guard lk(mu_);
    for (auto it = streams_.begin(); it != streams_.end();) {
      it = it->second == t ? streams_.erase(it) : std::next(it);
    }
  }
  if (env_.setCallMode) env_.setCallMode(true);
  return true;
}

void CallEscalations::forgetStream(uint32_t stream) {
  {
    std::lock_guard lk(mu_);
    streams_.erase(stream);
  }
  if (callOnMain_.exchange(false) && env_.setCallMode) env_.setCallMode(false);
}

void CallEscalations::dropStream(uint32_t stream) {
  std::shared_ptr<EscalatedTransport> t;
  {
    std::lock_guard lk(mu_);
    auto it = streams_.find(stream);
    if (it == streams_.end()) return;
    t = std::move(it->second);
    streams_.erase(it);
  }
  (void)t->Close();
}

std::shared_ptr<EscalatedTransport> CallEscalations::redirectStream(
    uint32_t stream, const std::string& room, EscalatedTransport::AddrFor addrFor) {
  auto t = EscalatedTransport::create(env_.escalation, room, std::move(addrFor),
                                      kDefaultEscalationModes);
  t->reserve();
  registerStream(stream, t);
  return t;
}

void CallEscalations::registerStream(uint32_t stream,
                                     const std::shared_ptr<EscalatedTransport>& t) {
  std::shared_ptr<EscalatedTransport> replaced;
  {
    std::lock_guard lk(mu_);
    replaced = std::exchange(streams_[stream], t);
    if (replaced && replaced != t) {
      if (auto it = rooms_.find(replaced->roomID()); it != rooms_.end() && it->second == replaced)
        rooms_.erase(it);
    }
  }
  if (replaced && replaced != t) (void)replaced->Close();
}

void CallEscalations::abandonStream(uint32_t stream, const std::shared_ptr<EscalatedTransport>& t) {
  if (!fallBackToMain(t)) {
    std::lock_guard lk(mu_);
    if (auto it = streams_.find(stream); it != streams_.end() && it->second == t)
      streams_.erase(it);
  }
  (void)t->Close();
}

void CallEscalations::resume(EscalatedTransport& t, transport::Transport& inner) {
  if (t.closed()) return;
  if (Status s = env_.escalation.handshake(t, inner); !s.ok()) {
    env_.escalation.logger->warn("call escalation: session not restored after reconnect",
                                 {log::str("room_id", t.roomID()), log::err("err", s)});
    return;
  }
  for (const auto& leg : env_.legs ? env_.legs() : std::vector<CallLeg>{}) {
    if (leg.callID.empty()) continue;
    auto media = mediaTransport(leg.stream);
    if (media.get() != &t) continue;
    const frame::Frame join = joinMediaFrame(leg);
    if (Status s = inner.SendFrame(join); !s.ok()) {
      env_.escalation.logger->warn("call not resumed after its connection came back",
                                   {log::str("call_id", leg.callID), log::err("err", s)});
    } else {
      env_.escalation.logger->info(
          "call resumed on its own connection",
          {log::str("call_id", leg.callID), log::str("room_id", leg.roomID)});
    }
  }
}

void CallEscalations::closeAll() {
  const auto limit =
      config::GetDuration("sdk.client.call_escalation_drain_timeout", std::chrono::seconds(2)) +
      std::chrono::seconds(1);
  // Independent of the client's context, which has ended by now.
  auto [ctx, cancel] = concurrency::Context::withTimeout(concurrency::Context::background(), limit,
                                                         *env_.escalation.clock);
  std::vector<std::shared_ptr<EscalatedTransport>> all;
  {
    std::lock_guard lk(mu_);
    for (auto& [room, t] : rooms_) all.push_back(t);
    rooms_.clear();
    // The call streams' connections end with the client too (their idle
    // timers run on the client's timer queue, which goes with it).
    for (auto& [stream, t] : streams_) all.push_back(t);
    streams_.clear();
  }
  for (auto& t : all) (void)t->Close();
  for (auto& t : all) t->waitClosed(ctx);
  cancel();
}

void CallEscalations::moveToQUIC(const CallLeg& leg,
                                 const std::shared_ptr<EscalatedTransport>& from, CallMove& move,
                                 const std::function<void()>& linkChanged) {
  auto& logger = *env_.escalation.logger;
  // Not in the per-room registry: it serves this stream only.
  auto to = EscalatedTransport::create(env_.escalation, leg.roomID, env_.sameServer, {"quic"});
  const auto limit =
      config::GetDuration("sdk.client.redirect_transport_timeout", std::chrono::seconds(8)) +
      config::GetDuration("sdk.client.handshake_timeout", std::chrono::seconds(10));
  auto [ctx, cancel] =
      concurrency::Context::withTimeout(env_.escalation.ctx, limit, *env_.escalation.clock);
  auto inner = to->wait(ctx);
  cancel();
  if (!inner.ok()) {
    logger.info("call not moved to quic",
                {log::str("call_id", leg.callID), log::err("err", inner.error())});
    (void)to->Close();
    return;
  }
  if (mediaTransport(leg.stream) != from) {
    (void)to->Close();  // the call ended or changed meanwhile
    return;
  }
  const frame::Frame join = joinMediaFrame(leg);
  if (Status s = (*inner)->SendFrame(join); !s.ok()) {
    logger.info("call not moved to quic", {log::str("call_id", leg.callID), log::err("err", s)});
    (void)to->Close();
    return;
  }
  {
    std::lock_guard lk(mu_);
    streams_[leg.stream] = to;
  }
  if (linkChanged) linkChanged();
  move.moved(leg);
  (void)from->Close();
  logger.info("call moved to quic",
              {log::str("call_id", leg.callID), log::str("room_id", leg.roomID)});
}

}  // namespace kandro::client
