// Where a redirected call's own connection dials, and which hosts may
// receive the access token at all.
#include <gtest/gtest.h>

#include "sdk/client/calls/call_redirect.h"

namespace kandro::client {
namespace {

frame::CallRedirectBody redirect(std::string addr, frame::CallServerEndpoints e = {}) {
  frame::CallRedirectBody r;
  r.CallID = "call-1";
  r.Addr = std::move(addr);
  r.Endpoints = std::move(e);
  return r;
}

TEST(CallRedirectAddress, FollowsThePublishedPortsThenTheModesDefaults) {
  const frame::CallServerEndpoints onlyQuic{"calls.example.com", 0, 0, 7443, 0};
  const frame::CallServerEndpoints all{"calls.example.com", 1001, 1002, 1003, 1004};
  const frame::CallServerEndpoints v6{"::1", 0, 0, 7443, 0};
  const struct {
    frame::CallRedirectBody r;
    const char* mode;
    const char* want;
  } cases[] = {
      {redirect("other.example.com:5000", onlyQuic), "quic", "calls.example.com:7443"},
      {redirect("other.example.com:5000", onlyQuic), "grpc", "calls.example.com:9443"},
      {redirect("other.example.com:5000", onlyQuic), "ws", "calls.example.com:8443"},
      {redirect("other.example.com:5000", all), "ws", "calls.example.com:1001"},
      {redirect("other.example.com:5000", all), "h2", "calls.example.com:1001"},
      {redirect("other.example.com:5000", all), "grpc", "calls.example.com:1002"},
      {redirect("other.example.com:5000", all), "quic", "calls.example.com:1003"},
      {redirect("other.example.com:5000", all), "h3", "calls.example.com:1004"},
      {redirect("other.example.com:5000", all), "pigeon", "calls.example.com"},
      // Without endpoints: the address's host with each mode's default port.
      {redirect("other.example.com:5000"), "quic", "other.example.com:443"},
      {redirect("other.example.com:5000"), "grpc", "other.example.com:9443"},
      {redirect("other.example.com:5000"), "ws", "other.example.com:8443"},
      {redirect("other.example.com:5000", v6), "quic", "[::1]:7443"},
      {redirect("other.example.com:5000", v6), "ws", "[::1]:8443"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.r.Endpoints.Host + " " + c.mode);
    EXPECT_EQ(redirectAddrFor(c.r, c.mode), c.want);
  }
  EXPECT_EQ(redirectHost(redirect("other.example.com:5000", onlyQuic)), "calls.example.com");
  EXPECT_EQ(redirectHost(redirect("other.example.com:5000")), "other.example.com");
  EXPECT_EQ(redirectHost(redirect("[::1]:5000")), "::1");
  EXPECT_EQ(redirectHost(redirect("other.example.com")), "other.example.com");
}

TEST(CallRedirectHost, OnlyTheServiceHostOrANameUnderItsDomain) {
  const struct {
    const char* service;
    const char* host;
    bool allowed;
  } cases[] = {
      {"127.0.0.1", "127.0.0.1", true},
      {"127.0.0.1", "127.0.0.2", false},
      {"localhost", "127.0.0.2", false},
      {"127.0.0.1", "localhost", false},
      {"localhost", "localhost", true},
      {"::1", "[::1]", true},
      {"::1", "::2", false},
      {"chat.example.com", "chat.example.com", true},
      {"chat.example.com", "CALL-3.Example.COM.", true},
      {"chat.example.com", "a.chat.example.com", true},
      {"chat.example.com", "example.com", false},
      {"chat.example.com", "evilexample.com", false},
      {"chat.example.com", "example.com.evil.net", false},
      {"chat.example.com", "evil.com/x.example.com", false},
      {"chat.example.com", "x..example.com", false},
      {"chat.example.com", "1.2.3.4", false},
      {"chat.example.com", "", false},
      {"example.com", "calls.example.com", true},
      {"example.com", "example.org", false},
      {"10.0.0.5", "x.0.0.5", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.service) + " <- " + c.host);
    EXPECT_EQ(redirectHostAllowed(c.host, c.service), c.allowed);
  }
}

}  // namespace
}  // namespace kandro::client
