// TransportWatch: the watcher a client in the automatic transport mode runs
// for its whole life. Every 10 s it looks at the connection: it gives the
// connection up when the server's certificate failed verification under
// Encrypted Client Hello, and once the connection has been down for 30 s it
// first checks whether the network blocks ECH (then ECH is switched off and
// the transport is kicked into a new attempt), otherwise whether another mode
// of the server is reachable while the chosen one is not (then the chosen
// mode is marked blocked and the connection given up, so that the app
// connects again and the automatic choice picks another mode). A chosen mode
// whose own port answers as well is not blocked: when a new automatic choice
// would pick a mode it prefers (the session fell back to this one earlier),
// the connection is given up for that choice, without a mark; otherwise the
// transport is only between two redials and is kicked into one now, and
// marked and given up only when it is still down at the next probe.
//
// Thread safety: `run` blocks its caller (one background task of the client)
// until the context ends or the watcher gives up; nothing else may be called
// meanwhile. The transport, the ECH config and the callbacks are used from
// that task while their owners keep using them elsewhere.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "internal/concurrency/clock.h"
#include "internal/concurrency/context.h"
#include "internal/errors/error.h"
#include "internal/logger/logger.h"
#include "sdk/transport/ech/ech_config.h"
#include "sdk/transport/factory/port_probes.h"
#include "sdk/transport/transport.h"

namespace kandro::client {

inline constexpr std::chrono::seconds kWatchPeriod{10};
inline constexpr std::chrono::seconds kDownThreshold{30};

// Why the watcher gave a connection up because another mode was reachable.
KANDRO_SENTINEL inline const Error ErrTransportBlocked =
    errors::sentinel("the chosen transport is blocked while another is open");
// Why the watcher gave a connection up because a mode the automatic choice
// prefers answers again.
KANDRO_SENTINEL inline const Error ErrPreferredTransportOpen =
    errors::sentinel("a preferred transport is open again");

// What the watcher reaches out to. `defaults()` gives the production ones;
// tests replace them.
struct TransportWatchProbes {
  // Whether the network blocks ECH for (address, mode, insecure); may suspend
  // the config.
  std::function<bool(transport::ECHConfig*, const concurrency::Context&, std::string_view address,
                     std::string_view mode, bool insecure)>
      echBlocks;
  // Which modes answer at the address.
  std::function<transport::ProbeResult(const concurrency::Context&, std::string_view address)>
      probeModes;
  // Marks a mode blocked for the address.
  std::function<void(std::string_view address, std::string_view mode)> markBlocked;
  // The modes that answered, in the order a new automatic choice tries
  // them (modes marked blocked for the address last).
  std::function<std::vector<std::string>(std::string_view address,
                                         const transport::ProbeResult& open)>
      choiceOrder;

  static TransportWatchProbes defaults();
};

class TransportWatch {
 public:
  struct Env {
    concurrency::Clock* clock = &concurrency::Clock::system();
    // Ends the watcher (the client's lifetime).
    concurrency::Context ctx;
    transport::Transport* transport = nullptr;
    // The mode name of the transport's kind ("" for other kinds).
    std::string mode;
    std::shared_ptr<transport::ECHConfig> ech;  // may be null
    // The server address as configured.
    std::string addr;
    bool insecure = false;
    std::shared_ptr<logger::Logger> logger;
    TransportWatchProbes probes = TransportWatchProbes::defaults();
    // Closes the transport and tells the app why (the disconnect hook).
    std::function<void(const Error&)> giveUp;
    // Reports that the network blocks ECH.
    std::function<void()> echBlocked;
  };

  explicit TransportWatch(Env env) : env_(std::move(env)) {}

  // Ticks every 10 s from now until the context ends or the watcher gives the
  // connection up.
  void run();

 private:
  // One look at the connection; false when the watcher ends.
  bool pass();
  bool echNetworkBlocks();

  Env env_;
  std::optional<concurrency::TimePoint> downSince_;
  // This outage's transport was kicked because its own mode answered.
  bool redialedWhileOpen_ = false;
};

}  // namespace kandro::client
