#include "app/client/session_store.h"

#include <array>

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include "app/client/session_test_support.h"
#include "app/platform/file_keychain_store.h"

namespace kandro::app {
namespace {

using testing_support::makeToken;

class SessionStoreTest : public testing::Test {
 protected:
  std::unique_ptr<QSettings> settings() const {
    return std::make_unique<QSettings>(dir_.path() + "/user.ini", QSettings::IniFormat);
  }
  QJsonObject storedJson(const QString& user) const {
    auto bytes = mem_->read(SessionStore::kService, user);
    EXPECT_TRUE(bytes);
    return QJsonDocument::fromJson(bytes.value_or(QByteArray())).object();
  }

  QTemporaryDir dir_;
  std::shared_ptr<MemoryKeychainStore> mem_ = std::make_shared<MemoryKeychainStore>();
  SessionStore store_{mem_, [this] { return settings(); }, [] { return QString("3.1.0"); }};
};

TEST_F(SessionStoreTest, EmptyUserIdTouchesNothing) {
  store_.save("sid", "rt", "", QString("at"), std::chrono::system_clock::now());
  EXPECT_EQ(mem_->size(), 0u);
  ASSERT_TRUE(mem_->write(SessionStore::kService, "", R"({"sessionID":"s","refreshToken":"r"})"));
  EXPECT_FALSE(store_.credentials(""));
  EXPECT_FALSE(store_.loadAccess(""));
  EXPECT_FALSE(store_.load());
  store_.clear("");
  EXPECT_EQ(mem_->size(), 1u);
}

TEST_F(SessionStoreTest, SaveSkipsAnEmptySessionOrRefreshToken) {
  store_.save("", "rt", "alice");
  store_.save("sid", "", "alice");
  EXPECT_EQ(mem_->size(), 0u);
}

TEST_F(SessionStoreTest, SecondSaveReplacesTheOneItemAndDropsAbsentAccess) {
  const auto expiry = std::chrono::system_clock::time_point(std::chrono::seconds(1'900'000'000)) +
                      std::chrono::milliseconds(250);
  store_.save("sid", "rt1", "alice", QString("at1"), expiry);
  auto access = store_.loadAccess("alice");
  ASSERT_TRUE(access);
  EXPECT_EQ(access->accessToken, "at1");
  EXPECT_EQ(
      std::chrono::duration_cast<std::chrono::milliseconds>(access->expiresAt - expiry).count(), 0);
  EXPECT_DOUBLE_EQ(storedJson("alice").value("accessExpiresAt").toDouble(), 1'900'000'000.25);

  store_.save("sid", "rt2", "alice");
  EXPECT_EQ(mem_->size(), 1u);
  const QJsonObject json = storedJson("alice");
  EXPECT_FALSE(json.contains("accessToken"));
  EXPECT_FALSE(json.contains("accessExpiresAt"));
  EXPECT_FALSE(store_.loadAccess("alice"));
  auto creds = store_.credentials("alice");
  ASSERT_TRUE(creds);
  EXPECT_EQ(creds->sessionID, "sid");
  EXPECT_EQ(creds->refreshToken, "rt2");
}

TEST_F(SessionStoreTest, DamagedRecordsReadAsAbsentEverywhere) {
  struct Case {
    const char* name;
    const char* json;
  };
  constexpr std::array<Case, 5> kCases{{
      {"no sessionID", R"({"refreshToken":"r","accessToken":"a","accessExpiresAt":4e9})"},
      {"no refreshToken", R"({"sessionID":"s","accessToken":"a","accessExpiresAt":4e9})"},
      {"sessionID not text", R"({"sessionID":5,"refreshToken":"r"})"},
      {"not JSON", "sessionID=s"},
      {"not an object", R"(["s","r"])"},
  }};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(mem_->write(SessionStore::kService, "alice", c.json));
    EXPECT_FALSE(store_.credentials("alice"));
    EXPECT_FALSE(store_.loadAccess("alice"));
    EXPECT_FALSE(store_.load());
  }
}

TEST_F(SessionStoreTest, LoadAccessNeedsATokenAndAnExpiry) {
  ASSERT_TRUE(mem_->write(SessionStore::kService, "alice",
                          R"({"sessionID":"s","refreshToken":"r","accessToken":""})"));
  EXPECT_FALSE(store_.loadAccess("alice"));
  ASSERT_TRUE(mem_->write(SessionStore::kService, "alice",
                          R"({"sessionID":"s","refreshToken":"r","accessToken":"a"})"));
  EXPECT_FALSE(store_.loadAccess("alice"));
  EXPECT_TRUE(store_.credentials("alice"));
  // An expiry the clock cannot hold counts as none.
  ASSERT_TRUE(mem_->write(SessionStore::kService, "alice",
                          R"({"sessionID":"s","refreshToken":"r","accessToken":"a",)"
                          R"("accessExpiresAt":11.5e9})"));
  EXPECT_FALSE(store_.loadAccess("alice"));
  EXPECT_TRUE(store_.credentials("alice"));
}

TEST_F(SessionStoreTest, RoundTripsThroughTheFileStoreAndLoadsAnyUser) {
  auto file = std::make_shared<FileKeychainStore>(dir_.path() + "/kandro/keychain.json");
  SessionStore store(file, [this] { return settings(); });
  EXPECT_FALSE(store.load());
  store.save("sid-b", "rt-b", "bob", QString("at-b"),
             std::chrono::system_clock::now() + std::chrono::hours(1));
  SessionStore reopened(std::make_shared<FileKeychainStore>(dir_.path() + "/kandro/keychain.json"),
                        [this] { return settings(); });
  auto any = reopened.load();
  ASSERT_TRUE(any);
  EXPECT_EQ(any->userId, "bob");
  EXPECT_EQ(any->sessionID, "sid-b");
  EXPECT_EQ(any->refreshToken, "rt-b");
  EXPECT_EQ(reopened.loadAccess("bob")->accessToken, "at-b");
  reopened.clear("bob");
  EXPECT_FALSE(store.load());
}

TEST_F(SessionStoreTest, ReportedVersionIsPerUser) {
  EXPECT_FALSE(store_.reportedVersion("alice"));
  store_.markVersionReported("alice");
  EXPECT_EQ(store_.reportedVersion("alice"), QString("3.1.0"));
  EXPECT_FALSE(store_.reportedVersion("bob"));
  EXPECT_EQ(settings()->value("session.reportedVersion.alice").toString(), "3.1.0");
}

TEST_F(SessionStoreTest, DefaultVersionIsTheApplicationVersion) {
  SessionStore store(mem_, [this] { return settings(); });
  EXPECT_EQ(store.appVersion(), "2.4.0");
}

TEST(UserIdFromAccessTokenTest, Table) {
  const QString good = makeToken(QJsonObject{{"user_id", "alice"}, {"exp", 5}});
  const QStringList parts = good.split('.');
  struct Case {
    const char* name;
    QString token;
    std::optional<QString> want;
  };
  const std::array<Case, 9> kCases{{
      {"three pieces", good, QString("alice")},
      {"empty pieces dropped", "." + parts[0] + ".." + parts[1] + "." + parts[2] + ".",
       QString("alice")},
      {"two pieces", parts[0] + "." + parts[1], std::nullopt},
      {"four pieces", good + ".x", std::nullopt},
      {"middle not base64", parts[0] + ".%%%." + parts[2], std::nullopt},
      {"middle not JSON",
       parts[0] + "." + QString::fromLatin1(QByteArray("hi").toBase64()) + "." + parts[2],
       std::nullopt},
      {"no user_id", makeToken(QJsonObject{{"sub", "alice"}}), std::nullopt},
      {"empty user_id", makeToken(QJsonObject{{"user_id", ""}}), std::nullopt},
      {"user_id not text", makeToken(QJsonObject{{"user_id", 7}}), std::nullopt},
  }};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(userIDFromAccessToken(c.token), c.want);
  }
  // Base64url characters in the payload are mapped back.
  const QString urlSafe = makeToken(QJsonObject{{"user_id", ">>>\?\?\?"}});
  ASSERT_TRUE(urlSafe.contains('-') && urlSafe.contains('_'));
  EXPECT_EQ(userIDFromAccessToken(urlSafe), QString(">>>\?\?\?"));
}

}  // namespace
}  // namespace kandro::app
