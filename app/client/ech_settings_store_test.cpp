#include "app/client/ech_settings_store.h"

#include <array>

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace kandro::app {
namespace {

class ECHSettingsStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir.isValid()); }

  QTemporaryDir dir;
  QSettings settings{dir.path() + "/user.ini", QSettings::IniFormat};
  ECHSettingsStore store{settings};
  const QDateTime t0 = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
};

TEST_F(ECHSettingsStoreTest, ConfigurationIsKeptPerAccount) {
  settings.setValue("ech.config.", "stored under the bare prefix");
  EXPECT_FALSE(store.echConfig(""));
  store.setECHConfig("cfg-a", "alice");
  store.setECHConfig("cfg-ignored", "");
  EXPECT_EQ(settings.value("ech.config.").toString(), "stored under the bare prefix");
  EXPECT_EQ(store.echConfig("alice"), QString("cfg-a"));
  EXPECT_FALSE(store.echConfig("bob"));
  // The keys are the id as it is: no lower-casing.
  EXPECT_FALSE(store.echConfig("Alice"));
  store.setECHConfig("", "alice");
  EXPECT_EQ(store.echConfig("alice"), QString(""));
}

TEST_F(ECHSettingsStoreTest, BlockedNoticeShowsAtMostOncePerDay) {
  struct Step {
    const char* name;
    qint64 afterMs;  // since t0
    bool shows;
    qint64 storedAfter;  // the date kept afterwards, seconds since t0
  };
  const std::array<Step, 5> steps{{
      {"first call", 0, true, 0},
      {"86399 s later", 86'399'000, false, 0},
      {"86399.5 s is still less than a day", 86'399'500, false, 0},
      {"exactly a day later", 86'400'000, true, 86400},
      {"an hour after that", 90'000'000, false, 86400},
  }};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    EXPECT_EQ(store.shouldShowECHBlockedNotice("alice", t0.addMSecs(s.afterMs)), s.shows);
    EXPECT_EQ(settings.value("ech.blockedNotice.alice").toDateTime(), t0.addSecs(s.storedAfter));
  }
  // Another id has an entry of its own.
  EXPECT_TRUE(store.shouldShowECHBlockedNotice("bob", t0.addSecs(86400 + 3600)));
  EXPECT_FALSE(store.shouldShowECHBlockedNotice("bob", t0.addSecs(86400 + 3601)));
}

TEST_F(ECHSettingsStoreTest, BlockedNoticeEntriesThatAreNotPastDates) {
  // A text under the key counts as never shown and is replaced by the date.
  settings.setValue("ech.blockedNotice.alice", t0.toString(Qt::ISODate));
  EXPECT_TRUE(store.shouldShowECHBlockedNotice("alice", t0));
  EXPECT_EQ(settings.value("ech.blockedNotice.alice").toDateTime(), t0);
  // A date in the future holds the notice back until a day after it.
  settings.setValue("ech.blockedNotice.bob", t0.addSecs(7200));
  EXPECT_FALSE(store.shouldShowECHBlockedNotice("bob", t0));
  EXPECT_FALSE(store.shouldShowECHBlockedNotice("bob", t0.addSecs(7200 + 86399)));
  EXPECT_TRUE(store.shouldShowECHBlockedNotice("bob", t0.addSecs(7200 + 86400)));
}

}  // namespace
}  // namespace kandro::app
