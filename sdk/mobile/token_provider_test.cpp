// The token provider contract: what the app's answers become, who frees
// them, and how long a provided token is reused.
#include "sdk/mobile/token_provider.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>

#include "internal/concurrency/clock.h"
#include "sdk/client/session/token_source.h"

namespace kandro::mobile {
namespace {

using namespace std::chrono_literals;

// The app's side: answers a malloc'ed copy of `answer` (or NULL) and counts
// its calls. The SDK frees the copy; LeakSanitizer notices when it does not.
struct App {
  const char* answer = nullptr;
  int calls = 0;
};

char* provide(void* ctx) {
  auto* app = static_cast<App*>(ctx);
  ++app->calls;
  return app->answer ? strdup(app->answer) : nullptr;
}

TEST(TokenProvider, AnswersBecomeTokensOrTheirErrors) {
  struct Case {
    const char* name;
    const char* answer;
    std::string token;  // empty: an error is expected
    int64_t seconds;
    std::string err;
  };
  const std::array<Case, 7> cases{{
      {"token and lifetime", R"({"token":"t1","expires_in":3600})", "t1", 3600, ""},
      {"other keys ignored", R"({"expires_in":60,"user":"x","token":"t2"})", "t2", 60, ""},
      {"no lifetime", R"({"token":"t3"})", "t3", 0, ""},
      {"no token at all", nullptr, "", 0, "the app has no token"},
      {"empty token", R"({"token":"","expires_in":3600})", "", 0,
       "the app gave an unreadable token"},
      {"not JSON", "token=t1", "", 0, "the app gave an unreadable token"},
      {"wrong type", R"({"token":"t1","expires_in":"soon"})", "", 0,
       "the app gave an unreadable token"},
  }};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    App app{k.answer};
    auto got = appTokenProvider(provide, &app)();
    EXPECT_EQ(app.calls, 1);
    if (k.token.empty()) {
      ASSERT_FALSE(got.ok());
      EXPECT_EQ(got.error().message(), k.err);
    } else {
      ASSERT_TRUE(got.ok()) << got.error().message();
      EXPECT_EQ(got->token, k.token);
      EXPECT_EQ(got->lifetime, std::chrono::seconds(k.seconds));
    }
  }
}

TEST(TokenProvider, ProvidedTokenIsReusedUntilTheMarginIsReached) {
  concurrency::ManualClock clock;
  client::ClientTokenSource tokens("t0", clock);
  App app{R"({"token":"t1","expires_in":600})"};
  tokens.setProvider(appTokenProvider(provide, &app));

  // The first token's end is unknown: no provider call.
  EXPECT_EQ(tokens.Fresh(), "t0");
  EXPECT_EQ(app.calls, 0);
  // A transport asks for a fresh one.
  auto fresh = tokens.Refresh();
  ASSERT_TRUE(fresh.ok());
  EXPECT_EQ(*fresh, "t1");
  EXPECT_EQ(app.calls, 1);

  clock.advance(479s);  // 121 s left
  EXPECT_EQ(tokens.Fresh(), "t1");
  EXPECT_EQ(app.calls, 1);
  app.answer = R"({"token":"t2","expires_in":600})";
  clock.advance(2s);  // 119 s left
  EXPECT_EQ(tokens.Fresh(), "t2");
  EXPECT_EQ(app.calls, 2);
}

TEST(TokenProvider, FailedTopUpKeepsTheCachedTokenAndFailedRefreshReportsIt) {
  concurrency::ManualClock clock;
  client::ClientTokenSource tokens("t0", clock);
  App app{R"({"token":"t1","expires_in":60})"};
  tokens.setProvider(appTokenProvider(provide, &app));
  ASSERT_TRUE(tokens.Refresh().ok());  // t1, already within the margin

  app.answer = nullptr;
  EXPECT_EQ(tokens.Fresh(), "t1");
  auto refused = tokens.Refresh();
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "token provider: the app has no token");

  app.answer = R"({"token":""})";
  refused = tokens.Refresh();
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().message(), "token provider: the app gave an unreadable token");
  EXPECT_EQ(tokens.Token(), "t1");
}

}  // namespace
}  // namespace kandro::mobile
