#include "sdk/transport/addr_for_mode.h"

#include <array>

#include <fmt/format.h>

namespace kandro::transport {
namespace {

struct ModePort {
  std::string_view mode;
  int port;
};

constexpr std::array<ModePort, 5> kDefaultPorts{{
    {"ws", 8443},
    {"h2", 8443},
    {"h3", 443},
    {"quic", 443},
    {"grpc", 9443},
}};

Error addrError(std::string_view address, std::string_view why) {
  return errors::format("address {}: {}", address, why);
}

}  // namespace

std::optional<int> defaultPort(std::string_view mode) {
  for (const auto& entry : kDefaultPorts) {
    if (entry.mode == mode) return entry.port;
  }
  return std::nullopt;
}

std::string AddrForMode(std::string_view address, std::string_view mode) {
  auto port = defaultPort(mode);
  if (!port) return std::string(address);
  return replacePort(address, *port);
}

std::string replacePort(std::string_view address, int port) {
  std::string_view host = address;
  // "[::1]" has colons only inside its brackets: it is a host without a port,
  // not "[:" with port "1]".
  bool bracketedHostOnly = address.size() >= 2 && address.front() == '[' && address.back() == ']';
  if (!bracketedHostOnly) {
    auto colon = address.rfind(':');
    if (colon != std::string_view::npos) host = address.substr(0, colon);
  }
  return fmt::format("{}:{}", host, port);
}

Result<std::pair<std::string, std::string>> splitHostPort(std::string_view address) {
  auto colon = address.rfind(':');
  if (colon == std::string_view::npos) return addrError(address, "missing port in address");
  std::string_view host;
  if (!address.empty() && address.front() == '[') {
    auto close = address.find(']');
    if (close == std::string_view::npos) return addrError(address, "missing ']' in address");
    if (close + 1 == address.size()) return addrError(address, "missing port in address");
    if (close + 1 != colon) {
      return addrError(address, address[close + 1] == ':' ? "too many colons in address"
                                                          : "missing port in address");
    }
    host = address.substr(1, close - 1);
  } else {
    host = address.substr(0, colon);
    if (host.find(':') != std::string_view::npos) {
      return addrError(address, "too many colons in address");
    }
  }
  std::string_view port = address.substr(colon + 1);
  if (host.find_first_of("[]") != std::string_view::npos ||
      port.find_first_of("[]") != std::string_view::npos) {
    return addrError(address, "unexpected bracket in address");
  }
  return std::pair<std::string, std::string>(host, port);
}

}  // namespace kandro::transport
