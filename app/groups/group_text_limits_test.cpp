// Cutting group names and descriptions by user-perceived characters, and the
// texts the people picker sends to the user search.
#include "app/groups/group_text_limits.h"

#include <array>

#include <gtest/gtest.h>

#include "app/groups/group_member_picker_model.h"

namespace kandro::groups {
namespace {

TEST(GroupTextLimitsTest, CutsWholeCharacters) {
  const QString family = QString::fromUtf8(
      "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80"
      "\x8D\xF0\x9F\x91\xA7");                              // one family emoji
  const QString accented = QString::fromUtf8("e\xCC\x81");  // e + combining acute
  const QString flag = QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA");
  struct Case {
    const char* name;
    QString text;
    int count;
    QString want;
  };
  const std::array<Case, 7> cases{{
      {"short text stays", "abc", 5, "abc"},
      {"exact length stays", "abcde", 5, "abcde"},
      {"plain cut", "abcdef", 5, "abcde"},
      {"family emoji counts once", family + family + "x", 2, family + family},
      {"combining mark stays with its letter", accented + accented + accented, 2,
       accented + accented},
      {"flag is not split", "a" + flag + flag, 2, "a" + flag},
      {"nothing asked", "abc", 0, ""},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(firstGraphemes(c.text, c.count), c.want);
  }
  EXPECT_EQ(firstGraphemes(QString(200, 'x'), kGroupNameLimit).size(), 128);
}

TEST(GroupTextLimitsTest, TrimsSpacesAndLineBreaks) {
  EXPECT_EQ(trimmedText(" \n\tBirds \r\n"), "Birds");
  EXPECT_EQ(trimmedText("a b"), "a b");
  EXPECT_TRUE(trimmedText(" \n ").isEmpty());
}

TEST(GroupMemberPickerRulesTest, SearchesOnlyPossibleIds) {
  struct Case {
    const char* text;
    bool want;
  };
  const std::array<Case, 9> cases{{
      {"abc", false},
      {"abcd", true},
      {"dave_9", true},
      {"a.bc", false},
      {"abcd ", false},
      {"abcd\n", false},
      {"abcdefghijklmnopqrstuvwx", true},
      {"abcdefghijklmnopqrstuvwxy", false},
      {"\xC3\xA9tai", false},
  }};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(GroupMemberPickerModel::searchable(QString::fromUtf8(c.text)), c.want);
  }
}

TEST(GroupMemberPickerRulesTest, ToggleKeepsTheHostsRules) {
  GroupMemberPickerModel picker;
  QStringList edited;
  QObject::connect(&picker, &GroupMemberPickerModel::selectedEdited,
                   [&](const QStringList& ids) { edited = ids; });
  picker.setLimit(2);
  picker.setExcluded({"me", "bob"});
  picker.setSelected({"bob"});
  picker.setQuery("am");
  picker.toggle("me");
  EXPECT_TRUE(edited.isEmpty());
  picker.toggle("amy");
  EXPECT_EQ(edited, (QStringList{"bob", "amy"}));
  EXPECT_TRUE(picker.query().isEmpty());
  picker.toggle("cid");
  EXPECT_EQ(picker.selected(), (QStringList{"bob", "amy"}));
  EXPECT_EQ(picker.limitNote(), "At most 2 people at a time.");
  // A chosen id goes even when the host also excluded it.
  picker.toggle("bob");
  EXPECT_EQ(edited, (QStringList{"amy"}));
  EXPECT_TRUE(picker.limitNote().isEmpty());
}

}  // namespace
}  // namespace kandro::groups
