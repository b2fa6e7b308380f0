// Copies of files picked together under one name: their names, where they
// are written, and which files of a batch go out as copies.
#include "app/chat/detail/duplicate_names.h"

#include <array>

#include <QRegularExpression>

#include "app/chat/detail/draft_test_support.h"

namespace kandro::chat::testing {
namespace {

TEST(DuplicateCopyNameTest, TheSuffixGoesBeforeTheLastExtension) {
  struct Case {
    const char* name;
    const char* expected;
  };
  constexpr std::array kCases{
      Case{"report.pdf", "report_ABCD1234.pdf"},         Case{"Makefile", "Makefile_ABCD1234"},
      Case{"archive.tar.gz", "archive.tar_ABCD1234.gz"}, Case{".profile", ".profile_ABCD1234"},
      Case{"photo.JPG", "photo_ABCD1234.JPG"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(duplicateCopyName(c.name, "ABCD1234"), c.expected);
  }
}

class PickedFilesTest : public DraftFilesTest {
 protected:
  // What `sendPickedFiles` hands on for `paths`.
  QStringList sentFor(const QStringList& paths) {
    QStringList sent;
    sendPickedFiles(paths, [&](const QString& path) { sent << path; });
    return sent;
  }

  // Whether `sent` is a copy of `source` named after `name` in the private
  // temporary folder.
  static void expectCopy(const QString& sent, const QString& source, const QString& base,
                         const QString& extension) {
    const QFileInfo info(sent);
    EXPECT_EQ(info.path(), media::privateTempFolder());
    const QRegularExpression shape("^" + QRegularExpression::escape(base) + "_[0-9A-F]{8}" +
                                   QRegularExpression::escape(extension) + "$");
    EXPECT_TRUE(shape.match(info.fileName()).hasMatch()) << info.fileName().toStdString();
    QFile a(sent), b(source);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());
  }
};

TEST_F(PickedFilesTest, RepeatedNamesGoOutAsCopiesInPickOrder) {
  const QString a1 = write("one/a.txt", "first a");
  const QString b = write("one/b.txt", "b");
  const QString a2 = write("two/a.txt", "second a");
  const QStringList sent = sentFor({a1, b, a2});
  ASSERT_EQ(sent.size(), 3);
  EXPECT_EQ(sent[0], a1);
  EXPECT_EQ(sent[1], b);
  expectCopy(sent[2], a2, "a", ".txt");
  // The user's own files stay where they are.
  EXPECT_TRUE(QFileInfo::exists(a2));
}

TEST_F(PickedFilesTest, NamesDifferingInCaseAreNoRepeats) {
  const QString upper = write("one/Report.pdf", "R");
  const QString lower = write("two/report.pdf", "r");
  EXPECT_EQ(sentFor({upper, lower}), (QStringList{upper, lower}));
  EXPECT_TRUE(temporaryEntries().isEmpty());
}

TEST_F(PickedFilesTest, EveryRepeatGetsItsOwnCopy) {
  const QString x1 = write("1/x.log", "1");
  const QString x2 = write("2/x.log", "2");
  const QString x3 = write("3/x.log", "3");
  const QStringList sent = sentFor({x1, x2, x3});
  ASSERT_EQ(sent.size(), 3);
  EXPECT_EQ(sent[0], x1);
  expectCopy(sent[1], x2, "x", ".log");
  expectCopy(sent[2], x3, "x", ".log");
  EXPECT_NE(sent[1], sent[2]);
  EXPECT_EQ(temporaryEntries().size(), 2);
}

TEST_F(PickedFilesTest, ARepeatThatCannotBeCopiedIsSkippedUnderItsNeutralName) {
  const QString first = write("one/Report.pdf", "ok");
  const QString gone = dir_.path() + "/two/Report.pdf";
  const QString other = write("one/notes.txt", "n");
  EXPECT_EQ(sentFor({first, gone, other}), (QStringList{first, other}));
  EXPECT_EQ(logMessages(),
            (QStringList{"✗ failed to copy duplicate-named file: file.pdf",
                         "✗ could not prepare duplicate-named file for sending: file.pdf"}));
  EXPECT_TRUE(temporaryEntries().isEmpty());
}

}  // namespace
}  // namespace kandro::chat::testing
