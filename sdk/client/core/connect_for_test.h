// Connects a test's client and waits (up to 20 s) until its onConnect hook
// has fired, so the session is open when the test goes on. The hook is left
// unset afterwards.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "sdk/client/client.h"

namespace kandro::client::testsupport {

inline void connectAndWait(Client& client) {
  std::promise<void> connected;
  client.hooks().onConnect.set([&connected] { connected.set_value(); });
  EXPECT_TRUE(client.Connect().ok());
  EXPECT_EQ(connected.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  client.hooks().onConnect.set(nullptr);
}

}  // namespace kandro::client::testsupport
