#include "sdk/transport/factory/port_probes.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <thread>
#include <utility>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "internal/config/config.h"
#include "sdk/transport/addr_for_mode.h"
#include "sdk/transport/factory/auto_mode.h"
#include "sdk/transport/quic/quic_probe.h"

namespace kandro::transport {
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

// How often a probe looks at its context, which has no callback.
constexpr auto kContextPoll = std::chrono::milliseconds(20);

bool isUdpMode(std::string_view mode) { return mode == "quic" || mode == "h3"; }

struct ProbeGroup {
  bool udp = false;
  std::string addr;
  std::vector<std::string> modes;
};

}  // namespace

const PortTable& defaultPortTable() {
  static const PortTable ports{
      {"ws", 8443}, {"h2", 8443}, {"h3", 443}, {"quic", 443}, {"grpc", 9443}};
  return ports;
}

std::string addrForModeIn(const PortTable& ports, std::string_view address, std::string_view mode) {
  auto it = ports.find(mode);
  if (it == ports.end()) return std::string(address);
  return replacePort(address, it->second);
}

bool probeTCP(const concurrency::Context& ctx, const std::string& address) {
  auto hostPort = splitHostPort(address);
  if (!hostPort.ok()) return false;
  asio::io_context io;
  tcp::resolver resolver(io);
  tcp::socket socket(io);
  bool finished = false;
  bool answer = false;
  resolver.async_resolve(
      hostPort->first, hostPort->second,
      [&](const boost::system::error_code& ec, const tcp::resolver::results_type& results) {
        if (ec || results.empty()) {
          finished = true;
          return;
        }
        asio::async_connect(socket, results,
                            [&](const boost::system::error_code& cec, const tcp::endpoint&) {
                              answer = !cec;
                              finished = true;
                            });
      });
  while (!finished && !ctx.done()) {
    io.run_for(kContextPoll);
    if (io.stopped() && !finished) break;
  }
  resolver.cancel();
  boost::system::error_code ignored;
  socket.close(ignored);
  return answer && finished;
}

ProbeResult ProbeModes(const concurrency::Context& ctx, std::string_view address,
                       const std::vector<std::string>& modes) {
  return ProbeModes(ctx, address, modes, defaultPortTable());
}

ProbeResult ProbeModes(const concurrency::Context& ctx, std::string_view address,
                       const std::vector<std::string>& modes, const PortTable& ports) {
  const auto deadline =
      config::GetDuration("sdk.transport.auto_probe_timeout", std::chrono::seconds(1));
  auto [probeCtx, cancel] = concurrency::Context::withTimeout(ctx, deadline);

  std::vector<ProbeGroup> groups;
  for (const auto& mode : modes) {
    const bool udp = isUdpMode(mode);
    std::string addr = addrForModeIn(ports, address, mode);
    auto it = std::find_if(groups.begin(), groups.end(),
                           [&](const ProbeGroup& g) { return g.udp == udp && g.addr == addr; });
    if (it == groups.end()) {
      groups.push_back(ProbeGroup{udp, std::move(addr), {}});
      it = std::prev(groups.end());
    }
    it->modes.push_back(mode);
  }

  ProbeResult result;
  std::mutex mu;
  {
    std::vector<std::jthread> tasks;
    tasks.reserve(groups.size());
    for (const auto& group : groups) {
      tasks.emplace_back([&, probeCtx = probeCtx] {
        const bool open =
            group.udp ? probeQUIC(probeCtx, group.addr) : probeTCP(probeCtx, group.addr);
        std::lock_guard lk(mu);
        for (const auto& mode : group.modes) result[mode] = open;
      });
    }
  }  // every task has ended here
  cancel();
  return result;
}

ProbeResult ProbeAutoModes(const concurrency::Context& ctx, std::string_view address) {
  return ProbeModes(ctx, address, autoModes());
}

}  // namespace kandro::transport
