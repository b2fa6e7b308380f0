#include <array>

#include <gtest/gtest.h>
#include <QStringList>

#include "app/text/formatted_text.h"
#include "app/text/text_test_support.h"

namespace kandro::text {
namespace {

using Block = FormattedText::Block;

using testing::entity;

Block block(std::optional<std::string> kind, QString text, std::vector<TextEntity> entities = {}) {
  return {std::move(kind), std::move(text), std::move(entities)};
}

TEST(FormattedBlocks, NoBlockKindGivesNoSplit) {
  const std::vector<TextEntity> none;
  const std::vector<TextEntity> inlineOnly = {entity("bold", 0, 1), entity("h3", 0, 1)};
  EXPECT_FALSE(FormattedText::blocks("a\nb", nullptr));
  EXPECT_FALSE(FormattedText::blocks("a\nb", &none));
  EXPECT_FALSE(FormattedText::blocks("a\nb", &inlineOnly));
}

TEST(FormattedBlocks, LinesTakeTheKindsThatTouchThem) {
  struct Case {
    const char* name;
    QString text;
    std::vector<TextEntity> entities;
    std::vector<Block> expected;
  };
  const std::array cases = {
      Case{"quote on the first letter",
           "a\nb",
           {entity("quote", 0, 1)},
           {block("quote", "a"), block(std::nullopt, "b")}},
      Case{"a quote starting at the line feed touches both lines",
           "a\nb",
           {entity("quote", 1, 2)},
           {block("quote", "a\nb")}},
      Case{"pre wins over quote",
           "a",
           {entity("quote", 0, 1), entity("pre", 0, 1)},
           {block("pre", "a")}},
      Case{"quote wins over h2",
           "a",
           {entity("h2", 0, 1), entity("quote", 0, 1)},
           {block("quote", "a")}},
      Case{"neighbouring lines of one kind join",
           "a\nb\nc",
           {entity("h1", 0, 1), entity("h1", 2, 1)},
           {block("h1", "a\nb"), block(std::nullopt, "c")}},
      Case{"an empty plain line joins the plain block",
           "a\n\nb",
           {entity("quote", 0, 1)},
           {block("quote", "a"), block(std::nullopt, "\nb")}},
      Case{"a final empty line is its own plain block",
           "a\nb\n",
           {entity("quote", 2, 1)},
           {block(std::nullopt, "a"), block("quote", "b"), block(std::nullopt, "")}},
      Case{"an empty line between quotes",
           "a\n\nb",
           {entity("quote", 0, 1), entity("quote", 3, 1)},
           {block("quote", "a"), block(std::nullopt, ""), block("quote", "b")}},
      Case{"a word makes the whole line",
           "ab cd\nef",
           {entity("h2", 3, 1)},
           {block("h2", "ab cd"), block(std::nullopt, "ef")}},
      Case{"an overflowing block entity touches nothing",
           "a\nb",
           {entity("quote", 2, INT64_MAX), entity("pre", 0, 1)},
           {block("pre", "a"), block(std::nullopt, "b")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto blocks = FormattedText::blocks(c.text, &c.entities);
    ASSERT_TRUE(blocks);
    EXPECT_EQ(*blocks, c.expected);
    QStringList texts;
    for (const auto& b : *blocks) texts << b.text;
    EXPECT_EQ(texts.join(u'\n'), c.text);
  }
}

TEST(FormattedBlocks, InlineEntitiesAreClippedToEachBlock) {
  const std::vector<TextEntity> e = {
      entity("bold", 0, 5),    entity("quote", 0, 3),  entity("link", 5, 2, "https://x.example"),
      entity("mystery", 1, 1), entity("italic", 4, 0), entity("code", 1, INT64_MAX)};
  const auto blocks = FormattedText::blocks("abc\ndef", &e);
  ASSERT_TRUE(blocks);
  EXPECT_EQ(*blocks, (std::vector<Block>{
                         block("quote", "abc", {entity("bold", 0, 3), entity("mystery", 1, 1)}),
                         block(std::nullopt, "def",
                               {entity("bold", 0, 1), entity("link", 1, 2, "https://x.example")}),
                     }));
}

}  // namespace
}  // namespace kandro::text
