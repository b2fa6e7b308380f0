// The app's folders on disk: whatever writes in them, whatever the umask,
// makes folders 0700 and files 0600; what an earlier run left too open is
// tightened at start; links lead nothing outside astray.
#include "app/platform/app_folders.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <map>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include "app/platform/owner_only_file.h"

namespace kandro::app {
namespace {

mode_t modeOf(const QString& path) {
  struct stat info {};
  return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode : 0;
}

void writeWithMode(const QString& path, mode_t mode) {
  QDir().mkpath(QFileInfo(path).path());
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
  f.write("x");
  f.close();
  ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

// Every folder and file below `root` (itself included), with its mode.
std::map<QString, mode_t> modesBelow(const QString& root) {
  std::map<QString, mode_t> out{{QStringLiteral("."), modeOf(root)}};
  QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    out[QDir(root).relativeFilePath(path)] = modeOf(path);
  }
  return out;
}

void expectOwnerOnly(const QString& root) {
  const auto modes = modesBelow(root);
  EXPECT_GT(modes.size(), 1u) << root.toStdString();
  for (const auto& [name, mode] : modes) {
    SCOPED_TRACE((root + "/" + name).toStdString());
    if (S_ISDIR(mode)) {
      EXPECT_EQ(mode & 0777, 0700u);
    } else if (S_ISREG(mode)) {
      EXPECT_EQ(mode & 0777, 0600u);
    }
  }
}

// A private home of its own per test, under the umask most users have.
class AppFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home_.isValid());
    saved_ = {qgetenv("XDG_DATA_HOME"), qgetenv("XDG_CACHE_HOME"), qgetenv("XDG_RUNTIME_DIR")};
    qputenv("XDG_DATA_HOME", (home_.path() + "/data").toUtf8());
    qputenv("XDG_CACHE_HOME", (home_.path() + "/cache").toUtf8());
    QDir().mkpath(home_.path() + "/run");
    QFile::setPermissions(home_.path() + "/run",
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", (home_.path() + "/run").toUtf8());
    umask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(umask_);
    qputenv("XDG_DATA_HOME", saved_[0]);
    qputenv("XDG_CACHE_HOME", saved_[1]);
    qputenv("XDG_RUNTIME_DIR", saved_[2]);
  }

  QTemporaryDir home_;
  std::array<QByteArray, 3> saved_;
  mode_t umask_ = 0;
};

TEST_F(AppFoldersTest, TheFoldersAreTheAppsOwnUnderTheUsersDataCacheAndRuntimeFolders) {
  const AppFolders folders = appFolders();
  EXPECT_EQ(folders.data, home_.path() + "/data/kandro");
  EXPECT_EQ(folders.cache, home_.path() + "/cache/kandro");
  EXPECT_EQ(folders.runtime, home_.path() + "/run/kandro");
  EXPECT_EQ(folders.all().size(), 3u);
  EXPECT_FALSE(QFileInfo::exists(folders.data));  // nothing made by asking
}

// What the app's parts and its libraries write, each in its own way: the
// chat store with its journal, Qt's plain and atomic writes, new folders,
// a C++ stream.
TEST_F(AppFoldersTest, WhatIsWrittenInTheFoldersIsTheOwnersAloneWhateverTheUmask) {
  keepAppFoldersPrivate();
  const AppFolders folders = appFolders();
  for (const QString& folder : folders.all()) ASSERT_TRUE(QFileInfo(folder).isDir());

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(QFile::encodeName(folders.data + "/kandro.sqlite").constData(), &db),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL; CREATE TABLE t(x); INSERT INTO t VALUES(1);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  EXPECT_TRUE(QFileInfo::exists(folders.data + "/kandro.sqlite-wal"));
  EXPECT_TRUE(QFileInfo::exists(folders.data + "/kandro.sqlite-shm"));

  ASSERT_TRUE(QDir().mkpath(folders.data + "/profile/deeper"));
  QFile plain(folders.data + "/profile/deeper/alice.json");
  ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
  plain.write("{}");
  plain.close();
  QSaveFile atomic(folders.cache + "/avatar-sheets/sheet.png");
  ASSERT_TRUE(QDir().mkpath(folders.cache + "/avatar-sheets"));
  ASSERT_TRUE(atomic.open(QIODevice::WriteOnly));
  atomic.write("png");
  ASSERT_TRUE(atomic.commit());
  std::ofstream(QFile::encodeName(folders.runtime + "/copy.bin").constData()) << "bytes";

  for (const QString& folder : folders.all()) expectOwnerOnly(folder);
  sqlite3_close(db);
}

TEST_F(AppFoldersTest, WhatAnEarlierRunLeftTooOpenIsTightenedAtStartAndLinksAreNotFollowed) {
  const QString data = home_.path() + "/data/kandro";
  QDir().mkpath(data + "/Media/photo");
  ASSERT_EQ(::chmod(QFile::encodeName(data).constData(), 0755), 0);
  ASSERT_EQ(::chmod(QFile::encodeName(data + "/Media").constData(), 0775), 0);
  writeWithMode(data + "/kandro.sqlite", 0644);
  writeWithMode(data + "/Media/photo/p.jpg", 0666);
  writeWithMode(data + "/tool.sh", 0755);
  // Outside the folders: a file and a folder that links inside point to.
  const QString outside = home_.path() + "/outside";
  writeWithMode(outside + "/notes.txt", 0644);
  ASSERT_EQ(::chmod(QFile::encodeName(outside).constData(), 0755), 0);
  ASSERT_TRUE(QFile::link(outside + "/notes.txt", data + "/notes-link"));
  ASSERT_TRUE(QFile::link(outside, data + "/Media/outside-link"));

  keepAppFoldersPrivate();

  EXPECT_EQ(modeOf(data) & 0777, 0700u);
  EXPECT_EQ(modeOf(data + "/Media") & 0777, 0700u);
  EXPECT_EQ(modeOf(data + "/Media/photo") & 0777, 0700u);
  EXPECT_EQ(modeOf(data + "/kandro.sqlite") & 0777, 0600u);
  EXPECT_EQ(modeOf(data + "/Media/photo/p.jpg") & 0777, 0600u);
  EXPECT_EQ(modeOf(data + "/tool.sh") & 0777, 0700u);  // the owner's rights stay
  EXPECT_EQ(modeOf(outside) & 0777, 0755u);
  EXPECT_EQ(modeOf(outside + "/notes.txt") & 0777, 0644u);
  // A folder made in a tightened one afterwards is owner-only from the start.
  ASSERT_TRUE(QDir().mkpath(data + "/Media/video"));
  QFile later(data + "/Media/video/w.mp4");
  ASSERT_TRUE(later.open(QIODevice::WriteOnly));
  later.close();
  EXPECT_EQ(modeOf(data + "/Media/video") & 0777, 0700u);
  EXPECT_EQ(modeOf(data + "/Media/video/w.mp4") & 0777, 0600u);
}

// A copy or a move keeps the mode of its source; into the app's folders it
// is owner-only all the same, and the user's own file stays as it was.
TEST_F(AppFoldersTest, CopiesAndMovesIntoTheFoldersAreOwnerOnly) {
  keepAppFoldersPrivate();
  const QString data = appFolders().data;
  const QString mine = home_.path() + "/Pictures/photo.png";
  writeWithMode(mine, 0644);

  EXPECT_TRUE(copyToOwnerOnlyFile(mine, data + "/copy.png"));
  EXPECT_EQ(modeOf(data + "/copy.png") & 0777, 0600u);
  EXPECT_EQ(modeOf(mine) & 0777, 0644u);
  // Never over a file that is there, nor from a folder.
  writeWithMode(data + "/taken.png", 0600);
  EXPECT_FALSE(copyToOwnerOnlyFile(mine, data + "/taken.png"));
  EXPECT_FALSE(copyToOwnerOnlyFile(home_.path() + "/Pictures", data + "/folder"));
  EXPECT_FALSE(QFileInfo::exists(data + "/folder"));

  const QString received = home_.path() + "/Documents/kandro-downloads/clip.mp4";
  writeWithMode(received, 0644);
  ASSERT_TRUE(QFile::rename(received, data + "/clip.mp4"));
  EXPECT_TRUE(keepToOwner(data + "/clip.mp4"));
  EXPECT_EQ(modeOf(data + "/clip.mp4") & 0777, 0600u);
}

// A file handed out from elsewhere is known as one of the app's own by what
// it is, not by its name: a hard link is, a copy is not.
TEST_F(AppFoldersTest, OwnFilesAreKnownByTheirInodeWhateverTheirName) {
  keepAppFoldersPrivate();
  const QString keychain = appFolders().data + "/keychain.json";
  writeWithMode(keychain, 0600);
  writeWithMode(appFolders().runtime + "/A1B2.png", 0600);
  const QString link = home_.path() + "/notes.txt";
  ASSERT_EQ(::link(QFile::encodeName(keychain).constData(), QFile::encodeName(link).constData()),
            0);
  const QString copy = home_.path() + "/copy.json";
  ASSERT_TRUE(QFile::copy(keychain, copy));

  const AppOwnFiles own = AppOwnFiles::collect();
  const auto known = [&own](const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 &&
           own.contains(info.st_dev, info.st_ino);
  };
  EXPECT_TRUE(known(keychain));
  EXPECT_TRUE(known(link));
  EXPECT_TRUE(known(appFolders().runtime + "/A1B2.png"));
  EXPECT_FALSE(known(copy));
}

}  // namespace
}  // namespace kandro::app
