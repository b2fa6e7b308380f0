#include "sdk/transport/factory/auto_mode.h"

#include <fmt/format.h>

#include "internal/config/config.h"
#include "internal/logger/logger.h"
#include "sdk/transport/classify_connect_err.h"
#include "sdk/transport/ech/ech_config.h"
#include "sdk/transport/errors.h"
#include "sdk/transport/factory/blocked_modes.h"
#include "sdk/transport/factory/create_transport.h"

namespace kandro::transport {
namespace {

std::string probeText(const ProbeResult& open) {
  std::string out;
  for (const auto& [mode, ok] : open) {
    if (!out.empty()) out += ' ';
    out += fmt::format("{}:{}", mode, ok);
  }
  return "{" + out + "}";
}

std::string orderText(const std::vector<std::string>& order) {
  return "[" + fmt::format("{}", fmt::join(order, " ")) + "]";
}

std::string joinTexts(const std::vector<std::string>& texts) {
  return fmt::format("{}", fmt::join(texts, "; "));
}

// Connects `t` and, when it offers one, waits until it says it is connected;
// the wait ends after `wait`.
Status connectWithin(Transport& t, std::chrono::nanoseconds wait) {
  auto [ctx, cancel] = concurrency::Context::withTimeout(concurrency::Context::background(), wait);
  Status st = t.Connect();
  if (st.ok()) {
    if (auto* w = dynamic_cast<ConnectWaiter*>(&t)) st = w->WaitConnected(ctx);
  }
  cancel();
  return st;
}

// The outcome of one pass over the modes: a transport, the summary of the
// failures, or a request to start over without ECH.
struct Pass {
  std::unique_ptr<Transport> transport;
  std::vector<std::string> failures;
  bool restart = false;
};

Pass runPass(const Options& opts, const AutoModeHooks& hooks, bool mayRestart) {
  const auto logPtr = logger::S();
  auto& log = *logPtr;
  const auto& clock = *hooks.clock;

  // Probe and order: reachable modes first, each group in autoModes order,
  // then modes recently marked blocked for this address at the end.
  const auto& modes = autoModes();
  const auto background = concurrency::Context::background();
  ProbeResult open = hooks.probe ? hooks.probe(background, opts.Addr, modes)
                                 : ProbeModes(background, opts.Addr, modes, hooks.ports);
  std::vector<std::string> order;
  for (const auto& m : modes) {
    if (open[m]) order.push_back(m);
  }
  for (const auto& m : modes) {
    if (!open[m]) order.push_back(m);
  }
  order = orderAvoidingBlocked(opts.Addr, order, clock);
  log.info("auto transport: port probes",
           {logger::str("open", probeText(open)), logger::str("order", orderText(order))});

  auto wait = opts.Timeout;
  if (wait.count() <= 0) {
    wait =
        config::GetDuration("sdk.transport.generic_connect_wait_timeout", std::chrono::seconds(5));
  }

  Pass pass;
  for (const auto& mode : order) {
    Options attempt = opts;
    attempt.Mode = mode;
    attempt.Addr = addrForModeIn(hooks.ports, opts.Addr, mode);
    const auto start = clock.now();

    auto created = hooks.create ? hooks.create(attempt) : CreateTransport(attempt);
    if (!created.ok()) {
      const auto hint = classifyConnectErr(mode, created.error());
      log.warn("auto transport: create failed",
               {logger::str("mode", mode), logger::str("addr", attempt.Addr),
                logger::err("err", created.error()), logger::str("hint", hint)});
      pass.failures.push_back(fmt::format("{}({}): create failed: {} [{}]", mode, attempt.Addr,
                                          created.error().message(), hint));
      continue;
    }
    std::unique_ptr<Transport> t = std::move(created).value();

    const Status st = connectWithin(*t, wait);
    const auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(clock.now() - start);
    if (st.ok()) {
      log.info("auto transport selected",
               {logger::str("mode", mode), logger::str("addr", attempt.Addr),
                logger::duration("elapsed", elapsed)});
      pass.transport = std::move(t);
      return pass;
    }
    const auto hint = classifyConnectErr(mode, st);
    log.warn(
        "auto transport: connect failed",
        {logger::str("mode", mode), logger::str("addr", attempt.Addr),
         logger::duration("elapsed", elapsed), logger::err("err", st), logger::str("hint", hint)});
    pass.failures.push_back(fmt::format("{}({}): {} [{}, {}]", mode, attempt.Addr, st.message(),
                                        hint, logger::formatDuration(elapsed)));
    (void)t->Close();  // informational only: the attempt failed either way
    t.reset();

    if (!mayRestart) continue;
    const bool blocksECH =
        hooks.networkBlocks
            ? hooks.networkBlocks(opts.ECH.get(), background, opts.Addr, mode, opts.Insecure)
            : ECHConfig::NetworkBlocks(opts.ECH.get(), background, opts.Addr, mode, opts.Insecure);
    if (blocksECH) {
      log.warn("auto transport: the network blocks ECH, connecting without it");
      pass.restart = true;
      return pass;
    }
  }
  return pass;
}

}  // namespace

const std::vector<std::string>& autoModes() {
  static const std::vector<std::string> modes{"quic", "grpc", "ws", "h3", "h2"};
  return modes;
}

Result<std::unique_ptr<Transport>> createAuto(const Options& opts, const AutoModeHooks& hooks) {
  Pass pass = runPass(opts, hooks, true);
  // NetworkBlocks suspends ECH when it answers true and never answers true
  // for a suspended configuration; the second pass does not even ask, so a
  // call starts over at most once. The failures of the first pass are
  // dropped.
  if (pass.restart) pass = runPass(opts, hooks, false);
  if (pass.transport) return std::move(pass.transport);

  const std::string attempts = joinTexts(pass.failures);
  logger::S()->error("auto transport: all modes failed", {logger::str("attempts", attempts)});
  Error err = errors::format("auto transport: all modes failed: {}", attempts);
  if (ECHConfig::CertFailed(opts.ECH.get())) err = errors::join({ErrECHCertificate, err});
  return err;
}

}  // namespace kandro::transport
