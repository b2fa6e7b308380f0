#include "share-extension/share_item_loader.h"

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
  touch(source.filePath("photo.png"), "PNG");
  const auto first = ShareItemLoader::load(source.filePath("photo.png"), entry.path());
  const auto second = ShareItemLoader::load(
      QUrl::fromLocalFile(source.filePath("photo.png")).toString(), entry.path());
  EXPECT_EQ(first, (ShareOutbox::Item{Kind::file, "photo.png", std::nullopt}));
  EXPECT_EQ(second, (ShareOutbox::Item{Kind::file, "photo 2.png", std::nullopt}));
  QFile copy(entry.filePath("photo 2.png"));
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.readAll(), "PNG");

  EXPECT_EQ(ShareItemLoader::load("https://x.example/a", entry.path()),
            (ShareOutbox::Item{Kind::text, std::nullopt, "https://x.example/a"}));
  EXPECT_FALSE(ShareItemLoader::load(source.path(), entry.path()));
  EXPECT_FALSE(ShareItemLoader::load(source.filePath("missing.png"), entry.path()));
}

}  // namespace
}  // namespace kandro::share
