#include "app/ui/app_theme.h"

#include <array>

#include <gtest/gtest.h>

namespace kandro::ui {
namespace {

TEST(AppThemeTest, StoredValuesReadAsTheirThemeOrSystem) {
  struct Case {
    const char* name;
    QVariant stored;
    AppTheme expected;
  };
  const std::array cases = {
      Case{"absent", QVariant(), AppTheme::System},
      Case{"system", QVariant(QStringLiteral("system")), AppTheme::System},
      Case{"light", QVariant(QStringLiteral("light")), AppTheme::Light},
      Case{"dark", QVariant(QStringLiteral("dark")), AppTheme::Dark},
      Case{"capitalised", QVariant(QStringLiteral("Dark")), AppTheme::System},
      Case{"trailing blank", QVariant(QStringLiteral("dark ")), AppTheme::System},
      Case{"empty", QVariant(QString()), AppTheme::System},
      Case{"not text", QVariant(2), AppTheme::System},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(storedAppTheme(c.stored), c.expected);
  }
}

TEST(AppThemeTest, RawValuesRoundTrip) {
  for (AppTheme t : {AppTheme::System, AppTheme::Light, AppTheme::Dark}) {
    EXPECT_EQ(appThemeFromRaw(rawValue(t)), t);
  }
  EXPECT_FALSE(appThemeFromRaw(QStringLiteral("LIGHT")).has_value());
}

TEST(AppThemeTest, SystemFollowsThePortalThenThePalette) {
  struct Case {
    const char* name;
    std::optional<uint> portal;
    bool paletteDark;
    bool expected;
  };
  const std::array cases = {
      Case{"portal prefers dark over a light palette", 1u, false, true},
      Case{"portal prefers light over a dark palette", 2u, true, false},
      Case{"no preference: dark palette", 0u, true, true},
      Case{"no preference: light palette", 0u, false, false},
      Case{"no portal: dark palette", std::nullopt, true, true},
      Case{"unknown portal value: light palette", 7u, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(systemPrefersDark(c.portal, c.paletteDark), c.expected);
  }
}

}  // namespace
}  // namespace kandro::ui
