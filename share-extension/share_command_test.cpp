#include "share-extension/share_command.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace kandro::share {
namespace {

using Kind = ShareOutbox::Item::Kind;

TEST(ShareCommandTest, CommandLineRefusesWhatCannotBeSent) {
  struct Case {
    QStringList arguments;
    int exitCode;
  };
  const Case cases[] = {
      {{"kandro-share", "--peer", "bob", "--no-ui", "--text", "hi", "a.png"}, 0},
      {{"kandro-share", "--", "-", "--text"}, 0},
      {{"kandro-share", "--help"}, 0},
      {{"kandro-share", "--no-ui", "a.png"}, kShareExitUsage},
      {{"kandro-share", "--peer", "bob", "a.png"}, kShareExitUsage},
      {{"kandro-share"}, kShareExitUsage},
      {{"kandro-share", "--bogus", "a.png"}, kShareExitUsage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments.join(' ').toStdString());
    EXPECT_EQ(parseShareCommand(c.arguments).exitCode, c.exitCode);
  }
  const auto parsed =
      parseShareCommand({"kandro-share", "--text", "a", "--text", "b", "--", "-", "--text"});
  ASSERT_TRUE(parsed.command);
  EXPECT_EQ(parsed.command->texts, (QStringList{"a", "b"}));
  EXPECT_EQ(parsed.command->items, (QStringList{"-", "--text"}));
}

class ShareSendTest : public ::testing::Test {
 protected:
  void SetUp() override { QDir(*ShareOutbox::rootPath()).removeRecursively(); }
  static QStringList outboxNames() {
    return QDir(*ShareOutbox::rootPath() + "/outbox")
        .entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
  }
};

TEST_F(ShareSendTest, OneShareCommitsOneEntryInOrder) {
  QTemporaryDir source;
  QFile photo(source.filePath("photo.png"));
  ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
  photo.write("PNG");
  photo.close();
  ShareCommand command;
  command.texts = {"hi"};
  command.items = {photo.fileName(), photo.fileName(), "https://x.example/a", "-", source.path()};
  const auto outcome = sendShare(command, "bob", [] { return QString("from stdin"); });
  EXPECT_FALSE(outcome.failure);
  EXPECT_FALSE(outcome.empty);
  const auto entries = ShareOutbox::readEntries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].second.peerId, "bob");
  const std::vector<ShareOutbox::Item> expected{
      {Kind::text, std::nullopt, "hi"},          {Kind::file, "photo.png", std::nullopt},
      {Kind::file, "photo 2.png", std::nullopt}, {Kind::text, std::nullopt, "https://x.example/a"},
      {Kind::text, std::nullopt, "from stdin"},
  };
  EXPECT_EQ(entries[0].second.items, expected);
  EXPECT_TRUE(QFileInfo::exists(entries[0].first + "/photo 2.png"));
  EXPECT_NEAR(entries[0].second.createdAt,
              QDateTime::currentSecsSinceEpoch() - ShareOutbox::kReferenceDateOffset, 60);
}

TEST_F(ShareSendTest, NothingLoadedOrCancelledLeavesNoEntry) {
  ShareCommand nothing;
  nothing.items = {"/no/such/file", "-"};
  EXPECT_TRUE(sendShare(nothing, "bob", [] { return QString(); }).empty);
  ShareCommand text;
  text.texts = {"hi"};
  const auto cancelled = sendShare(text, "bob", {}, [] { return true; });
  EXPECT_FALSE(cancelled.failure);
  EXPECT_TRUE(outboxNames().isEmpty());
}

}  // namespace
}  // namespace kandro::share
