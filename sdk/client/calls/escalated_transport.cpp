#include "sdk/client/calls/escalated_transport.h"

#include "internal/concurrency/select.h"
#include "internal/config/config.h"
#include "pkg/e2ee/crypto_util.h"
#include "pkg/frame/frame_types.h"

namespace kandro::client {

namespace log = kandro::logger;

namespace {

std::atomic<int64_t> instanceCounter{0};
std::atomic<int64_t> liveCount{0};

concurrency::Duration modeTimeout() {
  return config::GetDuration("sdk.client.redirect_transport_timeout", std::chrono::seconds(8));
}

}  // namespace

int64_t EscalatedTransport::live() { return liveCount.load(); }

std::shared_ptr<EscalatedTransport> EscalatedTransport::create(EscalationEnv env,
                                                               std::string roomID, AddrFor addrFor,
                                                               std::vector<std::string> modes) {
  std::shared_ptr<EscalatedTransport> t(new EscalatedTransport(
      std::move(env), std::move(roomID), std::move(addrFor), std::move(modes)));
  const bool started = t->env_.spawn("callEscalationDial", [t] { t->dial(); });
  if (!started) t->finish(nullptr, errors::make("client closed"), "");
  return t;
}

EscalatedTransport::EscalatedTransport(EscalationEnv env, std::string roomID, AddrFor addrFor,
                                       std::vector<std::string> modes)
    : env_(std::move(env)),
      roomID_(std::move(roomID)),
      addrFor_(std::move(addrFor)),
      modes_(std::move(modes)),
      instanceID_(instanceCounter.fetch_add(1) + 1) {
  const int64_t now = liveCount.fetch_add(1) + 1;
  env_.logger->info("call escalation: instance created",
                    {log::integer("instance_id", instanceID_), log::str("room_id", roomID_),
                     log::integer("live_escalations_in_process", now)});
}

EscalatedTransport::~EscalatedTransport() {
  std::lock_guard lk(mu_);
  if (idleTimer_ != 0) env_.timers->cancel(idleTimer_);
}

std::vector<logger::Field> EscalatedTransport::fields() const {
  return {log::integer("instance_id", instanceID_), log::str("room_id", roomID_)};
}

void EscalatedTransport::dial() {
  std::vector<std::string> attempts;
  for (const auto& mode : modes_) {
    const std::string addr = addrFor_(mode);
    auto made = env_.makeTransport(mode, addr);
    if (!made.ok()) {
      attempts.push_back(mode + ": create failed: " + made.error().message());
      continue;
    }
    std::shared_ptr<transport::Transport> tp = std::move(*made);
    auto fail = [&](const char* what, const Error& e) {
      attempts.push_back(mode + "(" + addr + "): " + what + " failed: " + e.message());
      (void)tp->Close();
    };
    Status connected = tp->Connect();
    if (connected.ok()) {
      if (auto* w = transport::capability<transport::ConnectWaiter>(tp.get())) {
        auto [ctx, cancel] =
            concurrency::Context::withTimeout(env_.ctx, modeTimeout(), *env_.clock);
        connected = w->WaitConnected(ctx);
        cancel();
      }
    }
    if (!connected.ok()) {
      fail("connect", connected);
      continue;
    }
    if (Status s = env_.handshake(*this, *tp); !s.ok()) {
      fail("handshake", s);
      continue;
    }
    auto f = fields();
    f.push_back(log::str("mode", mode));
    f.push_back(log::str("addr", addr));
    env_.logger->info("call escalation connected", f);
    if (auto* n = transport::capability<transport::ReconnectNotifier>(tp.get())) {
      std::weak_ptr<EscalatedTransport> weak = weak_from_this();
      std::weak_ptr<transport::Transport> inner = tp;
      n->OnReconnect([weak, inner] {
        auto self = weak.lock();
        auto t = inner.lock();
        if (self && t && self->env_.resume) self->env_.resume(*self, *t);
      });
    }
    finish(std::move(tp), Error(), mode);
    return;
  }
  std::string joined;
  for (const auto& a : attempts) joined += (joined.empty() ? "" : "; ") + a;
  auto f = fields();
  f.push_back(log::str("attempts", joined));
  env_.logger->warn("call escalation failed — every fallback transport failed", f);
  finish(nullptr, errors::make("call escalation: all transports failed: " + joined), "");
}

void EscalatedTransport::finish(std::shared_ptr<transport::Transport> tp, Error err,
                                std::string mode) {
  std::shared_ptr<transport::Transport> toClose, toDrain;
  {
    std::lock_guard lk(mu_);
    if (closed_ && tp) {
      if (reservations_ == 0) {
        toClose = std::move(tp);
        if (err.ok()) err = ErrEscalationClosedBeforeConnecting;
        mode.clear();
      } else {
        toDrain = tp;  // kept for the reserved senders
      }
    }
    tp_ = tp;
    err_ = err;
    mode_ = mode;
  }
  ready_.release();
  if (toClose) (void)toClose->Close();
  if (toDrain) closeWhenIdle(toDrain);
  bool none = false;
  {
    std::lock_guard lk(mu_);
    none = !tp_;
  }
  if (none) markDone();
}

void EscalatedTransport::markDone() {
  std::call_once(doneOnce_, [this] {
    const int64_t now = liveCount.fetch_sub(1) - 1;
    auto f = fields();
    f.push_back(log::integer("live_escalations_in_process", now));
    env_.logger->info("call escalation: instance closed", f);
  });
}

Result<std::shared_ptr<transport::Transport>> EscalatedTransport::wait(
    const concurrency::Context& ctx) {
  if (concurrency::select({concurrency::onSignal(ready_), concurrency::onDone(ctx)}, *env_.clock) ==
          1 &&
      !ready_.released()) {
    return ctx.err();
  }
  std::lock_guard lk(mu_);
  if (!err_.ok()) return err_;
  if (!tp_) return ErrEscalationClosedBeforeConnecting;
  return tp_;
}

bool EscalatedTransport::IsConnected() {
  if (!ready_.released()) return false;
  std::shared_ptr<transport::Transport> tp;
  {
    std::lock_guard lk(mu_);
    if (!err_.ok()) return false;
    tp = tp_;
  }
  return tp && tp->IsConnected();
}

Status EscalatedTransport::SendFrame(const frame::Frame& f) { return SendFrame(f, *takeTurn()); }

std::shared_ptr<EscalatedTransport::SendTurn> EscalatedTransport::takeTurn() {
  std::lock_guard lk(turnMu_);
  return std::shared_ptr<SendTurn>(new SendTurn(shared_from_this(), nextTurn_++));
}

EscalatedTransport::SendTurn::~SendTurn() {
  if (!used_) owner_->endTurn(place_);
}

void EscalatedTransport::endTurn(uint64_t place) {
  std::lock_guard lk(turnMu_);
  if (place != serving_) {
    givenUp_.insert(place);
    return;
  }
  ++serving_;
  while (givenUp_.erase(serving_) > 0) ++serving_;
  turnEnded_.notify_all();
}

Status EscalatedTransport::SendFrame(const frame::Frame& f, SendTurn& turn) {
  if (turn.used_) return errors::make("call escalation: turn already used");
  const auto bound = 3 * modeTimeout() +
                     config::GetDuration("sdk.client.handshake_timeout", std::chrono::seconds(10));
  auto [ctx, cancel] = concurrency::Context::withTimeout(env_.ctx, bound, *env_.clock);
  auto tp = wait(ctx);
  cancel();
  {
    // Every earlier place ends within its own bounded wait and send.
    std::unique_lock lk(turnMu_);
    turnEnded_.wait(lk, [&] { return serving_ == turn.place_; });
  }
  Status sent = tp.ok() ? (*tp)->SendFrame(f) : Status(tp.error());
  turn.used_ = true;
  endTurn(turn.place_);
  return sent;
}

Status EscalatedTransport::SendFrameMedia(const frame::Frame& f) {
  if (!ready_.released()) return Status();
  std::shared_ptr<transport::Transport> tp;
  {
    std::lock_guard lk(mu_);
    if (!err_.ok()) return Status();
    tp = tp_;
  }
  if (!tp) return Status();
  mediaSent_.fetch_add(1);
  return tp->SendFrameMedia(f);
}

void EscalatedTransport::reserveLocked() {
  ++reservations_;
  if (idleTimer_ != 0) env_.timers->cancel(idleTimer_);
  idleTimer_ = 0;
}

void EscalatedTransport::reserve() {
  std::lock_guard lk(mu_);
  reserveLocked();
}

bool EscalatedTransport::tryReserve() {
  std::lock_guard lk(mu_);
  if (closed_) return false;
  reserveLocked();
  return true;
}

void EscalatedTransport::armIdleLocked() {
  if (idleTimer_ != 0) env_.timers->cancel(idleTimer_);
  idleSeen_ = mediaSent_.load();
  const auto ttl =
      config::GetDuration("sdk.client.call_escalation_idle_ttl", std::chrono::seconds(60));
  std::weak_ptr<EscalatedTransport> weak = weak_from_this();
  idleTimer_ = env_.timers->schedule(ttl, [weak] {
    if (auto self = weak.lock()) self->onIdleTimeout();
  });
}

void EscalatedTransport::release() {
  std::lock_guard lk(mu_);
  --reservations_;
  released_.notify_all();
  if (reservations_ == 0 && !closed_) armIdleLocked();
}

void EscalatedTransport::onIdleTimeout() {
  std::shared_ptr<transport::Transport> tp;
  {
    std::lock_guard lk(mu_);
    idleTimer_ = 0;
    if (closed_ || reservations_ > 0) return;
    if (mediaSent_.load() != idleSeen_) {
      armIdleLocked();  // media flowed: another idle period
      return;
    }
    closed_ = true;
    tp = std::move(tp_);
  }
  if (env_.idleClosed) env_.idleClosed(roomID_, *this);
  if (tp) (void)tp->Close();
  markDone();
}

Status EscalatedTransport::Close() {
  std::shared_ptr<transport::Transport> tp;
  {
    std::lock_guard lk(mu_);
    closed_ = true;
    if (idleTimer_ != 0) env_.timers->cancel(idleTimer_);
    idleTimer_ = 0;
    tp = tp_;
  }
  // A transport still dialling is closed by finish.
  if (ready_.released() && tp) closeWhenIdle(std::move(tp));
  return Status();
}

bool EscalatedTransport::closed() {
  std::lock_guard lk(mu_);
  return closed_;
}

std::string EscalatedTransport::mode() {
  std::lock_guard lk(mu_);
  return mode_;
}

void EscalatedTransport::closeWhenIdle(std::shared_ptr<transport::Transport> tp) {
  std::call_once(closeWhenIdleOnce_, [this, &tp] {
    closing_.store(true);
    auto self = shared_from_this();
    auto work = [self, tp] {
      {
        std::unique_lock lk(self->mu_);
        self->released_.wait(lk, [&] { return self->reservations_ == 0; });
      }
      self->drain(
          config::GetDuration("sdk.client.call_escalation_drain_timeout", std::chrono::seconds(2)),
          *tp);
      (void)tp->Close();
      self->markDone();
      self->closeDone_.release();
    };
    if (!env_.spawn("callEscalationCloseWhenIdle", work)) work();
  });
}

void EscalatedTransport::drain(concurrency::Duration timeout, transport::Transport& tp) {
  uint32_t probe = 0;
  (void)e2ee::randomBytes(std::span<uint8_t>(reinterpret_cast<uint8_t*>(&probe), sizeof probe));
  concurrency::Signal done;
  {
    std::lock_guard lk(drainMu_);
    drainWait_ = done;
    drainStreamID_ = probe;
  }
  frame::Frame hb;
  hb.Type = frame::FrameHeartbeat;
  hb.Flags = 1;
  hb.StreamID = probe;
  if (tp.SendFrame(hb).ok()) {
    (void)done.waitUntil(env_.clock->deadlineAfter(timeout), *env_.clock);
  }
  std::lock_guard lk(drainMu_);
  if (drainWait_ && *drainWait_ == done) drainWait_.reset();
}

bool EscalatedTransport::matchesDrainWait(uint32_t streamID) {
  std::lock_guard lk(drainMu_);
  if (!drainWait_ || drainStreamID_ != streamID) return false;
  drainWait_->release();
  return true;
}

void EscalatedTransport::waitClosed(const concurrency::Context& ctx) {
  if (concurrency::select({concurrency::onSignal(ready_), concurrency::onDone(ctx)}, *env_.clock) ==
      1) {
    return;
  }
  if (!closing_.load()) return;
  (void)concurrency::select({concurrency::onSignal(closeDone_), concurrency::onDone(ctx)},
                            *env_.clock);
}

bool EscalatedTransport::ridesTCP() {
  if (!ready_.released()) return false;
  std::lock_guard lk(mu_);
  return tp_ && (mode_ == "grpc" || mode_ == "ws");
}

}  // namespace kandro::client
