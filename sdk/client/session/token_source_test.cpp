#include "sdk/client/session/token_source.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "internal/config/registry.h"

namespace kandro::client {
namespace {

using std::chrono::seconds;

TEST(TokenSource, WithoutProviderTheInitialTokenStays) {
  concurrency::ManualClock clock;
  ClientTokenSource s("initial", clock);
  clock.advance(std::chrono::hours(100));
  EXPECT_EQ(s.Fresh(), "initial");
  EXPECT_TRUE(errors::is(s.Refresh().error(), ErrNoTokenProvider));
}

// Fresh refreshes when the known expiry is within the margin (120 s), exactly
// at the margin included; an unknown expiry is never refreshed by Fresh.
TEST(TokenSource, FreshRefreshesWithinTheMargin) {
  concurrency::ManualClock clock;
  ClientTokenSource s("initial", clock);
  int calls = 0;
  s.setProvider([&]() -> Result<ProvidedToken> {
    ++calls;
    return ProvidedToken{"t" + std::to_string(calls), seconds(300)};
  });
  EXPECT_EQ(s.Fresh(), "initial");  // unknown expiry
  EXPECT_EQ(calls, 0);
  ASSERT_EQ(*s.Refresh(), "t1");
  clock.advance(seconds(180) - std::chrono::nanoseconds(1));  // 120 s + 1 ns left
  EXPECT_EQ(s.Fresh(), "t1");
  clock.advance(std::chrono::nanoseconds(1));  // exactly the margin left
  EXPECT_EQ(s.Fresh(), "t2");
  clock.advance(seconds(1000));  // expired
  EXPECT_EQ(s.Fresh(), "t3");
  EXPECT_EQ(s.Token(), "t3");
  EXPECT_EQ(s.generation(), 3u);
}

TEST(TokenSource, ProviderFailuresLeaveTheTokenAlone) {
  concurrency::ManualClock clock;
  ClientTokenSource s("initial", clock);
  s.setProvider([]() -> Result<ProvidedToken> { return errors::make("offline"); });
  EXPECT_EQ(s.Refresh().error().message(), "token provider: offline");
  s.setProvider([]() -> Result<ProvidedToken> { return ProvidedToken{"", seconds(10)}; });
  EXPECT_EQ(s.Refresh().error().message(), "token provider: empty token");
  EXPECT_EQ(s.Token(), "initial");
  EXPECT_EQ(s.generation(), 0u);
  s.setProvider(nullptr);
  EXPECT_TRUE(errors::is(s.Refresh().error(), ErrNoTokenProvider));
}

TEST(TokenSource, ConcurrentRefreshesShareOneProviderCall) {
  concurrency::ManualClock clock;
  ClientTokenSource s("initial", clock);
  std::atomic<int> calls{0};
  s.setProvider([&]() -> Result<ProvidedToken> {
    ++calls;
    // Hold the refresh until the nine other callers wait for it: they all
    // asked about the same token.
    while (s.waitingForRefresh() < 9) std::this_thread::yield();
    return ProvidedToken{"new", seconds(600)};
  });
  std::vector<std::thread> threads;
  std::vector<std::string> got(10);
  for (int i = 0; i < 10; ++i) {
    threads.emplace_back([&, i] { got[i] = s.Refresh().valueOr("error"); });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(calls.load(), 1);
  for (const auto& g : got) EXPECT_EQ(g, "new");
  EXPECT_EQ(s.generation(), 1u);
}

}  // namespace
}  // namespace kandro::client
