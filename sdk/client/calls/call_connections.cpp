// The call part's call connections: the registry of call connections, the
// app's escalation-failure callback, and the move of a slow call to QUIC.
#include "sdk/client/calls/calls.h"

namespace kandro::client {

void Calls::wireEscalations(CallEscalationsEnv env) {
  env.legs = [this] { return legs_.all(); };
  env.reportFailed = [this](const std::string& room, const std::string& op,
                            const std::string& err) { raiseEscalationFailed(room, op, err); };
  escalations_ = std::make_unique<CallEscalations>(std::move(env));
  move_ = std::make_unique<CallMove>(CallMoveEnv{
      *env_.clock, [this] { return legs_.only(); },
      [this](uint32_t stream) {
        auto media = escalations_->mediaTransport(stream);
        return media && media->ridesTCP();
      },
      [this](const CallLeg& leg) {
        auto from = escalations_->mediaTransport(leg.stream);
        const bool started = env_.spawn("moveCallToQUIC", [this, leg, from] {
          if (from)
            escalations_->moveToQUIC(leg, from, *move_, [this] { regulator_->linkChanged(); });
          move_->moveEnded();
        });
        if (!started) move_->moveEnded();
      }});
}

void Calls::raiseEscalationFailed(const std::string& room, const std::string& op,
                                  const std::string& err) {
  std::function<void(const std::string&, const std::string&, const std::string&)> h;
  {
    std::lock_guard lk(failedMu_);
    h = onEscalationFailed_;
  }
  if (!h) return;
  (void)env_.spawn("onCallEscalationFailed", [h, room, op, err] { h(room, op, err); });
}

void Calls::closeEscalations() {
  if (escalations_) escalations_->closeAll();
}

void Calls::OnCallEscalationFailed(
    std::function<void(const std::string&, const std::string&, const std::string&)> h) {
  std::lock_guard lk(failedMu_);
  onEscalationFailed_ = std::move(h);
}

}  // namespace kandro::client
