// The session's state outside the handshake: the transport it owns, the own
// id and resume token, the app state and presence the service is told, the
// session epoch, and closing the transport.
#include "sdk/client/session/session.h"

#include "pkg/frame/frame_types.h"
#include "sdk/transport/factory/create_transport.h"

namespace kandro::client {

Session::Session(SessionEnv env, std::shared_ptr<ClientTokenSource> tokens,
                 std::shared_ptr<transport::ECHConfig> ech)
    : env_(std::move(env)),
      logger_(env_.logger),
      clock_(env_.clock),
      options_(env_.options),
      tokens_(std::move(tokens)),
      ech_(std::move(ech)),
      state_(options_.ResumeToken) {}

void Session::attach(std::unique_ptr<transport::Transport> transport, bool preConnected) {
  transport_ = std::move(transport);
  preConnected_ = preConnected;
}

Status Session::closeTransport() { return transport_ ? transport_->Close() : okStatus(); }

std::string Session::ActiveTransportMode() { return transport::ModeOf(transport_.get()); }

std::string Session::ResumeToken() {
  if (auto* holder = transport::capability<transport::ResumeTokenHolder>(transport_.get())) {
    return holder->ResumeToken();
  }
  return state_.resumeToken();
}

std::string Session::SelfID() {
  if (std::string self = state_.selfID(); !self.empty()) return self;
  return options_.UserID == "default-user" ? std::string() : options_.UserID;
}

bool Session::InterruptTransport() {
  auto* i = transport::capability<transport::Interrupter>(transport_.get());
  if (!i) return false;
  i->Interrupt();
  return true;
}

void Session::NetworkAvailable() {
  if (!transport_ || transport_->IsConnected()) return;
  if (auto* k = transport::capability<transport::Kicker>(transport_.get())) k->Kick();
}

void Session::advanceEpoch() {
  epoch_.advance();
  env_.epochAdvanced();
}

std::string Session::appStateForTransport() {
  bool background = appBackground_.load();
  sentAppState_.exchange(background ? 2 : 1);
  return background ? "background" : "foreground";
}

Status Session::SetAppBackground(bool background) {
  appBackground_.store(background);
  return sendAppState(background);
}

Status Session::sendAppState(bool background) {
  frame::PresenceStatus p;
  p.Status = background ? "background" : "foreground";
  auto json = frame::encodeJson(p);
  if (!json.ok()) return json.error();
  frame::FramePtr f = frame::GetFrame();
  f->Type = frame::FramePresence;
  f->SetPriority(1);
  f->Payload = frame::PayloadBytes::own(std::vector<uint8_t>(json->begin(), json->end()));
  return env_.send(std::move(f));
}

Status Session::SetPresence(bool online) {
  frame::PresenceStatus p;
  p.UserID = SelfID();
  p.Online = online;
  p.LastSeen = clock_.unixNanos() / 1'000'000;
  auto json = frame::encodeJson(p);
  if (!json.ok()) return errors::wrap(json.error(), "failed to marshal presence");
  frame::FramePtr f = frame::GetFrame();
  f->Type = frame::FramePresence;
  f->Payload = frame::PayloadBytes::own(std::vector<uint8_t>(json->begin(), json->end()));
  return env_.send(std::move(f));
}

}  // namespace kandro::client
