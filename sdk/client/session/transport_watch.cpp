#include "sdk/client/session/transport_watch.h"

#include "internal/concurrency/select.h"
#include "sdk/transport/errors.h"
#include "sdk/transport/factory/blocked_modes.h"

namespace kandro::client {

namespace log = kandro::logger;

TransportWatchProbes TransportWatchProbes::defaults() {
  TransportWatchProbes p;
  p.echBlocks = [](transport::ECHConfig* cfg, const concurrency::Context& ctx,
                   std::string_view addr, std::string_view mode, bool insecure) {
    return transport::ECHConfig::NetworkBlocks(cfg, ctx, addr, mode, insecure);
  };
  p.probeModes = [](const concurrency::Context& ctx, std::string_view addr) {
    return transport::ProbeAutoModes(ctx, addr);
  };
  p.markBlocked = [](std::string_view addr, std::string_view mode) {
    transport::MarkBlocked(addr, mode);
  };
  return p;
}

void TransportWatch::run() {
  concurrency::Clock& clock = *env_.clock;
  concurrency::TimePoint next = clock.now() + kWatchPeriod;
  for (;;) {
    // Wait for the next period or the end of the watch.
    (void)concurrency::select({concurrency::after(clock, next), concurrency::onDone(env_.ctx)},
                              clock);
    if (env_.ctx.done()) return;
    // Like a ticker: ticks missed while a pass ran are not made up.
    const auto now = clock.now();
    while (next <= now) next += kWatchPeriod;
    if (!pass()) return;
  }
}

bool TransportWatch::echNetworkBlocks() {
  transport::ECHConfig* cfg = env_.ech.get();
  if (cfg == nullptr || cfg->Failing() == 0 || cfg->Suspended()) return false;
  return env_.probes.echBlocks(cfg, env_.ctx, env_.addr, env_.mode, env_.insecure);
}

bool TransportWatch::pass() {
  if (env_.ech && env_.ech->CertFailed()) {
    env_.logger->warn("certificate failure while using ECH, closing");
    env_.giveUp(transport::ErrECHCertificate);
    return false;
  }
  if (env_.transport->IsConnected()) {
    downSince_.reset();
    return true;
  }
  const auto t = env_.clock->now();
  if (!downSince_) {
    downSince_ = t;
    return true;
  }
  if (t - *downSince_ < kDownThreshold) return true;

  if (echNetworkBlocks()) {
    if (auto* k = transport::capability<transport::Kicker>(env_.transport)) k->Kick();
    env_.echBlocked();
    downSince_ = t;
    return true;
  }

  const transport::ProbeResult open = env_.probes.probeModes(env_.ctx, env_.addr);
  bool otherOpen = false;
  std::string table;
  for (const auto& [mode, reachable] : open) {
    if (reachable && mode != env_.mode) otherOpen = true;
    if (!table.empty()) table += " ";
    table += mode + (reachable ? ":true" : ":false");
  }
  if (otherOpen && !env_.transport->IsConnected()) {
    env_.logger->warn("transport blocked while another is open, closing for a new choice",
                      {log::str("mode", env_.mode), log::str("open", table)});
    env_.probes.markBlocked(env_.addr, env_.mode);
    env_.giveUp(ErrTransportBlocked);
    return false;
  }
  downSince_ = t;
  return true;
}

}  // namespace kandro::client
