// A real client of the loopback service for the service's own tests, over a
// transport of the test's choosing.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "internal/logger/logger.h"
#include "sdk/client/client.h"

namespace kandro::testing {

// A client of the service at `addr` over `mode`, signed in with `token`,
// not connected yet. nullptr, with a test failure, when it cannot be made.
inline std::shared_ptr<client::Client> newRealClient(const std::string& addr,
                                                     const std::string& mode,
                                                     const std::string& token) {
  auto c = client::NewClient({client::WithServerAddr(addr), client::WithTransportType(mode),
                              client::WithInsecure(), client::WithToken(token),
                              client::WithLogger(std::make_shared<logger::SilentLogger>())});
  EXPECT_TRUE(c.ok()) << c.error().message();
  return c.ok() ? *c : nullptr;
}

// The same client connected; `before` runs on it first (to set its hooks).
// nullptr, with a test failure, when it cannot be made or does not connect.
inline std::shared_ptr<client::Client> connectRealClient(
    const std::string& addr, const std::string& mode, const std::string& token,
    const std::function<void(client::Client&)>& before = {}) {
  auto c = newRealClient(addr, mode, token);
  if (!c) return nullptr;
  if (before) before(*c);
  Status s = c->Connect();
  EXPECT_TRUE(s.ok()) << mode << ": " << s.message();
  return s.ok() ? c : nullptr;
}

}  // namespace kandro::testing
