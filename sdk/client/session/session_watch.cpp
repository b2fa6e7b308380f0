// The session's side of Encrypted Client Hello and of the transport watcher:
// the config list for the app, the blocked-ECH report and the watcher's task.
#include "sdk/client/session/session.h"
#include "sdk/client/session/transport_watch.h"

namespace kandro::client {

std::vector<uint8_t> Session::ExportECHConfig() {
  transport::ECHList list = transport::ECHConfig::Export(ech_.get());
  return list ? *list : std::vector<uint8_t>();
}

bool Session::ECHSuspended() { return transport::ECHConfig::Suspended(ech_.get()); }

void Session::OnECHBlocked(std::function<void()> cb) { env_.hooks.onECHBlocked.set(std::move(cb)); }

void Session::echBlocked() {
  logger_->warn("the network blocks ECH: connecting without it");
  if (auto h = env_.hooks.onECHBlocked.get()) h();
}

void Session::watchTransport(const std::string& addr) {
  TransportWatch::Env env;
  env.clock = &clock_;
  env.ctx = env_.ctx;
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
    if (auto h = env_.hooks.onDisconnect.get()) h(why);
  };
  env.echBlocked = [this] { echBlocked(); };
  TransportWatch(std::move(env)).run();
}

}  // namespace kandro::client
