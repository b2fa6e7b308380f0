#include "app/platform/keychain_move.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace kandro::app {
namespace {

// A keyring that takes nothing after its first `accepted` writes.
class RefusingStore : public MemoryKeychainStore {
 public:
  explicit RefusingStore(int accepted) : accepted_(accepted) {}
  bool write(const QString& service, const QString& account, const QByteArray& data) override {
    if (accepted_-- <= 0) {
      return false;
    }
    return MemoryKeychainStore::write(service, account, data);
  }

 private:
  int accepted_;
};

class KeychainMoveTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(file_.write("org.kandro.session", "alice", QByteArray("s\0ssion", 7)));
    ASSERT_TRUE(file_.write("org.kandro.e2ee", "identity", "keys of alice"));
    ASSERT_TRUE(file_.write("org.kandro.e2ee", "prekeys", "more keys"));
  }
  QTemporaryDir dir_;
  FileKeychainStore file_{dir_.path() + "/keychain.json"};
};

// Every secret reaches the keyring, replacing an older value there, and the
// file goes with its copies.
TEST_F(KeychainMoveTest, EveryItemReachesTheKeyringAndTheFileGoes) {
  MemoryKeychainStore keyring;
  ASSERT_TRUE(keyring.write("org.kandro.e2ee", "identity", "older keys"));
  ASSERT_TRUE(moveFileStoreInto(file_, keyring));
  EXPECT_EQ(keyring.read("org.kandro.session", "alice"), QByteArray("s\0ssion", 7));
  EXPECT_EQ(keyring.read("org.kandro.e2ee", "identity"), QByteArray("keys of alice"));
  EXPECT_EQ(keyring.read("org.kandro.e2ee", "prekeys"), QByteArray("more keys"));
  EXPECT_EQ(keyring.size(), 3u);
  EXPECT_FALSE(QFile::exists(file_.path()));
  // Once moved, there is nothing left to move.
  EXPECT_TRUE(moveFileStoreInto(file_, keyring));
  EXPECT_EQ(keyring.size(), 3u);
}

// A keyring that stops taking items keeps the file whole, to be moved at the
// next start.
TEST_F(KeychainMoveTest, AFailedWriteKeepsTheFileWhole) {
  RefusingStore keyring(1);
  EXPECT_FALSE(moveFileStoreInto(file_, keyring));
  ASSERT_TRUE(QFile::exists(file_.path()));
  EXPECT_EQ(file_.read("org.kandro.session", "alice"), QByteArray("s\0ssion", 7));
  EXPECT_EQ(file_.read("org.kandro.e2ee", "identity"), QByteArray("keys of alice"));
  EXPECT_EQ(file_.read("org.kandro.e2ee", "prekeys"), QByteArray("more keys"));
}

// A damaged file is neither moved nor deleted.
TEST_F(KeychainMoveTest, ADamagedFileStaysAsItIs) {
  QFile raw(file_.path());
  ASSERT_TRUE(raw.open(QIODevice::WriteOnly | QIODevice::Truncate));
  raw.write("{not json");
  raw.close();
  MemoryKeychainStore keyring;
  EXPECT_FALSE(moveFileStoreInto(file_, keyring));
  EXPECT_TRUE(QFile::exists(file_.path()));
  EXPECT_EQ(keyring.size(), 0u);
}

}  // namespace
}  // namespace kandro::app
