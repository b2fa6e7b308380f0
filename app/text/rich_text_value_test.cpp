#include "app/text/rich_text_value.h"
#include "app/text/text_test_support.h"

#include <array>

#include <QVariantMap>

#include <gtest/gtest.h>

namespace kandro::text {
namespace {

using testing::entity;

TEST(RichTextValue, TrimMovesEntitiesWithTheText) {
  struct Case {
    const char* name;
    QString text;
    std::vector<TextEntity> entities;
    RichTextValue expected;
  };
  const std::array cases = {
      Case{"bold over the blanks shrinks to the word",
           "  ab  ",
           {entity("bold", 0, 6)},
           {"ab", {entity("bold", 0, 2)}}},
      Case{"an entity inside the removed blanks goes; one starting there starts at 0",
           "  ab\n",
           {entity("italic", 0, 2), entity("bold", 1, 2), entity("strike", 4, 1)},
           {"ab", {entity("bold", 0, 1)}}},
      Case{"only blanks gives the empty value",
           " \n\t\u2028",
           {entity("bold", 0, 3)},
           RichTextValue::empty()},
      Case{"nothing to trim: past-the-end cut at the end, negative offset cut at 0",
           "abc",
           {entity("bold", 1, 5), entity("code", -2, 3), entity("spoiler", -5, 2)},
           {"abc", {entity("bold", 1, 2), entity("code", 0, 1)}}},
      Case{"offsets count UTF-16 units",
           QString::fromUtf8(" \xF0\x9F\x98\x80 x "),
           {entity("bold", 4, 1)},
           {QString::fromUtf8("\xF0\x9F\x98\x80 x"), {entity("bold", 3, 1)}}},
      Case{"the shift is the count of removed units, also before a combining mark",
           QString::fromUtf8(" \xCC\x81x \xCC\x81x"),
           {entity("bold", 2, 1), entity("italic", 4, 2)},
           {QString::fromUtf8("\xCC\x81x \xCC\x81x"),
            {entity("bold", 1, 1), entity("italic", 3, 2)}}},
      Case{"offsets past the integer range drop or clip without overflow",
           " ab ",
           {entity("bold", INT64_MAX, INT64_MAX), entity("italic", 1, INT64_MAX),
            entity("code", INT64_MIN, -1)},
           {"ab", {entity("italic", 0, 2)}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ((RichTextValue{c.text, c.entities}.trimmed()), c.expected);
  }
}

TEST(RichTextValue, EqualityKeepsEntityOrder) {
  const RichTextValue a{"ab", {entity("bold", 0, 1), entity("italic", 1, 1)}};
  const RichTextValue b{"ab", {entity("italic", 1, 1), entity("bold", 0, 1)}};
  EXPECT_NE(a, b);
  EXPECT_EQ(a, (RichTextValue{"ab", {entity("bold", 0, 1), entity("italic", 1, 1)}}));
}

TEST(RichTextValue, EntitiesCrossToQmlAndBack) {
  const std::vector<TextEntity> entities = {entity("bold", 0, 2),
                                            {"link", 3, 4, std::string("https://a.example")}};
  EXPECT_EQ(entitiesFromVariant(entitiesToVariant(entities)), entities);
  QVariantList foreign = entitiesToVariant(entities);
  foreign.push_back(QVariantMap{{"offset", 1}, {"length", 1}});
  foreign.push_back(QVariantMap{{"type", "bold"}, {"offset", "x"}, {"length", 1}});
  foreign.push_back(QString("not a map"));
  EXPECT_EQ(entitiesFromVariant(foreign), entities);
}

TEST(RichTextValue, KindsVocabulary) {
  EXPECT_EQ(RichTextCore::allKinds.size(),
            RichTextCore::inlineKinds.size() + RichTextCore::blockKinds.size());
  for (std::size_t i = 0; i < RichTextCore::inlineKinds.size(); ++i) {
    EXPECT_EQ(RichTextCore::allKinds[i], RichTextCore::inlineKinds[i]);
    EXPECT_FALSE(RichTextCore::isBlockKind(RichTextCore::inlineKinds[i]));
  }
  for (auto kind : RichTextCore::blockKinds) EXPECT_TRUE(RichTextCore::isBlockKind(kind));
  EXPECT_FALSE(RichTextCore::isKnownKind("Bold"));
  EXPECT_FALSE(RichTextCore::isKnownKind("underline"));
}

}  // namespace
}  // namespace kandro::text
