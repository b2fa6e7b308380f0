#include "app/speech/language_names.h"

#include <map>

#include <gtest/gtest.h>

namespace kandro::speech {
namespace {

using TranscriptSection::visibleChoices;

TEST(LanguageNamesTest, TheSheetSortsByPlainCodePointsOfTheNames) {
  const std::map<QString, QString> names{
      {"a", "Zulu"},
      {"b", "isiXhosa"},
      {"c", "Íslenska"},
      {"d", "Afrikaans"},
      {"e", "Deutsch"},
      {"f", "Afrikaans"},
      {"g", "Ελληνικά"},
      // Canonically the same as "Íslenska": decomposed I and a combining acute.
      {"h", QString::fromUtf8("I\xCC\x81slenska")},
  };
  const auto name = [&names](const QString& id) { return names.at(id); };
  // Capitals first, then lower case, then accented capitals; equal names
  // keep the order they were given in.
  EXPECT_EQ(visibleChoices({"a", "b", "c", "d", "e", "f", "g", "h"}, "", name),
            (QStringList{"d", "f", "e", "a", "b", "c", "h", "g"}));
  EXPECT_EQ(visibleChoices({"f", "d"}, "", name), (QStringList{"f", "d"}));
}

TEST(LanguageNamesTest, TheQueryIsTrimmedLowerCasedAndMatchesNamesOnly) {
  const std::map<QString, QString> names{{"en-US", "English (United States)"},
                                         {"en-GB", "English (United Kingdom)"},
                                         {"de-DE", "German (Germany)"},
                                         {"xx-YY", "xx-YY"}};
  const auto name = [&names](const QString& id) { return names.at(id); };
  const QStringList all{"de-DE", "en-US", "en-GB", "xx-YY"};
  struct Case {
    const char* query;
    QStringList shown;
  };
  const Case cases[] = {
      {"", {"en-GB", "en-US", "de-DE", "xx-YY"}},
      {" \t ", {"en-GB", "en-US", "de-DE", "xx-YY"}},
      {"  ENGLISH ", {"en-GB", "en-US"}},
      {"united s", {"en-US"}},
      {"unitedstates", {}},
      {"de-de", {}},  // the identifier itself is not searched
      {"xx-y", {"xx-YY"}},
      {"\nenglish", {}},  // line breaks are not trimmed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(visibleChoices(all, QString::fromLatin1(c.query), name), c.shown);
  }
}

TEST(LanguageNamesTest, LanguagesAreNamedAndUnknownOnesKeepTheirIdentifier) {
  EXPECT_TRUE(TranscriptSection::languageName("de-DE").startsWith("German"))
      << TranscriptSection::languageName("de-DE").toStdString();
  EXPECT_TRUE(TranscriptSection::languageName("en-US").contains("English"));
  EXPECT_EQ(TranscriptSection::languageName("qx-ZZ"), "qx-ZZ");
  EXPECT_EQ(TranscriptSection::languageName("!!"), "!!");
}

}  // namespace
}  // namespace kandro::speech
