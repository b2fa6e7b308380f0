#include "share-extension/share_item_loader.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

namespace kandro::share {
namespace {

using Kind = ShareOutbox::Item::Kind;

void touch(const QString& path, const QByteArray& bytes = "x") {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

TEST(ShareItemLoaderTest, UniqueNamesCountFromTwoKeepingTheExtension) {
  QTemporaryDir dir;
  struct Case {
    QString wanted;
    QStringList taken;
    QString expected;
  };
  const Case cases[] = {
      {"photo.png", {}, "photo.png"},
      {"photo.png", {"photo.png"}, "photo 2.png"},
      {"photo.png", {"photo.png", "photo 2.png"}, "photo 3.png"},
      {"README", {"README"}, "README 2"},
      {"a.tar.gz", {"a.tar.gz"}, "a.tar 2.gz"},
      {".profile", {".profile"}, ".profile 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected.toStdString());
    QDir(dir.path()).removeRecursively();
    QDir().mkpath(dir.path());
    for (const QString& name : c.taken) touch(dir.filePath(name));
    EXPECT_EQ(ShareItemLoader::uniqueName(c.wanted, dir.path()), c.expected);
  }
}

TEST(ShareItemLoaderTest, FilesAreCopiedLinksBecomeTextFoldersGiveNothing) {
  QTemporaryDir source, entry;
  const app::AppOwnFiles none;
  touch(source.filePath("photo.png"), "PNG");
  const auto first = ShareItemLoader::load(source.filePath("photo.png"), entry.path(), none);
  const auto second = ShareItemLoader::load(
      QUrl::fromLocalFile(source.filePath("photo.png")).toString(), entry.path(), none);
  EXPECT_EQ(first.item, (ShareOutbox::Item{Kind::file, "photo.png", std::nullopt}));
  EXPECT_EQ(second.item, (ShareOutbox::Item{Kind::file, "photo 2.png", std::nullopt}));
  QFile copy(entry.filePath("photo 2.png"));
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.readAll(), "PNG");
  // The copy is the user's alone, whatever the original's mode.
  EXPECT_EQ(copy.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());

  EXPECT_EQ(ShareItemLoader::load("https://x.example/a", entry.path(), none).item,
            (ShareOutbox::Item{Kind::text, std::nullopt, "https://x.example/a"}));
  for (const QString& nothing : {source.path(), source.filePath("missing.png")}) {
    const auto loaded = ShareItemLoader::load(nothing, entry.path(), none);
    EXPECT_FALSE(loaded.item);
    EXPECT_TRUE(loaded.refusal.isEmpty());
  }
}

// The app's own files are refused by what they are: the file itself, a
// hard link to it under a harmless name elsewhere, a link to it; and
// nothing of them reaches the entry.
TEST(ShareItemLoaderTest, TheAppsOwnFilesAreRefusedWhateverTheirName) {
  QTemporaryDir appData, home, entry;
  const QString keychain = appData.filePath("keychain.json");
  touch(keychain, R"({"secret":"s"})");
  const QString hardLink = home.filePath("notes.txt");
  ASSERT_EQ(
      ::link(QFile::encodeName(keychain).constData(), QFile::encodeName(hardLink).constData()), 0);
  const QString symbolic = home.filePath("link.txt");
  ASSERT_TRUE(QFile::link(keychain, symbolic));
  // Named to read "notesexe.txt"; the refusal names it by its own characters.
  const QString disguised = home.filePath(QString::fromUtf8("notes\u202Etxt.exe"));
  ASSERT_EQ(
      ::link(QFile::encodeName(keychain).constData(), QFile::encodeName(disguised).constData()), 0);
  touch(home.filePath("mine.txt"), "mine");
  const app::AppOwnFiles own = app::AppOwnFiles::collectBelow({appData.path()});

  struct Case {
    QString argument;
    QString refusal;
  };
  const Case cases[] = {
      {keychain, "keychain.json is one of Kandro's own files"},
      {hardLink, "notes.txt is one of Kandro's own files"},
      {QUrl::fromLocalFile(hardLink).toString(), "notes.txt is one of Kandro's own files"},
      {symbolic, "link.txt is one of Kandro's own files"},
      {disguised, "notestxt.exe is one of Kandro's own files"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument.toStdString());
    const auto loaded = ShareItemLoader::load(c.argument, entry.path(), own);
    EXPECT_FALSE(loaded.item);
    EXPECT_EQ(loaded.refusal, c.refusal);
  }
  EXPECT_TRUE(QDir(entry.path()).isEmpty());
  // A file of the user's own goes.
  EXPECT_EQ(ShareItemLoader::load(home.filePath("mine.txt"), entry.path(), own).item,
            (ShareOutbox::Item{Kind::file, "mine.txt", std::nullopt}));
}

}  // namespace
}  // namespace kandro::share
