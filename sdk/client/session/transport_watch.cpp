#include "sdk/client/session/transport_watch.h"

#include "internal/concurrency/select.h"
#include "sdk/transport/errors.h"
#include "sdk/transport/factory/auto_mode.h"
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
  p.choiceOrder = [](std::string_view addr, const transport::ProbeResult& open) {
    std::vector<std::string> reachable;
    for (const std::string& mode : transport::autoModes()) {
      if (auto it = open.find(mode); it != open.end() && it->second) reachable.push_back(mode);
    }
    return transport::orderAvoidingBlocked(addr, reachable);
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
    redialedWhileOpen_ = false;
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
  bool ownOpen = false;
  std::string table;
  for (const auto& [mode, reachable] : open) {
    if (reachable && mode != env_.mode) otherOpen = true;
    if (reachable && mode == env_.mode) ownOpen = true;
    if (!table.empty()) table += " ";
    table += mode + (reachable ? ":true" : ":false");
  }
  // The chosen mode answers too, so it is not blocked. When a new automatic
  // choice would start with another mode, this session fell back to its mode
  // earlier and the preferred one works again: give the connection up for
  // that choice. Otherwise the server came back while the transport waits
  // out its backoff: it redials now, and only when it is still down at the
  // next probe does another mode take over.
  if (otherOpen && ownOpen && !env_.transport->IsConnected()) {
    const std::vector<std::string> order = env_.probes.choiceOrder(env_.addr, open);
    if (!order.empty() && order.front() != env_.mode) {
      env_.logger->info("transport down while a preferred one is open, closing for a new choice",
                        {log::str("mode", env_.mode), log::str("preferred", order.front()),
                         log::str("open", table)});
      env_.giveUp(ErrPreferredTransportOpen);
      return false;
    }
    auto* k = transport::capability<transport::Kicker>(env_.transport);
    if (k != nullptr && !redialedWhileOpen_) {
      env_.logger->info("transport down while its server answers, redialling now",
                        {log::str("mode", env_.mode), log::str("open", table)});
      k->Kick();
      redialedWhileOpen_ = true;
      downSince_ = t;
      return true;
    }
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
