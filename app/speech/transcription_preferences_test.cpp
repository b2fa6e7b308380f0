#include "app/speech/transcription_preferences.h"

#include <array>

#include <gtest/gtest.h>
#include <QSettings>

#include "app/platform/app_paths.h"
#include "app/platform/stored_settings.h"

namespace kandro::speech {
namespace {

namespace P = TranscriptionPreferences;

class TranscriptionPreferencesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto settings = app::openUserSettings();
    settings->remove(app::stored::kTranscriptionLanguages.name());
    settings->remove(app::stored::kTranscriptionChatLanguage.name());
  }
};

TEST_F(TranscriptionPreferencesTest, BestLanguageTakesRegionThenCodeTwiceThenTheFirst) {
  const QStringList supported{"en-US", "en-GB", "en-AU", "de-DE", "de-AT",
                              "pt-BR", "pt-PT", "fr-CA", "fr-FR"};
  struct Case {
    const char* request;
    const char* best;  // empty: none
  };
  const std::array cases = {
      Case{"en-GB", "en-GB"}, Case{"en", "en-AU"}, Case{"de", "de-DE"},    Case{"de_AT", "de-AT"},
      Case{"pt-MZ", "pt-PT"}, Case{"fr", "fr-FR"}, Case{"fr-CH", "fr-FR"}, Case{"it-IT", ""},
      Case{"", ""},           Case{"1234", ""},    Case{"EN-gb", "en-GB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    const auto best = P::bestLanguage(QString::fromLatin1(c.request), supported);
    if (*c.best == '\0') {
      EXPECT_FALSE(best.has_value()) << best->toStdString();
    } else {
      ASSERT_TRUE(best.has_value());
      EXPECT_EQ(*best, QString::fromLatin1(c.best));
    }
  }
}

TEST_F(TranscriptionPreferencesTest, FirstListComesFromThePreferredLanguagesEachOnce) {
  const QStringList supported{"en-AU", "en-GB", "en-US", "de-AT", "de-DE"};
  struct Case {
    const char* name;
    QStringList preferred;
    QStringList list;
  };
  const std::array cases = {
      Case{"each to its best", {"en-GB", "en", "de"}, {"en-GB", "en-AU", "de-DE"}},
      Case{"two to one language", {"de", "de-DE", "en-US"}, {"de-DE", "en-US"}},
      Case{"unsupported are left out", {"ja-JP", "en-US"}, {"en-US"}},
      Case{"none supported", {"ja", "ko"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(P::languages(supported, c.preferred), c.list);
  }
  // Nothing was stored by reading.
  EXPECT_FALSE(app::openUserSettings()->contains(app::stored::kTranscriptionLanguages.name()));
}

TEST_F(TranscriptionPreferencesTest, AStoredListIsReturnedAsStoredEvenEmpty) {
  P::storeLanguages({});
  EXPECT_EQ(P::languages({"en-US"}, {"en-US"}), QStringList());
  P::storeLanguages({"de-DE", "en-US", "de-DE"});
  EXPECT_EQ(P::languages({"en-US"}, {"en-US"}), (QStringList{"de-DE", "en-US", "de-DE"}));
}

TEST_F(TranscriptionPreferencesTest, TheChatsLanguageGoesFirstWhenListed) {
  EXPECT_FALSE(P::chatLanguage("peer-1").has_value());
  P::setChatLanguage("de-DE", "peer-1");
  P::setChatLanguage("fr-FR", "room-2");
  P::setChatLanguage("en-GB", "peer-1");
  EXPECT_EQ(P::chatLanguage("peer-1"), QString("en-GB"));
  EXPECT_EQ(P::chatLanguage("room-2"), QString("fr-FR"));

  const QStringList list{"de-DE", "en-GB", "fr-FR", "it-IT"};
  EXPECT_EQ(P::languagesForChat(list, "peer-1"), (QStringList{"en-GB", "de-DE", "fr-FR", "it-IT"}));
  EXPECT_EQ(P::languagesForChat(list, "unknown"), list);
  EXPECT_EQ(P::languagesForChat({"de-DE", "it-IT"}, "room-2"), (QStringList{"de-DE", "it-IT"}));
}

TEST_F(TranscriptionPreferencesTest, ADictionaryWithANonStringValueReadsAsNoneAndIsReplaced) {
  app::openUserSettings()->setValue(app::stored::kTranscriptionChatLanguage.name(),
                                    QStringLiteral(R"({"peer-1":"de-DE","room-2":7})"));
  EXPECT_FALSE(P::chatLanguage("peer-1").has_value());
  EXPECT_FALSE(P::chatLanguage("room-2").has_value());
  P::setChatLanguage("en-US", "peer-3");
  EXPECT_EQ(P::chatLanguage("peer-3"), QString("en-US"));
  EXPECT_FALSE(P::chatLanguage("peer-1").has_value());
}

}  // namespace
}  // namespace kandro::speech
