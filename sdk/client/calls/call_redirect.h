// Where a redirected call's own connection dials: the address rule of one
// redirect (the endpoints' host with the port published for the mode, else
// that host with the mode's default port; without endpoints the host of the
// redirect's address with the mode's default port), and the check that keeps
// the access token at home: only the configured service host itself, or a
// name under its domain, may receive it.
//
// Thread safety: pure functions.
#pragma once

#include <string>
#include <string_view>

#include "pkg/frame/records_call.h"

namespace kandro::client {

// The host that a redirect's connection dials (brackets of an IPv6 literal
// removed): the endpoints' host, else the host of the redirect's address.
std::string redirectHost(const frame::CallRedirectBody& r);

// True when `host` is `serviceHost` itself (case and a final dot aside), or
// a DNS name under the service host's domain: the service host without its
// first label when that leaves two labels or more, else the service host.
// An IP literal matches only itself; an empty or malformed name never.
bool redirectHostAllowed(std::string_view host, std::string_view serviceHost);

// The address dialled for `mode`: the endpoints' host joined with the port
// they publish for the mode; with none published, the mode's default port;
// without an endpoints host, the redirect's address with the mode's default
// port.
std::string redirectAddrFor(const frame::CallRedirectBody& r, const std::string& mode);

}  // namespace kandro::client
