#include "app/settings/language_settings_model.h"

#include <array>
#include <vector>

#include <gtest/gtest.h>
#include <QFile>
#include <QTemporaryDir>

#include "app/platform/app_language.h"
#include "app/platform/app_paths.h"
#include "app/platform/stored_settings.h"

namespace kandro::settings {
namespace {

// Catalogue files are found by name; their contents do not matter here.
class LanguageSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.isValid());
    for (const char* code : {"ja", "fr", "Base", "de"}) {
      QFile f(folder.path() + "/kandro_" + code + ".qm");
      ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    app::setTranslationFolder(folder.path());
    clear();
  }
  void TearDown() override {
    clear();
    app::setTranslationFolder(":/i18n");
  }
  static void clear() {
    app::openUserSettings()->clear();
    app::openAppGroupSettings()->clear();
  }
  static QVariant groupValue() {
    return app::openAppGroupSettings()->value(app::stored::kAppLanguage.key);
  }
  static QVariant preferred() {
    return app::openUserSettings()->value(app::stored::kAppleLanguages.key);
  }

  QTemporaryDir folder;
};

TEST_F(LanguageSettingsTest, RowsAreTheTranslationsByTheirOwnNamesWithoutBase) {
  LanguageSettingsModel m(std::nullopt, nullptr);
  EXPECT_EQ(m.codes(), (QStringList{"de", "fr", "ja"}));
  EXPECT_EQ(m.names(), (QStringList{"Deutsch", "Français", "日本語"}));
  EXPECT_TRUE(m.followsSystem());
  EXPECT_FALSE(m.relaunchNoteShown());
}

TEST_F(LanguageSettingsTest, ChoicesStoreAtOnceAndTheNoteComparesWithTheLaunchChoice) {
  // A step: the row chosen ("" for System Language), then what the page and
  // the settings read.
  struct Step {
    const char* row;
    bool note;
    const char* stored;  // "" when removed
  };
  struct Case {
    const char* name;
    std::optional<QString> launch;
    std::vector<Step> steps;
  };
  const std::array cases{
      Case{"launched following the system",
           std::nullopt,
           {{"fr", true, "fr"}, {"de", true, "de"}, {"", false, ""}}},
      Case{"launched in German",
           QString("de"),
           {{"de", false, "de"}, {"fr", true, "fr"}, {"", true, ""}, {"de", false, "de"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    if (c.launch) app::setAppLanguage(c.launch);
    LanguageSettingsModel m(c.launch, nullptr);
    EXPECT_EQ(m.followsSystem(), !c.launch.has_value());
    EXPECT_FALSE(m.relaunchNoteShown());
    for (const Step& s : c.steps) {
      SCOPED_TRACE(s.row);
      const QString row = QString::fromUtf8(s.row);
      row.isEmpty() ? m.chooseSystem() : m.choose(row);
      EXPECT_EQ(m.followsSystem(), row.isEmpty());
      EXPECT_EQ(m.chosen(), row);
      EXPECT_EQ(m.relaunchNoteShown(), s.note);
      EXPECT_EQ(app::storedAppLanguage().value_or(QString()), QString(s.stored));
      if (row.isEmpty()) {
        EXPECT_FALSE(groupValue().isValid());
        EXPECT_FALSE(preferred().isValid());
      } else {
        EXPECT_EQ(preferred().toStringList(), QStringList{row});
      }
    }
  }
}

TEST_F(LanguageSettingsTest, AStoredCodeWithoutCatalogueMarksNoRow) {
  app::setAppLanguage(QString("pt"));
  LanguageSettingsModel m(QString("pt"), nullptr);
  EXPECT_FALSE(m.followsSystem());
  EXPECT_EQ(m.chosen(), QString("pt"));
  EXPECT_FALSE(m.codes().contains("pt"));
  EXPECT_FALSE(m.relaunchNoteShown());
}

// A page announces each choice to the language observer it was given (the
// root follows it; the page sets `SettingsServices.language`); without one it
// only stores.
TEST_F(LanguageSettingsTest, APageAnnouncesToItsObserver) {
  app::AppLanguageObserver observer;
  QStringList heard;
  QObject::connect(&observer, &app::AppLanguageObserver::appLanguageChanged,
                   [&heard](const QString& stored) { heard << stored; });
  for (const bool given : {true, false}) {
    heard.clear();
    LanguageSettingsModel m(std::nullopt, nullptr);
    m.setObserver(given ? &observer : nullptr);
    m.choose("fr");
    EXPECT_EQ(groupValue().toString(), QString("fr"));
    m.chooseSystem();
    EXPECT_EQ(heard, given ? (QStringList{"fr", ""}) : QStringList{}) << given;
  }
}

}  // namespace
}  // namespace kandro::settings
