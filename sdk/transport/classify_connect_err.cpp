#include "sdk/transport/classify_connect_err.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>

namespace kandro::transport {
namespace {

bool containsAny(std::string_view text, std::initializer_list<std::string_view> needles) {
  return std::any_of(needles.begin(), needles.end(),
                     [text](std::string_view n) { return text.find(n) != std::string_view::npos; });
}

}  // namespace

std::string classifyConnectErr(std::string_view mode, const Error& err) {
  if (err.ok()) return "";
  std::string text = err.message();
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });

  if (errors::is(err, errors::ErrDeadlineExceeded) ||
      containsAny(text, {"timeout", "deadline exceeded"})) {
    // Only the short names: "http3" is deliberately not given the UDP hint.
    if (mode == "quic" || mode == "h3") {
      return "timeout (UDP/QUIC likely blocked by network \xE2\x80\x94 DPI/firewall blocking "
             "UDP:443)";
    }
    return "timeout";
  }
  if (containsAny(text, {"connection refused"})) {
    return "connection refused (port closed/not listening)";
  }
  if (containsAny(text, {"no route to host", "network is unreachable"})) {
    return "network unreachable";
  }
  if (containsAny(text, {"certificate", "x509", "tls"})) return "TLS/certificate error";
  return "error";
}

}  // namespace kandro::transport
