#include "share-extension/share_sheet.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace kandro::share {
namespace {

QStringList titles(const ShareSheet& sheet) {
  QStringList out;
  for (const QVariant& row : sheet.filtered()) out << row.toMap().value("title").toString();
  return out;
}

TEST(ShareSheetTest, SearchIgnoresCaseKeepsOrderAndLooksOnlyAtTitles) {
  ShareSheet sheet({{"p1", "Anna Berg"}, {"bob", "Team chat"}, {"p3", "ANNIKA"}, {"p4", "Zoe"}});
  struct Case {
    QString search;
    QStringList expected;
  };
  const Case cases[] = {
      {"", {"Anna Berg", "Team chat", "ANNIKA", "Zoe"}},
      {"ANN", {"Anna Berg", "ANNIKA"}},
      {"annika", {"ANNIKA"}},
      {" ", {"Anna Berg", "Team chat"}},
      {"bob", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.search.toStdString());
    sheet.setSearch(c.search);
    EXPECT_EQ(titles(sheet), c.expected);
  }
  EXPECT_TRUE(sheet.hasTargets());
  EXPECT_FALSE(ShareSheet({}).hasTargets());
}

TEST(ShareSheetTest, OnlyTheFirstPickStartsASend) {
  ShareSheet sheet({{"bob", "Bob"}, {"carol", "Carol"}});
  QSignalSpy picked(&sheet, &ShareSheet::picked);
  sheet.pick("bob");
  sheet.pick("carol");
  sheet.pick("bob");
  ASSERT_EQ(picked.count(), 1);
  EXPECT_EQ(picked.front().front().toString(), "bob");
  EXPECT_TRUE(sheet.sending());
}

}  // namespace
}  // namespace kandro::share
