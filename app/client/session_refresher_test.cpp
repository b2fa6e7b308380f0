#include "app/client/session_refresher.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QTemporaryDir>

#include "app/client/session_test_support.h"

namespace kandro::app {
namespace {

using namespace std::chrono_literals;
using testing_support::makeToken;

const WallTime kStart = WallTime(std::chrono::seconds(2'000'000'000));

class SessionRefresherTest : public testing::Test {
 protected:
  SessionRefresherTest() {
    store_ = std::make_shared<SessionStore>(
        mem_,
        [this] {
          settingsOpened_.fetch_add(1);
          { std::lock_guard lock(mu_); }
          cv_.notify_all();
          return std::make_unique<QSettings>(dir_.path() + "/user.ini", QSettings::IniFormat);
        },
        [this] {
          std::lock_guard lock(mu_);
          return version_;
        });
    refresher_ = std::make_unique<SessionRefresher>(SessionRefresher::Deps{
        store_, [this](const SessionRefresher::RefreshRequest& r) { return exchange(r); },
        [this] {
          std::lock_guard lock(mu_);
          return now_;
        }});
  }

  Result<QJsonObject> exchange(const SessionRefresher::RefreshRequest& r) {
    std::lock_guard lock(mu_);
    requests_.push_back(r);
    return answer_;
  }

  void advance(std::chrono::milliseconds d) {
    std::lock_guard lock(mu_);
    now_ += d;
  }
  void setAnswer(Result<QJsonObject> a) {
    std::lock_guard lock(mu_);
    answer_ = std::move(a);
  }
  size_t exchanges() {
    std::lock_guard lock(mu_);
    return requests_.size();
  }
  static QJsonObject answer(const QString& access, const QString& refresh, qint64 expiresIn) {
    return QJsonObject{
        {"access_token", access}, {"refresh_token", refresh}, {"expires_in", expiresIn}};
  }

  QTemporaryDir dir_;
  std::shared_ptr<MemoryKeychainStore> mem_ = std::make_shared<MemoryKeychainStore>();
  std::shared_ptr<SessionStore> store_;
  std::unique_ptr<SessionRefresher> refresher_;

  std::mutex mu_;
  std::condition_variable cv_;
  std::atomic<int> settingsOpened_{0};
  QString version_ = "1.0";
  WallTime now_ = kStart;
  Result<QJsonObject> answer_ = answer("at-new", "rt-new", 3600);
  std::vector<SessionRefresher::RefreshRequest> requests_;
};

TEST_F(SessionRefresherTest, RefreshRotatesTheStoredSessionAndRecordsTheVersion) {
  store_->save("sid", "rt-old", "alice");
  auto got = refresher_->refresh("alice", "id.example:443", true);
  ASSERT_TRUE(got.ok()) << got.error().message();
  EXPECT_EQ(got->accessToken, "at-new");
  EXPECT_EQ(got->expiresIn, 3600);
  EXPECT_EQ(got->userId, "alice");

  ASSERT_EQ(exchanges(), 1u);
  const auto& r = requests_[0];
  EXPECT_EQ(r.addr, "id.example:443");
  EXPECT_TRUE(r.insecure);
  EXPECT_EQ(r.mode, "auto");
  EXPECT_EQ(r.timeoutMs, 20000);
  EXPECT_EQ(r.sessionID, "sid");
  EXPECT_EQ(r.refreshToken, "rt-old");
  EXPECT_FALSE(r.deviceLabel.isEmpty());

  auto creds = store_->credentials("alice");
  ASSERT_TRUE(creds);
  EXPECT_EQ(creds->sessionID, "sid");
  EXPECT_EQ(creds->refreshToken, "rt-new");
  auto access = store_->loadAccess("alice");
  ASSERT_TRUE(access);
  EXPECT_EQ(access->accessToken, "at-new");
  EXPECT_EQ(access->expiresAt, kStart + 3600s);
  EXPECT_EQ(store_->reportedVersion("alice"), QString("1.0"));
}

TEST_F(SessionRefresherTest, TokenNamingAnotherUserReKeysTheRecord) {
  store_->save("sid", "rt-old", "alice");
  const QString token = makeToken(QJsonObject{{"user_id", "bob"}});
  setAnswer(answer(token, "rt-new", 600));
  auto got = refresher_->refresh("alice", "addr", false);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got->userId, "bob");
  EXPECT_FALSE(store_->credentials("alice"));
  EXPECT_EQ(store_->credentials("bob")->refreshToken, "rt-new");
  EXPECT_EQ(store_->reportedVersion("bob"), QString("1.0"));
  EXPECT_FALSE(store_->reportedVersion("alice"));
}

TEST_F(SessionRefresherTest, FailedRefreshesWriteNothing) {
  struct Case {
    const char* name;
    Result<QJsonObject> answer;
    IdentityError::Kind kind;
    std::string code;
  };
  const std::array<Case, 6> kCases{{
      {"expires_in as text",
       QJsonObject{{"access_token", "a"}, {"refresh_token", "r"}, {"expires_in", "60"}},
       IdentityError::Kind::badResponse, ""},
      {"expires_in fractional",
       QJsonObject{{"access_token", "a"}, {"refresh_token", "r"}, {"expires_in", 60.5}},
       IdentityError::Kind::badResponse, ""},
      {"no refresh_token", QJsonObject{{"access_token", "a"}, {"expires_in", 60}},
       IdentityError::Kind::badResponse, ""},
      {"access_token not text",
       QJsonObject{{"access_token", 1}, {"refresh_token", "r"}, {"expires_in", 60}},
       IdentityError::Kind::badResponse, ""},
      {"server error", IdentityError::server("rate_limited", 30), IdentityError::Kind::server,
       "rate_limited"},
      {"dial failed", IdentityError::dialFailed("connection refused"),
       IdentityError::Kind::dialFailed, ""},
  }};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    store_->save("sid", "rt-old", "alice");
    setAnswer(c.answer);
    auto got = refresher_->fresh("alice", "addr", false, true, std::nullopt);
    ASSERT_FALSE(got.ok());
    const auto* err = errors::as<IdentityError>(got.error());
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(err->kind, c.kind);
    EXPECT_EQ(err->code, c.code);
    EXPECT_EQ(store_->credentials("alice")->refreshToken, "rt-old");
    EXPECT_FALSE(store_->loadAccess("alice"));
    EXPECT_FALSE(store_->reportedVersion("alice"));
    EXPECT_FALSE(refresher_->cachedFresh("alice"));
  }
}

TEST_F(SessionRefresherTest, NoStoredSessionIsRevoked) {
  auto got = refresher_->fresh("alice", "addr", false, true, std::nullopt);
  ASSERT_FALSE(got.ok());
  const auto* err = errors::as<IdentityError>(got.error());
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->kind, IdentityError::Kind::server);
  EXPECT_EQ(err->code, "session_revoked");
  EXPECT_FALSE(err->retryAfter);
  EXPECT_EQ(exchanges(), 0u);
}

TEST_F(SessionRefresherTest, CachedTokenNeedsMoreThanTheMargin) {
  store_->save("sid", "rt", "alice");
  setAnswer(answer("at-1", "rt-1", 3600));
  ASSERT_TRUE(refresher_->fresh("alice", "addr", false, true, std::nullopt).ok());

  struct Case {
    const char* name;
    std::chrono::milliseconds elapsed;
    std::optional<int64_t> want;
  };
  constexpr std::array<Case, 4> kCases{{
      {"121 s left", 3479s, 121},
      {"120.5 s left truncates to 120", 3479500ms, 120},
      {"exactly 120 s left", 3480s, std::nullopt},
      {"expired", 4000s, std::nullopt},
  }};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    {
      std::lock_guard lock(mu_);
      now_ = kStart + c.elapsed;
    }
    auto cached = refresher_->cachedFresh("alice");
    ASSERT_EQ(cached.has_value(), c.want.has_value());
    if (cached) {
      EXPECT_EQ(cached->expiresIn, *c.want);
      EXPECT_EQ(cached->accessToken, "at-1");
    }
  }
  // With 120 s left a request refreshes.
  setAnswer(answer("at-2", "rt-2", 3600));
  auto got = refresher_->fresh("alice", "addr", false, true, std::nullopt);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got->accessToken, "at-2");
  EXPECT_EQ(exchanges(), 2u);
}

TEST_F(SessionRefresherTest, CachedTokenFallsBackToTheStoredAccessToken) {
  store_->save("sid", "rt", "alice", QString("at-stored"), kStart + 500s);
  store_->markVersionReported("alice");
  auto got = refresher_->fresh("alice", "addr", false, true, std::nullopt);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got->accessToken, "at-stored");
  EXPECT_EQ(got->expiresIn, 500);
  EXPECT_EQ(exchanges(), 0u);
  // Another user misses the cache.
  EXPECT_FALSE(refresher_->cachedFresh("bob"));
}

TEST_F(SessionRefresherTest, AppUpdateRefreshesOnceThenCachedTokensDifferFromTheHeldOne) {
  store_->save("sid", "rt", "alice", QString("at-stored"), kStart + 3000s);
  store_->markVersionReported("alice");
  {
    std::lock_guard lock(mu_);
    version_ = "1.1";
  }
  TokenHolder holder("at-stored");
  auto first = refresher_->fresh("alice", "addr", false, true, holder.token());
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first->accessToken, "at-new");
  EXPECT_EQ(exchanges(), 1u);
  EXPECT_EQ(store_->reportedVersion("alice"), QString("1.1"));

  // The SDK now holds at-new; asking again must not hand it back.
  setAnswer(answer("at-newer", "rt-3", 3600));
  auto second = refresher_->fresh("alice", "addr", false, true, QString("at-new"));
  ASSERT_TRUE(second.ok());
  EXPECT_EQ(second->accessToken, "at-newer");
  EXPECT_EQ(exchanges(), 2u);
  // A caller holding an older token gets the cached one.
  auto third = refresher_->fresh("alice", "addr", false, true, QString("at-old"));
  ASSERT_TRUE(third.ok());
  EXPECT_EQ(third->accessToken, "at-newer");
  EXPECT_EQ(exchanges(), 2u);
}

TEST_F(SessionRefresherTest, RejectAndForget) {
  store_->save("sid", "rt", "alice");
  ASSERT_TRUE(refresher_->fresh("alice", "addr", false, true, std::nullopt).ok());
  refresher_->reject("at-new");
  setAnswer(answer("at-2", "rt-2", 3600));
  EXPECT_EQ(refresher_->fresh("alice", "addr", false, true, std::nullopt)->accessToken, "at-2");
  // Without allowCached a refresh always runs.
  setAnswer(answer("at-3", "rt-3", 3600));
  EXPECT_EQ(refresher_->fresh("alice", "addr", false, false, std::nullopt)->accessToken, "at-3");
  EXPECT_EQ(exchanges(), 3u);

  refresher_->forget();
  // The stored access token still serves after forget (last is gone, the
  // keychain copy is not).
  auto cached = refresher_->cachedFresh("alice");
  ASSERT_TRUE(cached);
  EXPECT_EQ(cached->accessToken, "at-3");
}

TEST_F(SessionRefresherTest, AnswerTokenRequestFillsTheReplyAndSignalsOnce) {
  store_->save("sid", "rt", "alice");
  TokenHolder holder("at-old");
  BlockingReply reply;
  std::counting_semaphore<> done(0);
  refresher_->answerTokenRequest("alice", "addr", false, holder, reply, done);
  EXPECT_TRUE(done.try_acquire());
  EXPECT_FALSE(done.try_acquire());
  ASSERT_TRUE(reply.stored());
  const QJsonObject doc = QJsonDocument::fromJson(reply.stored()->toUtf8()).object();
  EXPECT_EQ(doc.value("token").toString(), "at-new");
  EXPECT_TRUE(doc.value("expires_in").isDouble());
  EXPECT_EQ(doc.value("expires_in").toInteger(), 3600);
  EXPECT_EQ(doc.size(), 2);
  EXPECT_EQ(holder.token(), "at-new");
}

TEST_F(SessionRefresherTest, FailedTokenRequestLeavesNoAnswerAndSignalsOnce) {
  TokenHolder holder("at-old");
  BlockingReply reply;
  std::counting_semaphore<> done(0);
  refresher_->answerTokenRequest("alice", "addr", false, holder, reply, done);
  EXPECT_TRUE(done.try_acquire());
  EXPECT_FALSE(done.try_acquire());
  EXPECT_FALSE(reply.stored());
  EXPECT_EQ(holder.token(), "at-old");
}

TEST_F(SessionRefresherTest, TenConcurrentRequestsShareOneRefresh) {
  store_->save("sid", "rt", "alice");
  constexpr int kCallers = 10;
  // The exchange waits until every caller has looked at the cache (each
  // opens the user settings once for that, under the refresher's lock), so
  // all of them find the refresh running and join it.
  auto gatedStore = store_;
  refresher_ = std::make_unique<SessionRefresher>(SessionRefresher::Deps{
      gatedStore,
      [this](const SessionRefresher::RefreshRequest& r) -> Result<QJsonObject> {
        std::unique_lock lock(mu_);
        const bool all = cv_.wait_for(lock, 30s, [this] { return settingsOpened_ >= kCallers; });
        EXPECT_TRUE(all) << "callers did not all arrive";
        requests_.push_back(r);
        return answer_;
      },
      [this] {
        std::lock_guard lock(mu_);
        return now_;
      }});
  settingsOpened_ = 0;

  TokenHolder holder("at-old");
  std::vector<BlockingReply> replies(kCallers);
  std::vector<std::unique_ptr<std::counting_semaphore<>>> dones;
  std::vector<std::thread> threads;
  for (int i = 0; i < kCallers; ++i) {
    dones.push_back(std::make_unique<std::counting_semaphore<>>(0));
  }
  for (int i = 0; i < kCallers; ++i) {
    threads.emplace_back([&, i] {
      refresher_->answerTokenRequest("alice", "addr", false, holder, replies[i], *dones[i]);
    });
  }
  for (int i = 0; i < kCallers; ++i) {
    ASSERT_TRUE(dones[i]->try_acquire_for(60s));
  }
  for (auto& t : threads) {
    t.join();
  }
  EXPECT_EQ(exchanges(), 1u);
  for (int i = 0; i < kCallers; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(replies[i].stored());
    EXPECT_EQ(QJsonDocument::fromJson(replies[i].stored()->toUtf8())["token"].toString(), "at-new");
  }
  EXPECT_EQ(holder.token(), "at-new");
}

TEST(SessionRefresherLabelTest, DeviceLabelIsNeverEmpty) {
  EXPECT_FALSE(SessionRefresher::deviceLabel().isEmpty());
}

}  // namespace
}  // namespace kandro::app
