#include "app/library/emoji_catalogue.h"

#include <array>
#include <cstdlib>

#include <gtest/gtest.h>
#include <QFile>
#include <QTest>
#include <QThread>

namespace kandro::library {
namespace {

TEST(EmojiCatalogNormalize, FoldsCaseAndAccentsAndBlanksPunctuation) {
  struct Case {
    const char* in;
    const char* out;
  };
  constexpr std::array cases{
      Case{"Éclair", "eclair"},     Case{"ÇA VA", "ca va"},
      Case{"Straße", "strasse"},    Case{"smile-face:)", "smile face  "},
      Case{"e\u0301cole", "ecole"}, Case{"\U0001F600", " "},
      Case{"Ωmega 42", "ωmega 42"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(EmojiCatalog::normalize(QString::fromUtf8(c.in)), QString::fromUtf8(c.out));
  }
}

// A small catalogue of two languages, the second emoji in no word file.
class EmojiIndexSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    all = EmojiIndex::parseList(R"({"groups":[{"emoji":["A","B","C"]},{"emoji":["D","A"]}]})");
    ASSERT_EQ(all, QStringList({"A", "B", "C", "D", "A"}));
    QHash<QString, QString> words;
    ASSERT_TRUE(EmojiIndex::addWords(
        R"({"A":"grinning face | smile","C":"cat face","D":"heart-shaped love","X":"ghost"})",
        words));
    ASSERT_TRUE(EmojiIndex::addWords(R"({"A":"Gesicht grinsend","C":"Katze"})", words));
    index = EmojiIndex(all, words);
  }
  QStringList all;
  EmojiIndex index;
};

TEST_F(EmojiIndexSearch, EveryTermMustBeginAWord) {
  struct Case {
    const char* query;
    QStringList found;
  };
  const std::array cases{
      Case{"", {"A", "B", "C", "D", "A"}},
      Case{" ", {"A", "B", "C", "D", "A"}},
      Case{"?!, \U0001F600", {"A", "B", "C", "D", "A"}},
      Case{"FACE", {"A", "C", "A"}},
      Case{"gésîcht", {"A", "A"}},
      Case{"ace", {}},  // inside a word only
      Case{"face katze", {"C"}},
      Case{"katze smile", {}},
      Case{"shaped", {"D"}},  // hyphenated words are two words
      Case{"heart-sha", {"D"}},
      Case{"ghost", {}},  // a key that is not listed is never shown
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.query);
    EXPECT_EQ(index.search(QString::fromUtf8(c.query)), c.found);
  }
}

TEST(EmojiIndexFiles, MalformedFilesAddNothing) {
  struct Case {
    const char* json;
  };
  constexpr std::array lists{Case{""}, Case{"[]"}, Case{R"({"groups":[{"name":"x"}]})"},
                             Case{R"({"groups":[{"emoji":["A",1]}]})"}, Case{R"({"emoji":[]})"}};
  for (const Case& c : lists) {
    SCOPED_TRACE(c.json);
    EXPECT_TRUE(EmojiIndex::parseList(c.json).isEmpty());
  }
  QHash<QString, QString> words;
  EXPECT_FALSE(EmojiIndex::addWords(R"({"A":"fine","B":3})", words));
  EXPECT_FALSE(EmojiIndex::addWords("not json", words));
  EXPECT_TRUE(words.isEmpty());
}

TEST(EmojiCatalogLanguages, InterfaceThenSystemThenEnglish) {
  struct Case {
    const char* name;
    QString interface;
    QStringList preferred;
    QStringList codes;
  };
  const std::array cases{
      Case{"de + fr-CA, en-GB", "de", {"fr-CA", "en-GB"}, {"de", "fr", "en"}},
      Case{"regions and repeats", "pt-BR", {"pt-PT", "de-AT", "de"}, {"pt", "de", "en"}},
      Case{"nothing known", "", {"zz"}, {"en"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(EmojiCatalog::searchLanguagesFrom(c.interface, c.preferred), c.codes);
  }
}

// The emoji font the catalogue made ahead reads whole is out of the
// process's memory once the catalogue is made. In a process of its own: no
// other test's glyphs may hold the font. Making the catalogue takes seconds
// (more on a busy machine or under a sanitizer), so only the font's release
// after it is made has a short deadline. The process ends without its exit
// handlers: with the catalogue's thread still at work they would free what
// the thread reads.
TEST(EmojiCatalogAheadDeathTest, LetsTheEmojiFontGoOnceMade) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto emojiFontMapped = [] {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("Emoji");
  };
  EXPECT_EXIT(
      {
        EmojiCatalog::loadAhead();
        bool seen = false;
        const bool made = QTest::qWaitFor(
            [&] {
              seen = seen || emojiFontMapped();
              return EmojiCatalog::loaded();
            },
            240000);
        const bool gone = made && QTest::qWaitFor([&] { return !emojiFontMapped(); }, 20000);
        std::_Exit(!made ? 2 : !gone ? 1 : !seen ? 3 : 0);
      },
      testing::ExitedWithCode(0), "");
}

// The catalogue made on a thread whose work the app's quit interrupts stops
// there, so that the quit does not wait for the whole of it. In a process of
// its own: the catalogue is made once per process.
TEST(EmojiCatalogAheadDeathTest, StopsOnAQuitsInterruption) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        qsizetype made = -1;
        QThread* thread = QThread::create([&made] {
          while (!QThread::currentThread()->isInterruptionRequested())
            QThread::yieldCurrentThread();
          made = EmojiCatalog::all().size();
        });
        thread->start();
        thread->requestInterruption();
        thread->wait();
        delete thread;
        std::_Exit(made == 0 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(EmojiCatalogGlyphs, OnlyOneEmojiGlyphPasses) {
  struct Case {
    const char* text;
    bool single;
  };
  constexpr std::array cases{
      Case{"\U0001F600", true},
      Case{"\u2764\uFE0F", true},
      Case{"\U0001F468\u200D\U0001F469\u200D\U0001F467", true},
      Case{"\U0001F1E9\U0001F1EA", true},
      Case{"\U0001F600\U0001F600", false},
      Case{"A", false},
      Case{"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(EmojiCatalog::isSingleGlyphEmoji(QString::fromUtf8(c.text)), c.single);
  }
}

TEST(EmojiCatalogData, GeneratedFilesListAndFindEmoji) {
  const QStringList& all = EmojiCatalog::all();
  ASSERT_GT(all.size(), 1000);
  EXPECT_EQ(all.first(), QString::fromUtf8("\U0001F600"));
  EXPECT_EQ(EmojiCatalog::search("  ").size(), all.size());
  const QStringList grinning = EmojiCatalog::search("Grinning FACE");
  EXPECT_TRUE(grinning.contains(QString::fromUtf8("\U0001F600")));
  EXPECT_FALSE(grinning.contains(QString::fromUtf8("\U0001F436")));
  // Fully-qualified spellings with U+FE0F carry words too.
  EXPECT_TRUE(EmojiCatalog::search("red heart").contains(QString::fromUtf8("\u2764\uFE0F")));
  EXPECT_TRUE(EmojiCatalog::search("rinning").isEmpty());
}

}  // namespace
}  // namespace kandro::library
