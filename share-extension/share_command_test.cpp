#include "share-extension/share_command.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QTemporaryDir>

#include "app/platform/app_folders.h"
#include "share-extension/app_wake.h"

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
      {{"kandro-share", "--data-dir", "/tmp/x", "a.png"}, 0},
      {{"kandro-share", "--data-dir", "", "a.png"}, kShareExitUsage},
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
  EXPECT_TRUE(parsed.command->dataFolder.isEmpty());
  const auto folder = parseShareCommand({"kandro-share", "--data-dir", "/srv/a", "--text", "a"});
  ASSERT_TRUE(folder.command);
  EXPECT_EQ(folder.command->dataFolder, "/srv/a");
}

// The folders of an app started with --data-dir: its share root and a socket
// of its own, so that a share for one app is never taken as seen by another.
class ShareDataFolderTest : public ::testing::Test {
 protected:
  void SetUp() override { dataHome_ = qgetenv("XDG_DATA_HOME"); }
  void TearDown() override {
    qputenv("XDG_DATA_HOME", dataHome_);
    useAppSocketFor({});
  }
  QByteArray dataHome_;
};

TEST_F(ShareDataFolderTest, TheFolderNamesTheAppsShareRootAndSocket) {
  const QString own = appSocketPath();
  EXPECT_TRUE(own.endsWith("/kandro-" + QString::number(getuid()))) << own.toStdString();
  QTemporaryDir alice;
  QTemporaryDir bob;
  useShareDataFolder(alice.path());
  EXPECT_EQ(*ShareOutbox::rootPath(), alice.path() + "/data/kandro/group/share");
  const QString aliceSocket = appSocketPath();
  // The same folder, however it is written, is the same app.
  useShareDataFolder(alice.path() + "/./");
  EXPECT_EQ(appSocketPath(), aliceSocket);
  useShareDataFolder(bob.path());
  const QString bobSocket = appSocketPath();
  EXPECT_NE(aliceSocket, own);
  EXPECT_NE(bobSocket, aliceSocket);
  EXPECT_TRUE(bobSocket.startsWith(own + "-")) << bobSocket.toStdString();
  // Short enough for a socket's name wherever the runtime folder is.
  EXPECT_EQ(bobSocket.size(), own.size() + 17);
}

TEST_F(ShareDataFolderTest, ASharePickedUpByNoAppIsRefused) {
  QTemporaryDir folder;
  useShareDataFolder(folder.path());
  // No app ever started on the folder.
  const auto nobody = checkShareRoot();
  ASSERT_TRUE(nobody);
  EXPECT_TRUE(nobody->text.contains(*ShareOutbox::rootPath())) << nobody->text.toStdString();
  EXPECT_TRUE(nobody->text.contains("--data-dir"));
  // Not running and nothing to start it with.
  EXPECT_FALSE(wakeContainingApp({}, folder.path()));
  EXPECT_FALSE(wakeContainingApp(folder.path() + "/no-such-kandro", folder.path()));

  // An app started there made its outbox, and answers on its socket.
  ASSERT_TRUE(ShareOutbox::ensureOutboxDirectory());
  EXPECT_FALSE(checkShareRoot());
  QLocalServer app;
  ASSERT_TRUE(app.listen(appSocketPath()));
  EXPECT_TRUE(wakeContainingApp({}, folder.path()));
  // Another folder's app is not this one.
  QTemporaryDir other;
  useShareDataFolder(other.path());
  EXPECT_FALSE(wakeContainingApp({}, other.path()));
}

void writeFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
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
  const QString photo = source.filePath("photo.png");
  writeFile(photo, "PNG");
  ShareCommand command;
  command.texts = {"hi"};
  command.items = {photo, photo, "https://x.example/a", "-", source.path()};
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
  ASSERT_TRUE(outcome.entry);
  EXPECT_EQ(*outcome.entry, entries[0].first);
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

// What can never be sent fails the whole share up front, with the reason
// for the user, and nothing of it is queued: a text longer than a message
// carries, and a file that is one of the app's own under a harmless name.
TEST_F(ShareSendTest, WhatCannotGoFailsTheShareAndQueuesNothing) {
  QTemporaryDir home;
  const QString photo = home.filePath("photo.png");
  writeFile(photo, "PNG");
  const QString keychain = app::appFolders().data + "/keychain.json";
  ASSERT_TRUE(QDir().mkpath(app::appFolders().data));
  writeFile(keychain, R"({"secret":"s"})");
  const QString notes = home.filePath("notes.txt");
  ASSERT_EQ(::link(QFile::encodeName(keychain).constData(), QFile::encodeName(notes).constData()),
            0);
  const QString longest(ShareOutbox::kMaxTextBytes, QLatin1Char('a'));

  struct Case {
    const char* what;
    QStringList items;
    QString stdinText;
    int code;
    QString text;
  };
  const Case cases[] = {
      {"15 MiB from stdin",
       {photo, "-"},
       QString(15 << 20, QLatin1Char('a')),
       EMSGSIZE,
       "The text is too long to send: 15360 KiB, where a message holds at most 2044 KiB. "
       "Nothing was shared."},
      {"one byte over, in two-byte characters",
       {"-"},
       QString(ShareOutbox::kMaxTextBytes / 2, QChar(0xE9)) + "a",
       EMSGSIZE,
       "The text is too long to send: 2045 KiB, where a message holds at most 2044 KiB. "
       "Nothing was shared."},
      {"a hard link to the keychain",
       {photo, notes},
       {},
       EPERM,
       "notes.txt is one of Kandro's own files, so nothing was shared."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ShareCommand command;
    command.items = c.items;
    const auto outcome = sendShare(command, "bob", [&c] { return c.stdinText; });
    ASSERT_TRUE(outcome.failure);
    EXPECT_EQ(outcome.failure->code, c.code);
    EXPECT_EQ(outcome.failure->text, c.text);
    EXPECT_FALSE(outcome.entry);
    EXPECT_TRUE(outboxNames().isEmpty());
  }

  // The longest text a message carries goes.
  ShareCommand fits;
  fits.items = {"-"};
  const auto outcome = sendShare(fits, "bob", [&longest] { return longest; });
  EXPECT_FALSE(outcome.failure);
  const auto entries = ShareOutbox::readEntries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].second.items.at(0).text, longest);
}

}  // namespace
}  // namespace kandro::share
