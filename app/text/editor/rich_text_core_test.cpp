#include "app/text/editor/rich_text_core.h"

#include <array>

#include <gtest/gtest.h>
#include <QFont>
#include <QGuiApplication>
#include <QPalette>
#include <QTextBlock>
#include <QTextCursor>

#include "app/text/editor/document_runs.h"
#include "app/text/editor/editor_test_support.h"

namespace kandro::text::editor {
namespace {

RichTextValue roundTrip(const RichTextValue& v) {
  QTextDocument doc;
  RichTextCore::load(doc, v);
  return RichTextCore::read(doc);
}

TEST(RichTextCoreConversion, ValuesReadBackAsLoaded) {
  struct Case {
    const char* name;
    RichTextValue in;
    RichTextValue out;
  };
  const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80 x");
  const std::array cases = {
      Case{"bold over both units", {"ab", {entity("bold", 0, 2)}}, {"ab", {entity("bold", 0, 2)}}},
      Case{"after an astral emoji and a space the next unit is at 3",
           {emoji, {entity("bold", 3, 1), entity("italic", 0, 2)}},
           {emoji, {entity("bold", 3, 1), entity("italic", 0, 2)}}},
      Case{"a quote on one character widens to its line without the line feed",
           {"ab\ncd", {entity("quote", 1, 1)}},
           {"ab\ncd", {entity("quote", 0, 2)}}},
      Case{"a block over parts of two lines covers both",
           {"ab\ncd\nef", {entity("h1", 1, 3)}},
           {"ab\ncd\nef", {entity("h1", 0, 5)}}},
      Case{"a block on an empty line sets nothing",
           {"ab\n\n", {entity("pre", 3, 1)}},
           {"ab\n\n", {}}},
      Case{"a block ending on a line feed stops at that line",
           {"ab\ncd", {entity("pre", 2, 1)}},
           {"ab\ncd", {entity("pre", 0, 2)}}},
      Case{"an entity one past the end is skipped whole",
           {"abc", {entity("bold", 1, 3), entity("italic", -1, 2), entity("code", 0, 0)}},
           {"abc", {}}},
      Case{"bold split by italic reads back as one bold",
           {"one two three", {entity("bold", 0, 13), entity("italic", 4, 3)}},
           {"one two three", {entity("bold", 0, 13), entity("italic", 4, 3)}}},
      Case{"adjacent links with the same address join",
           {"abcd",
            {entity("link", 0, 2, "https://a.example"), entity("link", 2, 2, "https://a.example")}},
           {"abcd", {entity("link", 0, 4, "https://a.example")}}},
      Case{
          "adjacent links with different addresses stay two",
          {"abcd",
           {entity("link", 0, 2, "https://a.example"), entity("link", 2, 2, "https://b.example")}},
          {"abcd",
           {entity("link", 0, 2, "https://a.example"), entity("link", 2, 2, "https://b.example")}}},
      Case{"a link without address is skipped",
           {"abcd", {entity("link", 0, 2), entity("bold", 2, 1)}},
           {"abcd", {entity("bold", 2, 1)}}},
      Case{"an unknown kind is dropped, a capitalised one too",
           {"abcd", {entity("underline", 0, 2), entity("Bold", 0, 1), entity("strike", 3, 1)}},
           {"abcd", {entity("strike", 3, 1)}}},
      Case{"entities come back kind by kind, each by offset",
           {"abcdef",
            {entity("h2", 0, 6), entity("spoiler", 4, 1), entity("bold", 3, 2),
             entity("bold", 0, 1)}},
           {"abcdef",
            {entity("bold", 0, 1), entity("bold", 3, 2), entity("spoiler", 4, 1),
             entity("h2", 0, 6)}}},
      Case{"inline bold across a line break stays one entity",
           {"ab\ncd", {entity("bold", 1, 3)}},
           {"ab\ncd", {entity("bold", 1, 3)}}},
      Case{"no-break spaces and tabs are kept as they are",
           {QString::fromUtf8("a\xC2\xA0\tb"), {entity("code", 0, 4)}},
           {QString::fromUtf8("a\xC2\xA0\tb"), {entity("code", 0, 4)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(roundTrip(c.in), c.out);
  }
}

// The lines [start, end) of `text` that [offset, offset + length) touches,
// without the final line feed: worked out on the string alone.
std::pair<int, int> wholeLines(const QString& text, int offset, int length) {
  int start = offset;
  while (start > 0 && text.at(start - 1) != u'\n') --start;
  int end = offset + length;
  if (end > offset && text.at(end - 1) == u'\n') {
    // Ends on a line feed: that line ends there.
  } else {
    while (end < text.size() && text.at(end) != u'\n') ++end;
  }
  while (end > start && text.at(end - 1) == u'\n') --end;
  return {start, end};
}

TEST(RichTextCoreConversion, GeneratedValuesRoundTrip) {
  const std::array texts = {
      QString::fromUtf8("ab\ncd"),
      QString::fromUtf8("\xF0\x9F\x98\x80 e\xCC\x81x\nyz"),
      QString::fromUtf8("\n\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD q\xCC\xA3\xCC\x87\n\n"),
  };
  for (const QString& text : texts) {
    const int n = static_cast<int>(text.size());
    for (const auto kind : RichTextCore::allKinds) {
      for (int offset = 0; offset < n; ++offset) {
        for (const int length : {1, 2, n - offset}) {
          if (offset + length > n) continue;
          SCOPED_TRACE(text.toStdString() + " " + std::string(kind) + " " + std::to_string(offset) +
                       "+" + std::to_string(length));
          TextEntity e = entity(std::string(kind).c_str(), offset, length);
          if (kind == "link") e.url = "https://example.org/x";
          RichTextValue expected{text, {}};
          if (RichTextCore::isBlockKind(kind)) {
            const auto [start, end] = wholeLines(text, offset, length);
            if (end > start) expected.entities.push_back({e.type, start, end - start, e.url});
          } else {
            expected.entities.push_back(e);
          }
          EXPECT_EQ(roundTrip({text, {e}}), expected);
          // A second kind over the same units changes nothing of the first.
          if (kind != "italic") {
            RichTextValue both{text, {e, entity("italic", 0, n)}};
            const RichTextValue back = roundTrip(both);
            EXPECT_NE(std::find(back.entities.begin(), back.entities.end(), entity("italic", 0, n)),
                      back.entities.end());
          }
        }
      }
    }
  }
}

TEST(RichTextCoreConversion, LoadingEmptiesTheUndoHistory) {
  QTextDocument doc;
  QTextCursor(&doc).insertText("typed");
  ASSERT_TRUE(doc.isUndoAvailable());
  RichTextCore::load(doc, {"loaded", {entity("bold", 0, 2)}});
  EXPECT_FALSE(doc.isUndoAvailable());
  EXPECT_FALSE(doc.isRedoAvailable());
  EXPECT_EQ(RichTextCore::plainText(doc), "loaded");
}

TEST(RichTextCorePresentation, FollowsTheOwnKeys) {
  auto with = [](std::initializer_list<const char*> kinds) {
    QTextCharFormat f;
    for (const char* k : kinds) f.setProperty(RichTextCore::keyOf(k), true);
    return RichTextCore::styleAttributes(f);
  };
  const QPalette palette = QGuiApplication::palette();
  const QTextCharFormat plain = with({});
  const QTextCharFormat bold = with({"bold"});
  EXPECT_EQ(bold.fontWeight(), QFont::Bold);
  EXPECT_EQ(plain.fontWeight(), QFont::Normal);
  EXPECT_EQ(plain.foreground().color(), palette.color(QPalette::Text));
  const QTextCharFormat h2 = with({"h2", "bold"});
  EXPECT_EQ(h2.fontWeight(), QFont::DemiBold);
  const QTextCharFormat h1code = with({"h1", "code"});
  EXPECT_EQ(h1code.fontWeight(), QFont::Bold);
  EXPECT_TRUE(h1code.fontFixedPitch());
  EXPECT_LT(h1code.property(QTextFormat::FontPixelSize).toInt(),
            with({"h1"}).property(QTextFormat::FontPixelSize).toInt());
  EXPECT_GT(with({"h1"}).property(QTextFormat::FontPixelSize).toInt(),
            with({"h2"}).property(QTextFormat::FontPixelSize).toInt());
  EXPECT_GT(with({"h2"}).property(QTextFormat::FontPixelSize).toInt(),
            plain.property(QTextFormat::FontPixelSize).toInt());
  EXPECT_NE(with({"code", "spoiler"}).background(), with({"code"}).background());
  EXPECT_EQ(with({"code", "spoiler"}).background(), with({"spoiler"}).background());
  const QTextCharFormat linkQuote = with({"link", "quote"});
  EXPECT_EQ(linkQuote.foreground().color(), palette.color(QPalette::PlaceholderText));
  EXPECT_TRUE(linkQuote.fontUnderline());
  EXPECT_EQ(with({"link"}).foreground().color(), palette.color(QPalette::Link));
  EXPECT_TRUE(with({"strike"}).fontStrikeOut());
  EXPECT_TRUE(with({"italic"}).fontItalic());
}

TEST(RichTextCorePresentation, LoadedRunsCarryTheirPresentationAndRestyleIsIdempotent) {
  QTextDocument doc;
  RichTextCore::load(doc, {"ab\ncd",
                           {entity("bold", 0, 2), entity("quote", 3, 2),
                            entity("link", 3, 1, "https://a.example")}});
  const QTextCharFormat first = charFormatAt(doc, 0);
  EXPECT_EQ(first.property(RichTextCore::keyOf("bold")), QVariant(true));
  EXPECT_EQ(first.fontWeight(), QFont::Bold);
  EXPECT_EQ(doc.lastBlock().blockFormat().leftMargin(), 12);
  EXPECT_EQ(doc.firstBlock().blockFormat().leftMargin(), 0);
  EXPECT_FALSE(RichTextCore::restyle(doc));
  // Presentation of a foreign kind is rewritten from the own keys.
  QTextCursor cursor(&doc);
  cursor.setPosition(0);
  cursor.setPosition(1, QTextCursor::KeepAnchor);
  QTextCharFormat red;
  red.setForeground(Qt::red);
  cursor.mergeCharFormat(red);
  EXPECT_TRUE(RichTextCore::restyle(doc));
  EXPECT_NE(charFormatAt(doc, 0).foreground().color(), QColor(Qt::red));
  EXPECT_FALSE(RichTextCore::restyle(doc));
}

TEST(RichTextCoreSurface, TypingAttributesNeverContinueALink) {
  EditorFixture f({"go", {entity("link", 0, 2, "https://a.example")}}, {2, 0});
  QTextCharFormat typing =
      RichTextCore::typingAttributes(charFormatAt(*f.surface->textStorage(), 1));
  f.surface->setTypingAttributes(typing);
  f.core.dropTypingLink();
  EXPECT_FALSE(f.surface->typingAttributes().hasProperty(RichTextCore::keyOf("link")));
  f.surface->setTypingAttributes(typing);
  f.core.restyleSurface();
  EXPECT_FALSE(f.surface->typingAttributes().hasProperty(RichTextCore::keyOf("link")));
  f.surface->type("!");
  EXPECT_EQ(f.value(), (RichTextValue{"go!", {entity("link", 0, 2, "https://a.example")}}));
}

TEST(RichTextCoreSurface, WithoutASurfaceNothingHappens) {
  RichTextCore core;
  int changes = 0;
  core.onChange = [&](const RichTextValue&) { ++changes; };
  core.toggle("bold");
  core.setBlock("quote");
  core.toggleList(true);
  core.setLink("https://a.example", {0, 1});
  core.insert(AttributedText::plain("x"));
  EXPECT_FALSE(core.isActive("bold"));
  EXPECT_FALSE(core.handleNewline(0));
  EXPECT_FALSE(core.linkSelection());
  EXPECT_EQ(core.currentValue(), RichTextValue::empty());
  EXPECT_EQ(changes, 0);
  // A surface that goes away leaves the core harmless.
  auto surface = std::make_unique<DocumentSurface>();
  core.surface = surface.get();
  surface.reset();
  core.toggle("bold");
  EXPECT_EQ(changes, 0);
}

}  // namespace
}  // namespace kandro::text::editor
