#include <array>

#include <gtest/gtest.h>

#include "app/text/editor/editor_test_support.h"

namespace kandro::text::editor {
namespace {

QTextCharFormat own(std::initializer_list<const char*> kinds) {
  QTextCharFormat f;
  for (const char* k : kinds) f.setProperty(RichTextCore::keyOf(k), true);
  return RichTextCore::typingAttributes(f);
}

TEST(RichTextCommands, ToggleMakesAllOnThenAllOff) {
  EditorFixture f({"abcd", {entity("bold", 0, 2)}}, {0, 4});
  EXPECT_FALSE(f.core.isActive("bold"));
  f.core.toggle("bold");
  EXPECT_EQ(f.last, (RichTextValue{"abcd", {entity("bold", 0, 4)}}));
  EXPECT_TRUE(f.core.isActive("bold"));
  EXPECT_EQ(f.surface->selectedRange(), (TextRange{0, 4}));
  f.core.toggle("bold");
  EXPECT_EQ(f.last, (RichTextValue{"abcd", {}}));
  EXPECT_EQ(f.changes, 2);
  // The link kind needs an address: toggling it does nothing.
  f.core.toggle("link");
  EXPECT_EQ(f.changes, 2);
}

TEST(RichTextCommands, ToggleAtACaretChangesOnlyWhatIsTypedNext) {
  EditorFixture f({"ab", {}}, {2, 0});
  f.core.toggle("italic");
  EXPECT_EQ(f.changes, 0);
  EXPECT_TRUE(f.core.isActive("italic"));
  f.surface->type("c");
  EXPECT_EQ(f.value(), (RichTextValue{"abc", {entity("italic", 2, 1)}}));
  f.core.toggle("italic");
  EXPECT_FALSE(f.core.isActive("italic"));
}

TEST(RichTextCommands, BlockKindsAreExclusiveOnWholeLines) {
  EditorFixture f({"ab\ncd\nef", {}}, {1, 3});
  f.core.setBlock("quote");
  EXPECT_EQ(f.last, (RichTextValue{"ab\ncd\nef", {entity("quote", 0, 5)}}));
  EXPECT_TRUE(f.core.isActive("quote"));
  f.core.setBlock("h1");
  EXPECT_EQ(f.last, (RichTextValue{"ab\ncd\nef", {entity("h1", 0, 5)}}));
  f.core.setBlock("h1");
  EXPECT_EQ(f.last, (RichTextValue{"ab\ncd\nef", {}}));
  // A caret on an empty line: only the typing format, yet the value is
  // reported.
  EditorFixture empty({"ab\n", {}}, {3, 0});
  empty.core.setBlock("pre");
  EXPECT_EQ(empty.changes, 1);
  EXPECT_EQ(empty.last, (RichTextValue{"ab\n", {}}));
  EXPECT_TRUE(empty.core.isActive("pre"));
}

TEST(RichTextCommands, ListMarkers) {
  struct Case {
    const char* line;
    std::optional<std::pair<const char*, const char*>> marker;
  };
  const std::array cases = {
      Case{"\u2022 item", std::pair{"\u2022 ", "\u2022 "}},
      Case{"9. nine", std::pair{"9. ", "10. "}},
      Case{"09. x", std::pair{"09. ", "10. "}},
      Case{"999. x", std::pair{"999. ", "1000. "}},
      Case{"1000. x", std::nullopt},
      Case{"3) x", std::nullopt},
      Case{"3.x", std::nullopt},
      Case{"\u0663. arabic-indic", std::nullopt},
      Case{"\u00BD. half", std::nullopt},
      Case{"\u2022item", std::nullopt},
      Case{"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto m = RichTextCore::listMarker(QString::fromUtf8(c.line));
    ASSERT_EQ(m.has_value(), c.marker.has_value());
    if (!m) continue;
    EXPECT_EQ(m->marker, QString::fromUtf8(c.marker->first));
    EXPECT_EQ(m->next, QString::fromUtf8(c.marker->second));
  }
}

TEST(RichTextCommands, ToggleListOnTheSelectedLines) {
  struct Case {
    const char* name;
    const char* text;
    TextRange selection;
    bool numbered;
    const char* expected;
    int caret;
  };
  const std::array cases = {
      Case{"bullets on plain lines", "a\nb\nc", {0, 5}, false, "\u2022 a\n\u2022 b\n\u2022 c", 11},
      Case{"bullets off again", "\u2022 a\n\u2022 b", {1, 0}, false, "a\n\u2022 b", 1},
      Case{"numbers over bullets",
           "\u2022 a\n\u2022 b\n\u2022 c",
           {0, 11},
           true,
           "1. a\n2. b\n3. c",
           14},
      Case{"renumbered from 1 when only some carry numbers",
           "5. a\nb\n7. c",
           {0, 11},
           true,
           "1. a\n2. b\n3. c",
           14},
      Case{"all numbered: the markers go", "1. a\n2. b", {0, 9}, true, "a\nb", 3},
      Case{"a leading zero is removed whole", "09. a\n10. b", {0, 11}, true, "a\nb", 3},
      Case{"1000 is not an item", "1000. a", {0, 0}, true, "1. 1000. a", 10},
      Case{"the final line feed stays, the caret before it",
           "a\nb\n",
           {0, 4},
           false,
           "\u2022 a\n\u2022 b\n",
           7},
      Case{"only the touched lines", "a\nb\nc", {2, 1}, true, "a\n1. b\nc", 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EditorFixture f({QString::fromUtf8(c.text), {}}, c.selection);
    f.core.toggleList(c.numbered);
    EXPECT_EQ(f.value().text, QString::fromUtf8(c.expected));
    EXPECT_EQ(f.surface->selectedRange(), (TextRange{c.caret, 0}));
    EXPECT_EQ(f.changes, 1);
  }
}

TEST(RichTextCommands, ListLinesTakeTheBlockOfTheirFirstCharacter) {
  EditorFixture second({"a\nb", {entity("quote", 2, 1)}}, {0, 3});
  second.core.toggleList(false);
  EXPECT_EQ(second.value(), (RichTextValue{"\u2022 a\n\u2022 b", {}}));
  EditorFixture first({"a\nb", {entity("quote", 0, 1)}}, {0, 3});
  first.core.toggleList(false);
  EXPECT_EQ(first.value(), (RichTextValue{"\u2022 a\n\u2022 b", {entity("quote", 0, 7)}}));
}

TEST(RichTextCommands, ReturnInListsQuotesAndHeadings) {
  struct Case {
    const char* name;
    RichTextValue value;
    int caret;
    QTextCharFormat typing;
    bool handled;
    RichTextValue expected;
    int caretAfter;
  };
  const std::array cases = {
      Case{"a bullet item continues",
           {"\u2022 a", {}},
           3,
           own({}),
           true,
           {"\u2022 a\n\u2022 ", {}},
           6},
      Case{"an item of only its marker ends the list",
           {"\u2022 a\n\u2022 ", {}},
           6,
           own({}),
           true,
           {"\u2022 a\n", {}},
           4},
      Case{"9 continues with 10", {"9. x", {}}, 4, own({}), true, {"9. x\n10. ", {}}, 9},
      Case{"a leading zero continues with the next number",
           {"09. x", {}},
           5,
           own({}),
           true,
           {"09. x\n10. ", {}},
           10},
      Case{"text after the caret moves into the new item",
           {"1. ab", {}},
           4,
           own({}),
           true,
           {"1. a\n2. b", {}},
           8},
      Case{"1000 is no list item", {"1000. x", {}}, 7, own({}), false, {"1000. x", {}}, 7},
      Case{"a quote keeps its line break to the text view",
           {"q", {entity("quote", 0, 1)}},
           1,
           own({"quote"}),
           false,
           {"q", {entity("quote", 0, 1)}},
           1},
      Case{"so does a code block",
           {"q", {entity("pre", 0, 1)}},
           1,
           own({"pre"}),
           false,
           {"q", {entity("pre", 0, 1)}},
           1},
      Case{"a heading ends at its line",
           {"T", {entity("h1", 0, 1)}},
           1,
           own({"h1", "bold"}),
           true,
           {"T\n", {entity("bold", 1, 1), entity("h1", 0, 1)}},
           2},
      Case{"an item inside a quote starts an item that is not quoted",
           {"\u2022 a", {entity("quote", 0, 3)}},
           3,
           own({"quote"}),
           true,
           {"\u2022 a\n\u2022 ", {entity("quote", 0, 3)}},
           6},
      Case{"plain text is left to the text view", {"ab", {}}, 1, own({}), false, {"ab", {}}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EditorFixture f(c.value, {c.caret, 0});
    f.surface->setTypingAttributes(c.typing);
    EXPECT_EQ(f.core.handleNewline(c.caret), c.handled);
    EXPECT_EQ(f.value(), c.expected);
    EXPECT_EQ(f.surface->selectedRange(), (TextRange{c.caretAfter, 0}));
  }
  // After a heading's Return the new line is typed without the heading.
  EditorFixture f({"T", {entity("h1", 0, 1)}}, {1, 0});
  f.surface->setTypingAttributes(own({"h1"}));
  ASSERT_TRUE(f.core.handleNewline(1));
  EXPECT_FALSE(f.core.isActive("h1"));
}

TEST(RichTextCommands, LinksAreSetAndRemovedOnTheRange) {
  struct Case {
    const char* name;
    RichTextValue value;
    QString address;
    TextRange range;
    RichTextValue expected;
  };
  const std::array cases = {
      Case{"an address is set",
           {"see this", {}},
           "https://a.example/x",
           {4, 4},
           {"see this", {entity("link", 4, 4, "https://a.example/x")}}},
      Case{"surrounding blanks are trimmed",
           {"see", {}},
           " \thttp://a.example \t",
           {0, 3},
           {"see", {entity("link", 0, 3, "http://a.example")}}},
      Case{
          "the prefill unchanged removes the link",
          {"see", {entity("link", 0, 3, "https://a.example")}},
          "https://",
          {1, 1},
          {"see",
           {entity("link", 0, 1, "https://a.example"), entity("link", 2, 1, "https://a.example")}}},
      Case{"an empty address removes it",
           {"see", {entity("link", 0, 3, "https://a.example")}},
           "  ",
           {0, 3},
           {"see", {}}},
      Case{"a new address replaces the old",
           {"see", {entity("link", 0, 3, "https://a.example")}},
           "https://b.example",
           {0, 3},
           {"see", {entity("link", 0, 3, "https://b.example")}}},
      Case{"mailto is refused, the text unchanged",
           {"mail", {}},
           "mailto:a@b.example",
           {0, 4},
           {"mail", {}}},
      Case{"an address without host is refused", {"x", {}}, "https:///path", {0, 1}, {"x", {}}},
      Case{
          "a range past the end is ignored", {"abc", {}}, "https://a.example", {2, 2}, {"abc", {}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EditorFixture f(c.value, c.range);
    f.core.setLink(c.address, c.range);
    EXPECT_EQ(f.value(), c.expected);
  }
}

TEST(RichTextCommands, LinkSelectionGivesTheAddressAtItsStart) {
  EditorFixture f({"see this", {entity("link", 4, 4, "https://a.example")}}, {5, 2});
  auto sel = f.core.linkSelection();
  ASSERT_TRUE(sel);
  EXPECT_EQ(sel->range, (TextRange{5, 2}));
  EXPECT_EQ(sel->address, QString("https://a.example"));
  EXPECT_TRUE(f.core.isActive("link"));
  f.select(2, 4);
  sel = f.core.linkSelection();
  ASSERT_TRUE(sel);
  EXPECT_FALSE(sel->address);
  EXPECT_FALSE(f.core.isActive("link"));
  f.select(3);
  EXPECT_FALSE(f.core.linkSelection());
}

}  // namespace
}  // namespace kandro::text::editor
