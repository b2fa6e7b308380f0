// Runs a blocking client call from a test's main thread without stalling the
// events its answer may need.
#pragma once

#include <chrono>
#include <future>
#include <utility>

#include <gtest/gtest.h>

#include "app/client/client_test_support.h"

namespace kandro::app::testing_support {

// Runs `fn` on a thread of its own while the main thread keeps delivering
// events, and answers its result.
template <typename F>
auto offMain(F fn) {
  auto future = std::async(std::launch::async, std::move(fn));
  EXPECT_TRUE(pumpUntil(
      [&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
      120000));
  return future.get();
}

}  // namespace kandro::app::testing_support
