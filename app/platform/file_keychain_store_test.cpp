#include "app/platform/file_keychain_store.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace kandro::app {
namespace {

mode_t modeOf(const QString& path) {
  struct stat st {};
  EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
  return st.st_mode & 0777;
}

class FileKeychainStoreTest : public testing::Test {
 protected:
  QTemporaryDir dir_;
  QString folder() const { return dir_.path() + "/a/kandro"; }
  QString path() const { return folder() + "/keychain.json"; }
};

TEST_F(FileKeychainStoreTest, RoundTripsAndKeepsOwnerOnlyModes) {
  FileKeychainStore store(path());
  EXPECT_FALSE(store.read("org.kandro.session", "alice"));
  ASSERT_TRUE(store.write("org.kandro.session", "alice", QByteArray("s\0cret", 6)));
  EXPECT_EQ(modeOf(path()), 0600u);
  ASSERT_TRUE(store.write("org.kandro.dedup-seqs", "alice", "{\"a\":1}"));
  EXPECT_EQ(modeOf(path()), 0600u);
  EXPECT_EQ(store.read("org.kandro.session", "alice"), QByteArray("s\0cret", 6));
  EXPECT_EQ(store.read("org.kandro.dedup-seqs", "alice"), QByteArray("{\"a\":1}"));
  EXPECT_FALSE(store.read("org.kandro.session", "bob"));
  EXPECT_EQ(modeOf(path()), 0600u);
  EXPECT_EQ(modeOf(folder()), 0700u);
  EXPECT_EQ(modeOf(dir_.path() + "/a"), 0700u);
  EXPECT_FALSE(QFile::exists(path() + ".tmp"));

  // A second instance on the same file sees the same items.
  FileKeychainStore again(path());
  EXPECT_EQ(again.read("org.kandro.session", "alice"), QByteArray("s\0cret", 6));
}

TEST_F(FileKeychainStoreTest, SecondWriteReplacesAndRemoveDeletesOneItem) {
  FileKeychainStore store(path());
  ASSERT_TRUE(store.write("svc", "alice", "one"));
  ASSERT_TRUE(store.write("svc", "alice", "two"));
  ASSERT_TRUE(store.write("svc", "bob", "three"));
  EXPECT_EQ(store.read("svc", "alice"), QByteArray("two"));
  store.remove("svc", "alice");
  EXPECT_FALSE(store.read("svc", "alice"));
  EXPECT_EQ(store.read("svc", "bob"), QByteArray("three"));
  store.remove("svc", "nobody");
  EXPECT_EQ(store.read("svc", "bob"), QByteArray("three"));
}

TEST_F(FileKeychainStoreTest, ReadAnyGivesTheSmallestAccountOfTheService) {
  FileKeychainStore store(path());
  EXPECT_FALSE(store.readAny("svc"));
  ASSERT_TRUE(store.write("svc", "zed", "z"));
  ASSERT_TRUE(store.write("svc", "amy", "a"));
  ASSERT_TRUE(store.write("other", "aaa", "x"));
  auto any = store.readAny("svc");
  ASSERT_TRUE(any);
  EXPECT_EQ(any->first, "amy");
  EXPECT_EQ(any->second, QByteArray("a"));
}

TEST_F(FileKeychainStoreTest, DamagedFileIsNeverOverwritten) {
  ASSERT_TRUE(QDir().mkpath(folder()));
  QFile f(path());
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("{not json");
  f.close();
  FileKeychainStore store(path());
  EXPECT_FALSE(store.read("svc", "alice"));
  EXPECT_FALSE(store.write("svc", "alice", "x"));
  store.remove("svc", "alice");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("{not json"));
}

TEST_F(FileKeychainStoreTest, FailedWriteKeepsTheOldContents) {
  FileKeychainStore store(path());
  ASSERT_TRUE(store.write("svc", "alice", "old"));
  // Something in the way of the replacement file (works whatever the rights).
  ASSERT_TRUE(QDir().mkpath(path() + ".tmp/busy"));
  EXPECT_FALSE(store.write("svc", "alice", "new"));
  store.remove("svc", "alice");
  EXPECT_EQ(store.read("svc", "alice"), QByteArray("old"));
  ASSERT_TRUE(QDir(path() + ".tmp").removeRecursively());
  EXPECT_TRUE(store.write("svc", "alice", "new"));
  EXPECT_EQ(store.read("svc", "alice"), QByteArray("new"));
}

TEST_F(FileKeychainStoreTest, WidenedFileModeIsNarrowedOnRead) {
  FileKeychainStore store(path());
  ASSERT_TRUE(store.write("svc", "alice", "x"));
  ASSERT_EQ(::chmod(QFile::encodeName(path()).constData(), 0644), 0);
  EXPECT_EQ(store.read("svc", "alice"), QByteArray("x"));
  EXPECT_EQ(modeOf(path()), 0600u);
}

TEST(KeychainChoiceTest, FileStoreUnderTheDataFolderWhenNoKeyringAnswers) {
  QTemporaryDir dir;
  auto store = chooseKeychainStore(nullptr, dir.path() + "/kandro");
  auto* file = dynamic_cast<FileKeychainStore*>(store.get());
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(file->path(), dir.path() + "/kandro/keychain.json");
}

}  // namespace
}  // namespace kandro::app
