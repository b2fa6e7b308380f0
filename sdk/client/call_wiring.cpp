// The client's wiring of the call part: how a call connection is made and
// authenticated with the client's options and token, where the frames that
// arrive on it go, the video send queue, and the key manager's call-key
// hooks.
#include "internal/config/config.h"
#include "sdk/client/calls/call_handshake.h"
#include "sdk/client/client.h"
#include "sdk/client/keys/keys_manager.h"
#include "sdk/transport/addr_for_mode.h"
#include "sdk/transport/factory/create_transport.h"
#include "sdk/transport/h3/h3_transport.h"

namespace kandro::client {

void Client::wireCallEscalations() {
  CallEscalationsEnv e;
  EscalationEnv& x = e.escalation;
  x.clock = &clock_;
  x.logger = logger_;
  x.timers = &timers_;
  x.ctx = ctx_;
  x.makeTransport = [this](
                        const std::string& mode,
                        const std::string& addr) -> Result<std::unique_ptr<transport::Transport>> {
    transport::Options o;
    o.Addr = addr;
    o.Token = session_.tokens().Fresh();
    o.Insecure = options_.Insecure;
    o.TlsCfg = options_.TlsCfg;
    o.Timeout =
        config::GetDuration("sdk.client.redirect_transport_timeout", std::chrono::seconds(8));
    o.Mode = mode;
    o.ForCall = true;
    return transport::CreateTransport(o);
  };
  x.handshake = [this](EscalatedTransport& t, transport::Transport& inner) {
    CallHandshakeEnv h;
    h.clock = &clock_;
    h.logger = logger_;
    h.ctx = ctx_;
    h.freshToken = [this] { return session_.tokens().Fresh(); };
    h.e2ee = [this] { return keys_.keyManager() != nullptr; };
    h.incoming = [this](frame::FramePtr f) { dispatch_.handleIncoming(std::move(f)); };
    h.deliver = h.incoming;
    h.keyframeRequest = [this](frame::FramePtr f) { calls_.handleFrame(*f); };
    h.mediaFeedback = h.keyframeRequest;
    h.offerMedia = [this](frame::FramePtr& f) {
      dispatch_.offerReceivedMedia(std::move(f));
      return true;
    };
    h.matchesDrainWait = [&t](uint32_t id) { return t.matchesDrainWait(id); };
    return performCallHandshake(inner, h);
  };
  x.resume = [this](EscalatedTransport& t, transport::Transport& inner) {
    calls_.escalations().resume(t, inner);
  };
  x.spawn = [this](std::string name, std::function<void()> work) {
    return tasks_.spawn(std::move(name), std::move(work));
  };
  x.idleClosed = [this](const std::string& room, const EscalatedTransport& t) {
    calls_.escalations().forgetRoom(room, t);
  };
  e.mainMode = [this] { return session_.ActiveTransportMode(); };
  e.mainDatagrams = [this] {
    auto* h3 = dynamic_cast<transport::HTTP3Transport*>(session_.transport());
    return h3 != nullptr && h3->MediaDatagramsSupported();
  };
  e.sameServer = [this](const std::string& mode) {
    // The main connection's own mode keeps the configured address: its port
    // is known to work, where the mode's default port may not be served.
    if (mode == session_.ActiveTransportMode()) return options_.Addr;
    return transport::AddrForMode(options_.Addr, mode);
  };
  e.sendMain = [this](frame::FramePtr f) { return sendPrioritized(std::move(f)); };
  e.sendDirect = [this](const frame::Frame& f) -> Status {
    if (Error refused = session_.gate().refusal()) return refused;
    auto* t = session_.transport();
    if (t == nullptr) return errors::make("client: not connected");
    return t->SendFrame(f);
  };
  e.setCallMode = [this](bool on) {
    if (auto* s = transport::capability<transport::CallModeSwitch>(session_.transport())) {
      s->SetCallMode(on);
    }
  };
  e.queueMedia = [this](frame::FramePtr f) { return sendPath_.queueMedia(std::move(f)); };
  e.serviceAddr = options_.Addr;
  calls_.wireEscalations(std::move(e));
  calls_.wireVideo(
      VideoSendQueue{[this](frame::FramePtr f) { (void)sendPath_.queueMedia(std::move(f)); },
                     [this] { return sendPath_.queuedVideo(); },
                     [this] { return sendPath_.takeQueuedVideo(); }, kVideoQueue});
  hooks_.onMediaFrame.set([this](frame::FramePtr f) { calls_.handleMediaFrame(*f); });
  hooks_.resumeCalls.set([this] { calls_.resumeCalls(); });
}

void Client::wireE2EECalls(KeysWiring& w) {
  w.onPeerRecord = [this](const std::string& user) { calls_.resealCallKeys(user); };
  w.onCallKey = [this](const frame::MessageHeader& header, std::span<const uint8_t> body) {
    calls_.takeCallKey(header, body);
  };
}

}  // namespace kandro::client
