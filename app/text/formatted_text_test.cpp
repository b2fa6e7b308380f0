#include "app/text/formatted_text.h"

#include <array>

#include <gtest/gtest.h>

#include "app/text/pending_link.h"
#include "app/text/text_test_support.h"

namespace kandro::text {
namespace {

using testing::entity;

// The intents of every unit, in order.
std::vector<int> intents(const StyledText& s) {
  std::vector<int> out;
  for (qsizetype i = 0; i < s.text.size(); ++i) out.push_back(s.styleAt(i).intents);
  return out;
}

TEST(FormattedText, IntentsAccumulateOverOverlaps) {
  const std::vector<TextEntity> e = {entity("bold", 0, 5), entity("italic", 3, 5)};
  const auto s = FormattedText::attributedString("abcdefghij", &e);
  EXPECT_EQ(intents(s), (std::vector<int>{2, 2, 2, 3, 3, 1, 1, 1, 0, 0}));
  const std::vector<TextEntity> strike = {entity("strike", 1, 1), entity("bold", 0, 2)};
  EXPECT_EQ(intents(FormattedText::attributedString("abc", &strike)), (std::vector<int>{2, 34, 0}));
}

TEST(FormattedText, EntitiesThatDoNotFitChangeNothing) {
  // "e" + combining acute, then an emoji of two UTF-16 units, then "x".
  const QString text = QString::fromUtf8("e\xCC\x81\xF0\x9F\x98\x80x");
  ASSERT_EQ(text.size(), 5);
  struct Case {
    const char* name;
    TextEntity e;
  };
  const std::array cases = {
      Case{"negative offset", entity("bold", -1, 2)},
      Case{"zero length", entity("bold", 0, 0)},
      Case{"one past the end", entity("bold", 4, 2)},
      Case{"overflowing end", entity("bold", 1, INT64_MAX)},
      Case{"between a letter and its accent", entity("bold", 0, 1)},
      Case{"inside the emoji", entity("bold", 3, 2)},
      Case{"a kind the renderer does not know", entity("underline", 0, 5)},
      Case{"a block kind", entity("quote", 0, 5)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<TextEntity> list = {c.e};
    EXPECT_EQ(intents(FormattedText::attributedString(text, &list)), (std::vector<int>(5, 0)));
    const auto display = FormattedText::text(text, &list);
    EXPECT_EQ(display.pieces, (std::vector<DisplayPiece>{{0, 5, false}}));
  }
  const std::vector<TextEntity> whole = {entity("bold", 0, 5)};
  EXPECT_EQ(intents(FormattedText::attributedString(text, &whole)), (std::vector<int>(5, 2)));
}

TEST(FormattedText, CodeKeepsIntentsAndStaysOnItsRange) {
  const std::vector<TextEntity> e = {entity("bold", 0, 6), entity("code", 2, 2)};
  const auto s = FormattedText::attributedString("abcdef", &e);
  for (qsizetype i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(s.styleAt(i).intents, intentStronglyEmphasized);
    EXPECT_EQ(s.styleAt(i).code, i == 2 || i == 3);
  }
  EXPECT_EQ(s.runs.size(), 3u);
}

TEST(FormattedText, LinkEntities) {
  struct Case {
    const char* name;
    QString text;
    std::vector<TextEntity> entities;
    QString expectedLink;  // on unit 0; empty: none
  };
  const QString zwsp = QString(QChar(0x200B));
  const std::array cases = {
      Case{"web target becomes an internal link",
           "click",
           {entity("link", 0, 5, "https://example.com/a?b=c")},
           FormattedText::internalLink("https://example.com/a?b=c", "click")},
      Case{
          "the later of two links wins",
          "click",
          {entity("link", 0, 5, "https://one.example"), entity("link", 0, 5, "http://two.example")},
          FormattedText::internalLink("http://two.example", "click")},
      Case{"visible text equal to the target is rewritten too",
           "https://example.com",
           {entity("link", 0, 19, "https://example.com")},
           FormattedText::internalLink("https://example.com", "https://example.com")},
      Case{"bare host: no link", "click", {entity("link", 0, 5, "example.com")}, ""},
      Case{"mail: no link", "click", {entity("link", 0, 5, "mailto:a@example.com")}, ""},
      Case{"other scheme: no link", "click", {entity("link", 0, 5, "file:///etc/passwd")}, ""},
      Case{"internal scheme: no link",
           "click",
           {entity("link", 0, 5, "kandro-link://open?u=x")},
           ""},
      Case{"no host: no link", "click", {entity("link", 0, 5, "https://")}, ""},
      Case{"no target: no link", "click", {entity("link", 0, 5)}, ""},
      Case{"zero-width space in the host passes and stays in u",
           "click",
           {entity("link", 0, 5, ("https://exa" + zwsp + "mple.com").toStdString())},
           FormattedText::internalLink("https://exa" + zwsp + "mple.com", "click")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto s = FormattedText::attributedString(c.text, &c.entities);
    EXPECT_EQ(s.styleAt(0).link, c.expectedLink);
  }
}

TEST(FormattedText, DetectedAddressesAreTheBase) {
  const auto plain = FormattedText::attributedString("see example.com now", nullptr);
  EXPECT_EQ(plain.styleAt(4).link, "http://example.com");
  EXPECT_TRUE(plain.styleAt(4).underline);
  EXPECT_TRUE(plain.styleAt(0).link.isEmpty());
  EXPECT_EQ(plain.runs.size(), 3u);
  // A rejected link entity over an address leaves the detected link.
  const std::vector<TextEntity> bad = {entity("link", 4, 11, "ftp://x.example")};
  EXPECT_EQ(FormattedText::attributedString("see example.com now", &bad).styleAt(4).link,
            "http://example.com");
  // Offsets of detected links are UTF-16 units even after multi-byte text.
  const auto wide =
      FormattedText::attributedString(QString::fromUtf8("\xF0\x9F\x98\x80 example.com"), nullptr);
  EXPECT_TRUE(wide.styleAt(2).link.isEmpty());
  EXPECT_EQ(wide.styleAt(3).link, "http://example.com");
  EXPECT_EQ(wide.styleAt(13).link, "http://example.com");
}

TEST(FormattedText, SpoilerPieces) {
  struct Case {
    const char* name;
    std::vector<TextEntity> entities;
    std::vector<DisplayPiece> expected;
  };
  const std::array cases = {
      Case{"overlap belongs to the earlier range",
           {entity("spoiler", 0, 5), entity("spoiler", 3, 5)},
           {{0, 5, true}, {5, 8, true}, {8, 10, false}}},
      Case{"a range inside another adds nothing",
           {entity("spoiler", 0, 10), entity("spoiler", 2, 2)},
           {{0, 10, true}}},
      Case{"emitted in text order",
           {entity("spoiler", 6, 2), entity("spoiler", 1, 2)},
           {{0, 1, false}, {1, 3, true}, {3, 6, false}, {6, 8, true}, {8, 10, false}}},
      Case{"touching ranges stay two pieces",
           {entity("spoiler", 0, 2), entity("spoiler", 2, 2)},
           {{0, 2, true}, {2, 4, true}, {4, 10, false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FormattedText::text("abcdefghij", &c.entities).pieces, c.expected);
  }
}

TEST(FormattedText, HasSpoilerDoesNotResolveRanges) {
  const std::vector<TextEntity> empty;
  const std::vector<TextEntity> zero = {entity("bold", 0, 1), entity("spoiler", 0, 0)};
  EXPECT_FALSE(FormattedText::hasSpoiler(nullptr));
  EXPECT_FALSE(FormattedText::hasSpoiler(&empty));
  EXPECT_TRUE(FormattedText::hasSpoiler(&zero));
}

TEST(FormattedText, RemovingInvisiblesTakesExactlyTheTwentyScalars) {
  int count = 0;
  for (char32_t c = 0x2000; c < 0x2100; ++c) count += FormattedText::isInvisibleScalar(c) ? 1 : 0;
  EXPECT_EQ(count, 20);
  const QString s = QString::fromUtf8("a\u200Bb\u202Ec\u2065d\u2069e\u2070 \u200A");
  EXPECT_EQ(FormattedText::removingInvisibles(s), QString::fromUtf8("abcde\u2070 \u200A"));
}

TEST(FormattedText, MaskingSpoilers) {
  struct Case {
    const char* name;
    const char* text;
    std::optional<std::string> json;
    const char* expected;
  };
  const std::array cases = {
      Case{"words keep their shape", "ab cd", R"([{"type":"spoiler","offset":0,"length":5}])",
           "▒▒ ▒▒"},
      Case{"an emoji gives two marks", "😀x", R"([{"type":"spoiler","offset":0,"length":2}])",
           "▒▒x"},
      Case{"half an emoji leaves a replacement character", "😀x",
           R"([{"type":"spoiler","offset":1,"length":2}])", "\xEF\xBF\xBD▒▒"},
      Case{"past the end masks nothing", "abc", R"([{"type":"spoiler","offset":1,"length":3}])",
           "abc"},
      Case{"escaped type is still read", "secret",
           R"([{"type":"sp\u006filer","offset":0,"length":6}])", "▒▒▒▒▒▒"},
      Case{"no spoiler", "abc", R"([{"type":"bold","offset":0,"length":3}])", "abc"},
      Case{"not JSON", "abc", "spoiler[", "abc"},
      Case{"absent", "abc", std::nullopt, "abc"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(FormattedText::maskingSpoilers(QString::fromUtf8(c.text), c.json).toStdString(),
              c.expected);
  }
}

TEST(FormattedText, InternalLinkValuesRoundTrip) {
  const std::array values = {
      QString("https://example.com/?a=1&b=2#frag"),
      QString("plain words + more = 100% #1"),
      QString::fromUtf8("caf\xC3\xA9 \xF0\x9F\x98\x80 &amp; u=t"),
      QString(),
  };
  for (const auto& target : values) {
    for (const auto& shown : values) {
      SCOPED_TRACE((target + " | " + shown).toStdString());
      const auto link = PendingLink::fromInternalUrl(FormattedText::internalLink(target, shown));
      ASSERT_TRUE(link);
      EXPECT_EQ(link->address, target);
      EXPECT_EQ(link->shown, shown);
    }
  }
}

}  // namespace
}  // namespace kandro::text
