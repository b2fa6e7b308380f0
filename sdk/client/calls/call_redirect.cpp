// The redirect of a call this device answered: the service names the server
// that owns the call, and the answer goes there again, on a connection of its
// own for the call's stream, with the same stream id. A host outside the
// service's domain is refused before anything is dialled (the connection
// would carry the access token); a connection that cannot be opened is
// reported once and the stream's media goes back to the main connection.
// Payloads are never logged: only the call, the address and the host.
#include "sdk/client/calls/call_redirect.h"

#include <cctype>

#include <nlohmann/json.hpp>

#include "pkg/frame/frame_types.h"
#include "sdk/client/calls/calls.h"
#include "sdk/transport/addr_for_mode.h"

namespace kandro::client {

namespace log = kandro::logger;

namespace {

std::string hostOfAddr(std::string_view addr) {
  if (auto split = transport::splitHostPort(addr); split.ok()) return split->first;
  if (addr.size() >= 2 && addr.front() == '[' && addr.back() == ']') {
    return std::string(addr.substr(1, addr.size() - 2));
  }
  return std::string(addr);
}

std::string normalised(std::string_view host) {
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
  }
  if (!host.empty() && host.back() == '.') host.remove_suffix(1);
  std::string out(host);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

bool isIPLiteral(std::string_view h) {
  if (h.find(':') != std::string_view::npos) return true;
  for (char c : h) {
    if (c != '.' && (c < '0' || c > '9')) return false;
  }
  return true;
}

// Labels of letters, digits and hyphens, none empty.
bool isDNSName(std::string_view h) {
  if (h.empty() || h.size() > 253) return false;
  size_t label = 0;
  for (char c : h) {
    if (c == '.') {
      if (label == 0) return false;
      label = 0;
      continue;
    }
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
    if (++label > 63) return false;
  }
  return label > 0;
}

std::string joinHostPort(const std::string& host, int64_t port) {
  const bool v6 = host.find(':') != std::string::npos && host.front() != '[';
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

}  // namespace

std::string redirectHost(const frame::CallRedirectBody& r) {
  return r.Endpoints.Host.empty() ? hostOfAddr(r.Addr) : normalised(r.Endpoints.Host);
}

bool redirectHostAllowed(std::string_view host, std::string_view serviceHost) {
  const std::string h = normalised(host);
  const std::string s = normalised(serviceHost);
  if (h.empty() || s.empty()) return false;
  if (h == s) return true;
  if (isIPLiteral(h) || isIPLiteral(s) || !isDNSName(h) || !isDNSName(s)) return false;
  std::string domain = s;
  if (auto dot = s.find('.'); dot != std::string::npos) {
    std::string rest = s.substr(dot + 1);
    if (rest.find('.') != std::string::npos) domain = std::move(rest);
  }
  return h.size() > domain.size() + 1 && h.ends_with("." + domain);
}

std::string redirectAddrFor(const frame::CallRedirectBody& r, const std::string& mode) {
  const std::string& host = r.Endpoints.Host;
  if (host.empty()) return transport::AddrForMode(r.Addr, mode);
  const frame::ModePort published = r.Endpoints.PortForMode(mode);
  if (published.Found && published.Port > 0 && published.Port <= 65535) {
    return joinHostPort(host, published.Port);
  }
  if (auto port = transport::defaultPort(mode)) return joinHostPort(host, *port);
  return host;
}

void Calls::handleRedirect(const frame::Frame& f) {
  auto body = frame::decodeJson<frame::CallRedirectBody>(f.Payload.text());
  if (!body.ok()) return;
  const frame::CallRedirectBody r = std::move(*body);
  const std::string host = redirectHost(r);
  env_.logger->info("cross-server call redirect",
                    {log::str("call_id", r.CallID), log::str("redirect_addr", r.Addr),
                     log::str("redirect_host", host)});
  auto answer = pendingAnswers_.find(r.CallID);
  if (!answer) {
    env_.logger->warn(
        "received call redirect with no matching pending AnswerCall — cannot resend OpenStream",
        {log::str("call_id", r.CallID)});
    return;
  }
  // The connection would carry the access token: only the service's own
  // host or its domain may have it. The call stays where it is.
  const std::string serviceHost = hostOfAddr(escalations_->serviceAddr());
  if (!redirectHostAllowed(host, serviceHost)) {
    env_.logger->warn("call redirect refused: its host is outside the service's domain",
                      {log::str("call_id", r.CallID), log::str("redirect_host", host),
                       log::str("service_host", serviceHost)});
    raiseEscalationFailed(
        answer->roomID, "handleCallRedirect",
        "call redirect refused: host " + host + " is outside the service's domain");
    return;
  }
  clearPendingAnswer(r.CallID);
  const uint32_t wire = answer->streamID ^ env_.streamSalt;
  auto logger = env_.logger;
  auto addrFor = [r, logger](const std::string& mode) {
    if (r.Endpoints.Host.empty()) {
      logger->warn(
          "call redirect: no endpoints published by owning server, falling back to legacy "
          "address's host for every protocol",
          {log::str("legacy_addr", r.Addr), log::str("mode", mode)});
    }
    return redirectAddrFor(r, mode);
  };
  // Reserved for this handling, on every path.
  auto t = escalations_->redirectStream(wire, answer->roomID, addrFor);
  frame::Frame open;
  open.Type = frame::FrameStreamOpen;
  open.StreamID = wire;
  const std::string text = nlohmann::json{
      {"call_id", r.CallID},
      {"room_id", answer->roomID},
      {"kind", answer->kind}}.dump();
  open.Payload = frame::PayloadBytes::copyOf(std::string_view(text));
  noteCallStream(wire, answer->roomID, r.CallID);
  const Status sent = t->SendFrame(open);
  t->release();
  if (sent.ok()) {
    env_.logger->info("resent OpenStream to owning server after cross-server redirect",
                      {log::str("call_id", r.CallID), log::str("redirect_addr", r.Addr)});
    return;
  }
  env_.logger->warn(
      "failed to resend OpenStream to owning server after redirect",
      {log::err("err", sent), log::str("call_id", r.CallID), log::str("redirect_addr", r.Addr)});
  // The stream's media goes back to the main connection, not to a
  // connection that never opened; then the app hears of it, once.
  escalations_->abandonStream(wire, t);
  if (t->firstFailure()) {
    raiseEscalationFailed(answer->roomID, "handleCallRedirect", sent.message());
  }
}

}  // namespace kandro::client
