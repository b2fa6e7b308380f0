#include "app/platform/app_language.h"

#include <array>
#include <thread>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include "app/platform/app_paths.h"
#include "app/platform/stored_settings.h"

namespace kandro::app {
namespace {

const QString kCatalogues = QStringLiteral(KANDRO_APP_PLATFORM_TESTDATA "/i18n");

class AppLanguageTest : public testing::Test {
 protected:
  void SetUp() override {
    QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/kandro")
        .removeRecursively();
    QDir(appGroupFolder()).removeRecursively();
    // Removed behind the back of the readers: a new handle of each file
    // lets them see it, as it does for another process's change.
    openUserSettings();
    openAppGroupSettings();
    setTranslationFolder(kCatalogues);
  }
  void TearDown() override { setTranslationFolder(":/i18n"); }

  static void storeGroupValue(const QVariant& v) {
    auto group = openAppGroupSettings();
    ASSERT_TRUE(group);
    group->setValue(app::stored::kAppLanguage.name(), v);
  }
  static void writeLegacy(const QString& value) {
    const QString dir =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/kandro";
    ASSERT_TRUE(QDir().mkpath(dir));
    QSettings legacy(dir + "/group.org.kandro.ini", QSettings::IniFormat);
    legacy.setValue(app::stored::kAppLanguage.name(), value);
  }
};

TEST_F(AppLanguageTest, NoChoiceAndNoCataloguesResolveToEnglishMainTexts) {
  QTemporaryDir empty;
  setTranslationFolder(empty.path());
  const LanguageBundle b = localizedBundle();
  EXPECT_FALSE(b.storedChoice);
  EXPECT_EQ(b.code, "en");
  EXPECT_EQ(b.translator, nullptr);
  EXPECT_EQ(localizedString("Open Settings"), "Open Settings");
}

TEST_F(AppLanguageTest, StoredChoiceSelectsItsCatalogueOrTheMainTexts) {
  struct Case {
    const char* name;
    const char* code;
    bool translated;
    const char* openSettings;
  };
  constexpr std::array<Case, 3> kCases{{
      {"German catalogue", "de", true, "Einstellungen öffnen"},
      {"French catalogue", "fr", true, "Ouvrir les réglages"},
      {"no catalogue", "it", false, "Open Settings"},
  }};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    setAppLanguage(QString(c.code));
    const LanguageBundle b = localizedBundle();
    EXPECT_EQ(b.storedChoice, QString(c.code));
    EXPECT_EQ(b.code, c.code);
    EXPECT_EQ(b.translator != nullptr, c.translated);
    EXPECT_EQ(localizedString("Open Settings"), QString::fromUtf8(c.openSettings));
    EXPECT_EQ(openUserSettings()->value(app::stored::kAppleLanguages.key).toStringList(),
              QStringList{c.code});
  }
}

TEST_F(AppLanguageTest, ClearingTheChoiceRemovesBothKeysAndFollowsPreferencesAgain) {
  setAppLanguage(QString("de"));
  ASSERT_EQ(localizedBundle().code, "de");
  setAppLanguage(std::nullopt);
  EXPECT_FALSE(openAppGroupSettings()->contains(app::stored::kAppLanguage.key));
  EXPECT_FALSE(openUserSettings()->contains(app::stored::kAppleLanguages.key));
  EXPECT_FALSE(storedAppLanguage());

  // The preferred-language list picks a catalogue, by language when the
  // region has none of its own.
  openUserSettings()->setValue(app::stored::kAppleLanguages.name(),
                               QStringList{"ja", "fr-CA", "de"});
  const LanguageBundle b = localizedBundle();
  EXPECT_FALSE(b.storedChoice);
  EXPECT_EQ(b.code, "fr");
  EXPECT_NE(b.translator, nullptr);
}

// The header's status line asks for a text per incoming message: a read of
// the choice must neither touch the settings folders nor miss a change.
TEST_F(AppLanguageTest, ReadingTheChoiceFollowsChangesWithoutTouchingTheFolders) {
  setAppLanguage(QString("de"));
  ASSERT_EQ(storedAppLanguage(), QString("de"));
  ASSERT_TRUE(QDir(appGroupFolder()).removeRecursively());
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(storedAppLanguage(), QString("de"));
    EXPECT_EQ(localizedString("Open Settings"), QString::fromUtf8("Einstellungen öffnen"));
  }
  EXPECT_FALSE(QDir(appGroupFolder()).exists()) << "a read made the group folder again";

  // A write of this process is seen at once, also from another thread.
  setAppLanguage(QString("fr"));
  EXPECT_EQ(storedAppLanguage(), QString("fr"));
  std::optional<QString> there;
  std::thread([&there] { there = storedAppLanguage(); }).join();
  EXPECT_EQ(there, QString("fr"));
  // A change another process made is seen once the file is opened anew.
  {
    QFile other(appGroupFolder() + "/defaults.ini");
    ASSERT_TRUE(other.open(QIODevice::WriteOnly | QIODevice::Truncate));
    other.write("[General]\nkandro_app_language=de\nwritten_by=another\n");
  }
  openAppGroupSettings();
  EXPECT_EQ(storedAppLanguage(), QString("de"));
}

TEST_F(AppLanguageTest, EmptyStoredTextIsNoChoice) {
  storeGroupValue(QString(""));
  EXPECT_FALSE(storedAppLanguage());
  openUserSettings()->setValue(app::stored::kAppleLanguages.name(), QStringList{"de"});
  EXPECT_EQ(localizedBundle().code, "de");
  EXPECT_FALSE(localizedBundle().storedChoice);
}

TEST_F(AppLanguageTest, AvailableLanguagesAreTheCataloguesWithoutBaseByDisplayName) {
  EXPECT_EQ(availableAppLanguages(), (QStringList{"de", "fr"}));
  EXPECT_EQ(languageDisplayName("de"), "Deutsch");
  EXPECT_EQ(languageDisplayName("fr"), QString::fromUtf8("Français"));
  EXPECT_EQ(languageDisplayName("zz"), "zz");
}

TEST_F(AppLanguageTest, MigrationCopiesOnlyIntoAnEmptyGroupSuite) {
  struct Case {
    const char* name;
    std::optional<QString> group;
    std::optional<QString> legacy;
    std::optional<QString> want;  // the group's raw value afterwards
  };
  const std::array<Case, 5> kCases{{
      {"copies into an empty suite", std::nullopt, QString("fr"), QString("fr")},
      {"copies an empty text too", std::nullopt, QString(""), QString("")},
      {"keeps an existing choice", QString("de"), QString("fr"), QString("de")},
      {"keeps an existing empty text", QString(""), QString("fr"), QString("")},
      {"nothing to copy", std::nullopt, std::nullopt, std::nullopt},
  }};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    SetUp();
    if (c.group) {
      storeGroupValue(*c.group);
    }
    if (c.legacy) {
      writeLegacy(*c.legacy);
    }
    migrateAppLanguageSuite();
    migrateAppLanguageSuite();
    const QVariant v = openAppGroupSettings()->value(app::stored::kAppLanguage.key);
    EXPECT_EQ(v.isValid(), c.want.has_value());
    if (c.want) {
      EXPECT_EQ(v.toString(), *c.want);
    }
  }
}

TEST_F(AppLanguageTest, ChangedChoiceTakesEffectAtOnce) {
  setAppLanguage(QString("de"));
  EXPECT_EQ(localizedString("Open Settings"), QString::fromUtf8("Einstellungen öffnen"));
  setAppLanguage(QString("fr"));
  EXPECT_EQ(localizedString("Open Settings"), QString::fromUtf8("Ouvrir les réglages"));
}

TEST_F(AppLanguageTest, ObserversHearEveryChangeOnTheMainThread) {
  QStringList heard;
  QObject screen;
  AppLanguageObserver observer;
  QObject::connect(&observer, &AppLanguageObserver::appLanguageChanged, &screen,
                   [&](const QString& stored) {
                     EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
                     heard.append(stored);
                   });
  setAppLanguage(QString("de"), &observer);
  std::thread([&observer] { setAppLanguage(std::nullopt, &observer); }).join();
  QDeadlineTimer deadline(30'000);
  while (heard.size() < 2 && !deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  }
  EXPECT_EQ(heard, (QStringList{"de", ""}));
}

TEST_F(AppLanguageTest, DatesUseTheResolvedLanguage) {
  const QDateTime when(QDate(2026, 3, 15), QTime(12, 30));
  setAppLanguage(QString("de"));
  const QString de = formatLocalizedDate(when, QLocale::LongFormat, std::nullopt);
  EXPECT_TRUE(de.contains(QString::fromUtf8("März"))) << de.toStdString();
  setAppLanguage(QString("fr"));
  const QString fr = formatLocalizedDate(when, QLocale::LongFormat, QLocale::ShortFormat);
  EXPECT_TRUE(fr.contains("mars")) << fr.toStdString();
  EXPECT_TRUE(fr.contains("12:30")) << fr.toStdString();
  const QString timeOnly = formatLocalizedDate(when, std::nullopt, QLocale::ShortFormat);
  EXPECT_FALSE(timeOnly.contains("mars")) << timeOnly.toStdString();
}

TEST_F(AppLanguageTest, StartUpMigratesCapturesTheLaunchChoiceAndTellsTheSdk) {
  writeLegacy("de");
  openUserSettings()->setValue(app::stored::kAppleLanguages.name(), QStringList{"de"});
  QStringList told;
  startAppLanguage([&](const QString& code) { told.append(code); });
  EXPECT_EQ(told, QStringList{"de"});
  EXPECT_EQ(storedAppLanguage(), QString("de"));
  EXPECT_EQ(launchAppLanguage(), QString("de"));
  // Captured once: a later change does not move it.
  setAppLanguage(QString("fr"));
  EXPECT_EQ(launchAppLanguage(), QString("de"));

  // Without any catalogue match the SDK is told "en".
  setAppLanguage(std::nullopt);
  openUserSettings()->setValue(app::stored::kAppleLanguages.name(), QStringList{"ja"});
  told.clear();
  startAppLanguage([&](const QString& code) { told.append(code); });
  EXPECT_EQ(told, QStringList{"en"});
}

}  // namespace
}  // namespace kandro::app
