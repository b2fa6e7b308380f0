#include "app/client/e2ee_key_store.h"

#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>

#include "app/platform/keychain_store.h"

namespace kandro::app {
namespace {

mode_t modeOf(const QString& path) {
  struct stat st {};
  EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
  return st.st_mode & 0777;
}

// A keychain that refuses every write.
class RefusingKeychainStore : public MemoryKeychainStore {
 public:
  bool write(const QString&, const QString&, const QByteArray&) override { return false; }
};

// Every file below `root`, relative to it, sorted.
QStringList filesUnder(const QString& root) {
  QStringList out;
  QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext()) out << QDir(root).relativeFilePath(it.next());
  out.sort();
  return out;
}

class E2EEKeyStoreTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(home.isValid());
    savedDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    installDefaultKeychainStore(keychain);
  }
  void TearDown() override {
    installDefaultKeychainStore(nullptr);
    qputenv("XDG_DATA_HOME", savedDataHome);
  }
  QString e2eeFolder() const { return home.path() + "/kandro/e2ee"; }

  // The C pair as the SDK uses it, over the test's store: load answers a
  // malloc'ed copy or NULL.
  std::optional<std::string> cLoad(const char* key) {
    char* s = e2eeLoadKeyState(const_cast<char*>(key), &store);
    if (s == nullptr) return std::nullopt;
    std::string out(s);
    std::free(s);
    return out;
  }
  int cSave(const char* key, const char* value) {
    return e2eeSaveKeyState(const_cast<char*>(key), const_cast<char*>(value), &store);
  }

  QTemporaryDir home;
  QByteArray savedDataHome;
  std::shared_ptr<MemoryKeychainStore> keychain = std::make_shared<MemoryKeychainStore>();
  E2EEKeyStore store;
};

TEST_F(E2EEKeyStoreTest, PeerRecordsAreOwnerOnlyFilesAndTheRestKeychainItems) {
  struct Case {
    const char* key;
    const char* file;  // inside the e2ee folder; null: a keychain item
  };
  const std::array cases{
      Case{"alice/identity", nullptr},
      Case{"alice/chats", nullptr},
      Case{"alice/chat.bob", nullptr},
      Case{"alice/egroup.g-1", nullptr},
      Case{"alice/egroups", nullptr},
      Case{"alice/peer.bob", "alice_peer.bob.json"},
      Case{"alice/peer.carol@example.org", "alice_peer.carol@example.org.json"},
      Case{"alice/peers", nullptr},  // no "/peer." in it
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const std::string value = std::string("{\"record\":\"") + c.key + "\"}";
    EXPECT_FALSE(cLoad(c.key).has_value());  // never saved
    ASSERT_EQ(cSave(c.key, value.c_str()), 1);
    EXPECT_EQ(cLoad(c.key), value);
    const std::optional<QByteArray> item = keychain->read(E2EEKeyStore::kService, c.key);
    if (c.file == nullptr) {
      EXPECT_EQ(item, QByteArray::fromStdString(value));
    } else {
      EXPECT_FALSE(item.has_value());
      const QString path = e2eeFolder() + "/" + c.file;
      QFile f(path);
      ASSERT_TRUE(f.open(QIODevice::ReadOnly));
      EXPECT_EQ(f.readAll().toStdString(), value);
      EXPECT_EQ(modeOf(path), 0600u);
    }
  }
  EXPECT_EQ(modeOf(e2eeFolder()), 0700u);
  EXPECT_EQ(filesUnder(home.path()),
            (QStringList{"kandro/e2ee/alice_peer.bob.json",
                         "kandro/e2ee/alice_peer.carol@example.org.json"}));
}

TEST_F(E2EEKeyStoreTest, NullArgumentsAndRefusedWrites) {
  EXPECT_EQ(e2eeLoadKeyState(nullptr, &store), nullptr);
  EXPECT_EQ(cSave(nullptr, "v"), 0);
  // Without a store nothing is read or written.
  char key[] = "alice/identity";
  char value[] = "v";
  EXPECT_EQ(e2eeSaveKeyState(key, value, nullptr), 0);
  EXPECT_EQ(e2eeLoadKeyState(key, nullptr), nullptr);
  EXPECT_EQ(cSave("alice/identity", nullptr), 0);
  EXPECT_EQ(cSave("alice/peer.bob", nullptr), 0);
  EXPECT_EQ(keychain->size(), 0u);
  EXPECT_TRUE(filesUnder(home.path()).isEmpty());

  // A keychain that does not store: 0, and the next load finds nothing.
  installDefaultKeychainStore(std::make_shared<RefusingKeychainStore>());
  EXPECT_EQ(cSave("alice/identity", "{}"), 0);
  EXPECT_FALSE(cLoad("alice/identity").has_value());

  // A file where the folder should be: the peer record cannot be written.
  ASSERT_TRUE(QDir().mkpath(home.path() + "/kandro"));
  {
    QFile blocker(e2eeFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  }
  EXPECT_EQ(cSave("alice/peer.bob", "{}"), 0);
  EXPECT_FALSE(cLoad("alice/peer.bob").has_value());
}

TEST_F(E2EEKeyStoreTest, ReplacingAPeerRecordIsAtomic) {
  ASSERT_EQ(cSave("alice/peer.bob", "{\"v\":1}"), 1);
  ASSERT_EQ(cSave("alice/peer.bob", "{\"v\":2}"), 1);
  EXPECT_EQ(cLoad("alice/peer.bob"), "{\"v\":2}");
  // The SDK forgets a peer by writing the empty text; it reads back as such.
  ASSERT_EQ(cSave("alice/peer.bob", ""), 1);
  EXPECT_EQ(cLoad("alice/peer.bob"), "");
  EXPECT_EQ(filesUnder(home.path()), QStringList{"kandro/e2ee/alice_peer.bob.json"});

  // A write that cannot make its temporary file fails and leaves the stored
  // record as it was.
  ASSERT_EQ(cSave("alice/peer.bob", "{\"v\":3}"), 1);
  ASSERT_TRUE(QDir().mkpath(e2eeFolder() + "/alice_peer.bob.json.tmp/x"));
  EXPECT_EQ(cSave("alice/peer.bob", "{\"v\":4}"), 0);
  EXPECT_EQ(cLoad("alice/peer.bob"), "{\"v\":3}");
}

TEST_F(E2EEKeyStoreTest, HostilePeerIdsStayInsideTheFolder) {
  struct Case {
    const char* name;
    std::string key;
    const char* file;  // null: refused
  };
  const std::array cases{
      Case{"parent steps", "alice/peer.../../../outside", "alice_peer..._.._.._outside.json"},
      Case{"absolute path", "alice/peer./etc/passwd", "alice_peer._etc_passwd.json"},
      Case{"user id with slashes", "../../alice/peer.bob", ".._.._alice_peer.bob.json"},
      Case{"name too long", "alice/peer." + std::string(300, 'x'), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int saved = cSave(c.key.c_str(), "{}");
    if (c.file == nullptr) {
      EXPECT_EQ(saved, 0);
      EXPECT_FALSE(cLoad(c.key.c_str()).has_value());
      EXPECT_FALSE(E2EEKeyStore::peerFilePath(QString::fromStdString(c.key)).has_value());
    } else {
      EXPECT_EQ(saved, 1);
      EXPECT_EQ(cLoad(c.key.c_str()), "{}");
      EXPECT_EQ(E2EEKeyStore::peerFilePath(QString::fromStdString(c.key)),
                e2eeFolder() + "/" + c.file);
    }
  }
  // Nothing but the three files, all directly in the e2ee folder.
  EXPECT_EQ(filesUnder(home.path()), (QStringList{"kandro/e2ee/.._.._alice_peer.bob.json",
                                                  "kandro/e2ee/alice_peer..._.._.._outside.json",
                                                  "kandro/e2ee/alice_peer._etc_passwd.json"}));
}

}  // namespace
}  // namespace kandro::app
