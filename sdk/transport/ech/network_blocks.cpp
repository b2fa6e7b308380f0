// ECHConfig::NetworkBlocks: the check that decides whether the network drops
// handshakes that carry Encrypted Client Hello.
#include <chrono>
#include <string>

#include "internal/logger/logger.h"
#include "sdk/transport/addr_for_mode.h"
#include "sdk/transport/ech/ech_config.h"
#include "sdk/transport/ech/handshake_check.h"

namespace kandro::transport {
namespace {

constexpr auto kCheckDeadline = std::chrono::seconds(3);

bool usesQuic(std::string_view mode) { return mode == "h3" || mode == "quic" || mode == "http3"; }

}  // namespace

bool ECHConfig::NetworkBlocks(const concurrency::Context& ctx, std::string_view address,
                              std::string_view mode, bool insecure) {
  if (Failing() == 0 || Suspended()) return false;
  std::string target = AddrForMode(address, mode);
  auto hostPort = splitHostPort(target);
  if (!hostPort.ok()) return false;

  auto [checkCtx, cancel] = concurrency::Context::withTimeout(ctx, kCheckDeadline, ctx.clock());
  TlsSettings settings;
  settings.ServerName = hostPort.value().first;
  settings.InsecureSkipVerify = insecure;
  Status st;
  if (usesQuic(mode)) {
    settings.NextProtos = {"h3"};
    st = quicHandshakeCheck(checkCtx, target, settings);
  } else {
    settings.NextProtos = {"h2", "http/1.1"};
    st = tlsHandshakeCheck(checkCtx, target, settings);
  }
  cancel();
  if (!st.ok()) {
    logger::S()->debug("ech: plain handshake failed too",
                       {logger::str("mode", mode), logger::str("addr", target), logger::err(st)});
    return false;
  }
  // The plain handshake worked where the ones with ECH failed.
  Suspend();
  return true;
}

}  // namespace kandro::transport
