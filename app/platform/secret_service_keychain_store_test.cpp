// Runs against a private keyring: secret_service_test.sh starts a session bus
// and an unlocked keyring daemon in a temporary home. Without them the
// keyring does not answer and the tests that need it are skipped.
#include "app/platform/secret_service_keychain_store.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "app/platform/file_keychain_store.h"

namespace kandro::app {
namespace {

// The test program's one keychain thread: qtkeychain keeps its jobs on the
// first thread that ran one.
std::shared_ptr<KeychainThread> keychainThread() {
  static const auto thread = std::make_shared<KeychainThread>();
  return thread;
}

class SecretServiceTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!qEnvironmentVariableIsSet("KANDRO_PRIVATE_KEYRING") ||
        !SecretServiceKeychainStore::probe(*keychainThread())) {
      GTEST_SKIP() << "no private keyring answers";
    }
  }
  std::shared_ptr<SecretServiceKeychainStore> keyring() {
    return std::make_shared<SecretServiceKeychainStore>(keychainThread());
  }
  SecretServiceKeychainStore store_{keychainThread()};
};

TEST_F(SecretServiceTest, RoundTripsReplacesAndRemoves) {
  const QByteArray secret("s\0cr\xfft", 6);
  EXPECT_FALSE(store_.read("org.kandro.test-a", "alice"));
  ASSERT_TRUE(store_.write("org.kandro.test-a", "alice", secret));
  EXPECT_EQ(store_.read("org.kandro.test-a", "alice"), secret);
  ASSERT_TRUE(store_.write("org.kandro.test-a", "alice", "second"));
  EXPECT_EQ(store_.read("org.kandro.test-a", "alice"), QByteArray("second"));
  EXPECT_FALSE(store_.read("org.kandro.test-b", "alice"));
  store_.remove("org.kandro.test-a", "alice");
  EXPECT_FALSE(store_.read("org.kandro.test-a", "alice"));
  store_.remove("org.kandro.test-a", "alice");
}

TEST_F(SecretServiceTest, ReadAnyFollowsTheAccountList) {
  EXPECT_FALSE(store_.readAny("org.kandro.test-any"));
  ASSERT_TRUE(store_.write("org.kandro.test-any", "zed", "z"));
  ASSERT_TRUE(store_.write("org.kandro.test-any", "amy", "a"));
  auto any = store_.readAny("org.kandro.test-any");
  ASSERT_TRUE(any);
  EXPECT_EQ(any->first, "amy");
  EXPECT_EQ(any->second, QByteArray("a"));
  store_.remove("org.kandro.test-any", "amy");
  any = store_.readAny("org.kandro.test-any");
  ASSERT_TRUE(any);
  EXPECT_EQ(any->first, "zed");
  store_.remove("org.kandro.test-any", "zed");
  EXPECT_FALSE(store_.readAny("org.kandro.test-any"));
}

TEST_F(SecretServiceTest, CallsFromManyThreads) {
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([this, i] {
      const QString account = QString("user-%1").arg(i);
      EXPECT_TRUE(store_.write("org.kandro.test-threads", account, account.toUtf8()));
      EXPECT_EQ(store_.read("org.kandro.test-threads", account), account.toUtf8());
    });
  }
  for (auto& t : threads) {
    t.join();
  }
}

TEST_F(SecretServiceTest, ChoiceTakesTheKeyringWhenItAnswers) {
  QTemporaryDir dir;
  auto chosen = chooseKeychainStore(keyring(), dir.path());
  EXPECT_NE(dynamic_cast<SecretServiceKeychainStore*>(chosen.get()), nullptr);
}

// An app that kept its secrets in the file while no keyring answered finds
// them in the keyring once one does, and no copy is left in the file.
TEST_F(SecretServiceTest, ChoiceMovesWhatTheFileHeldIntoTheKeyring) {
  QTemporaryDir dir;
  {
    auto before = chooseKeychainStore(nullptr, dir.path());
    ASSERT_TRUE(before->write("org.kandro.test-move", "alice", "end-to-end keys"));
  }
  auto chosen = chooseKeychainStore(keyring(), dir.path());
  EXPECT_NE(dynamic_cast<SecretServiceKeychainStore*>(chosen.get()), nullptr);
  EXPECT_EQ(chosen->read("org.kandro.test-move", "alice"), QByteArray("end-to-end keys"));
  EXPECT_FALSE(QFile::exists(dir.path() + "/keychain.json"));
  chosen->remove("org.kandro.test-move", "alice");
}

// The app's store is the keyring once the app's start gave the keychain
// thread, and the file store before.
TEST_F(SecretServiceTest, TheDefaultStoreIsTheKeyringOnTheThreadGivenToIt) {
  installDefaultKeychainStore(nullptr);
  useKeychainThread(nullptr);
  EXPECT_NE(dynamic_cast<FileKeychainStore*>(defaultKeychainStore().get()), nullptr);
  installDefaultKeychainStore(nullptr);
  useKeychainThread(keychainThread());
  EXPECT_NE(dynamic_cast<SecretServiceKeychainStore*>(defaultKeychainStore().get()), nullptr);
  installDefaultKeychainStore(nullptr);
  useKeychainThread(nullptr);
}

TEST(SecretServiceAbsentTest, NoBusMeansNoKeyring) {
  if (qEnvironmentVariableIsSet("KANDRO_PRIVATE_KEYRING")) {
    GTEST_SKIP() << "a private keyring runs";
  }
  EXPECT_FALSE(SecretServiceKeychainStore::probe(*keychainThread()));
  SecretServiceKeychainStore store(keychainThread());
  EXPECT_FALSE(store.write("org.kandro.test", "alice", "x"));
  EXPECT_FALSE(store.read("org.kandro.test", "alice"));
}

}  // namespace
}  // namespace kandro::app
