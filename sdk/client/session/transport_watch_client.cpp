// The client's side of Encrypted Client Hello and of the transport watcher:
// the config list for the app, the blocked-ECH report, the network-back hint,
// and the watcher's task.
#include "sdk/client/client.h"
#include "sdk/client/session/transport_watch.h"

namespace kandro::client {

std::vector<uint8_t> Client::ExportECHConfig() {
  transport::ECHList list = transport::ECHConfig::Export(ech_.get());
  return list ? *list : std::vector<uint8_t>();
}

bool Client::ECHSuspended() { return transport::ECHConfig::Suspended(ech_.get()); }

void Client::OnECHBlocked(std::function<void()> cb) { hooks_.onECHBlocked.set(std::move(cb)); }

void Client::echBlocked() {
  logger_->warn("the network blocks ECH: connecting without it");
  if (auto h = hooks_.onECHBlocked.get()) h();
}

void Client::NetworkAvailable() {
  if (!transport_ || transport_->IsConnected()) return;
  if (auto* k = transport::capability<transport::Kicker>(transport_.get())) k->Kick();
}

void Client::watchTransport(const std::string& addr) {
  TransportWatch::Env env;
  env.clock = &clock_;
  env.ctx = ctx_;
  env.transport = transport_.get();
  env.mode = ActiveTransportMode();
  env.ech = ech_;
  env.addr = addr;
  env.insecure = options_.Insecure;
  env.logger = logger_;
  // Both run on the watcher's task, a task of the client, so closing the
  // transport from there is safe.
  env.giveUp = [this](const Error& why) {
    (void)transport_->Close();
    if (auto h = hooks_.onDisconnect.get()) h(why);
  };
  env.echBlocked = [this] { echBlocked(); };
  TransportWatch(std::move(env)).run();
}

}  // namespace kandro::client
