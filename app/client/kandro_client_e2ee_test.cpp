// KandroClient turning on end-to-end encryption, against the real SDK and
// the loopback service: what it hands to the SDK, where the key state lands
// and what a refused key store does to the connect.
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "app/client/client_service_fixture.h"
#include "app/client/client_test_support.h"
#include "app/client/e2ee_key_store.h"
#include "app/client/e2ee_message_marks.h"
#include "app/client/e2ee_status.h"
#include "app/client/e2ee_test_support.h"
#include "app/client/kandro_client.h"
#include "app/client/session_store.h"
#include "sdk/mobile/kandro.h"
#include "testing/service/test_service.h"

namespace kandro::app {
namespace {

using testing_support::drainMainThread;
using testing_support::offMain;
using testing_support::pumpUntil;

std::string sdkText(char* s) {
  std::string out = s != nullptr ? s : "<null>";
  Kandro_FreeString(s);
  return out;
}

mode_t modeOf(const QString& path) {
  struct stat st {};
  EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
  return st.st_mode & 0777;
}

// Sends what the process writes to its standard output into a file until
// finish() (or the end of the scope) puts the old one back.
class StdoutCapture {
 public:
  StdoutCapture() {
    std::fflush(stdout);
    saved_ = ::dup(1);
    file_ = std::tmpfile();
    ::dup2(::fileno(file_), 1);
  }
  ~StdoutCapture() { finish(); }
  std::string finish() {
    if (file_ == nullptr) return text_;
    std::fflush(stdout);
    ::dup2(saved_, 1);
    ::close(saved_);
    std::rewind(file_);
    char buf[4096];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0) text_.append(buf, n);
    std::fclose(file_);
    file_ = nullptr;
    return text_;
  }

 private:
  int saved_ = -1;
  std::FILE* file_ = nullptr;
  std::string text_;
};

// A keychain that refuses every write.
class RefusingKeychainStore : public MemoryKeychainStore {
 public:
  bool write(const QString&, const QString&, const QByteArray&) override { return false; }
};

constexpr const char* kCouldNotRead = "[Kandro] E2EE: the stored keys could not be read\n";

class KandroClientE2EETest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dataHome.isValid());
    savedDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dataHome.path().toUtf8());
    installDefaultKeychainStore(keychain);
    testing::ServiceOptions o;
    o.tokens = {{"tok-a", "alice"}, {"tok-b", "bob"}};
    o.features = {"e2ee"};
    service = std::make_unique<testing::TestService>(o);
  }
  void TearDown() override {
    EXPECT_TRUE(testing_support::closeAllAndWait(clients));
    clients.clear();
    service.reset();
    installDefaultKeychainStore(nullptr);
    qputenv("XDG_DATA_HOME", savedDataHome);
  }

  // A client of `user` that enables encryption as the app does.
  std::shared_ptr<KandroClient> make(const char* token, const char* user) {
    KandroClient::Config cfg;
    cfg.addr = QString::fromStdString(service->wsAddr());
    cfg.token = token;
    cfg.mode = "ws";
    cfg.insecure = true;
    cfg.downloadDir = downloads.path();
    cfg.userId = user;
    KandroClient::Services services;
    services.keychain = keychain;
    services.enableE2EE = [this](KandroClient& c) {
      c.enableE2EE(keys, testing_support::processE2EEEvents());
    };
    auto client = std::make_shared<KandroClient>(cfg, services);
    clients.push_back(client);
    return client;
  }

  static void closeAndWait(const std::shared_ptr<KandroClient>& client) {
    bool done = false;
    client->close([&done] { done = true; });
    ASSERT_TRUE(pumpUntil([&done] { return done; }));
  }

  static std::string state(const std::shared_ptr<KandroClient>& c) {
    return sdkText(Kandro_E2EEState(c->handle()));
  }

  std::optional<nlohmann::json> identity(const char* user) {
    auto bytes = keychain->read(E2EEKeyStore::kService, QString(user) + "/identity");
    if (!bytes) return std::nullopt;
    auto j = nlohmann::json::parse(bytes->toStdString(), nullptr, false);
    if (j.is_discarded()) return std::nullopt;
    return j;
  }

  QString e2eeFolder() const { return dataHome.path() + "/kandro/e2ee"; }

  QTemporaryDir dataHome;
  QTemporaryDir downloads;
  QByteArray savedDataHome;
  std::shared_ptr<MemoryKeychainStore> keychain = std::make_shared<MemoryKeychainStore>();
  E2EEKeyStore keys;
  std::unique_ptr<testing::TestService> service;
  std::vector<std::shared_ptr<KandroClient>> clients;
};

TEST_F(KandroClientE2EETest, AnEmptyUserIdNeverEnables) {
  auto anonymous = make("tok-a", "");
  ASSERT_TRUE(offMain([&] { return anonymous->connect(); }).ok());
  // Called directly too: still nothing.
  anonymous->enableE2EE(keys, testing_support::processE2EEEvents());
  drainMainThread();
  EXPECT_EQ(state(anonymous), "");
  EXPECT_EQ(keychain->size(), 0u);
  EXPECT_FALSE(QFileInfo::exists(e2eeFolder()));
  EXPECT_NE(testing_support::processE2EEEvents().status.client(), anonymous);
}

TEST_F(KandroClientE2EETest, TheStoredSessionIdOrTheEmptyOneNamesTheDevice) {
  // A given session id makes the device id from it: two fresh stores agree.
  // The empty one makes a random device id: two fresh stores differ.
  struct Case {
    const char* name;
    bool storedSession;
    bool sameDevice;
  };
  const std::array cases{
      Case{"stored session", true, true},
      Case{"no stored session", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SessionStore sessions(keychain);
    if (c.storedSession) {
      sessions.save("session-a", "refresh-a", "alice");
    } else {
      sessions.clear("alice");
    }
    std::vector<std::string> devices;
    for (int round = 0; round < 2; ++round) {
      keychain->remove(E2EEKeyStore::kService, "alice/identity");
      auto alice = make("tok-a", "alice");
      ASSERT_TRUE(offMain([&] { return alice->connect(); }).ok());
      EXPECT_NE(state(alice), "");
      const auto id = identity("alice");
      ASSERT_TRUE(id.has_value());
      EXPECT_EQ(id->value("user", ""), "alice");
      devices.push_back(id->value("device", ""));
      closeAndWait(alice);
    }
    EXPECT_FALSE(devices[0].empty());
    EXPECT_EQ(devices[0] == devices[1], c.sameDevice) << devices[0] << " " << devices[1];
  }
}

TEST_F(KandroClientE2EETest, AStoreThatFailsIsReportedAndConnectGoesOn) {
  struct Case {
    const char* name;
    bool refuseWrites;
    const char* storedIdentity;  // null: none
  };
  const std::array cases{
      Case{"refused save", true, nullptr},
      Case{"unreadable stored identity", false, "{not json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::shared_ptr<MemoryKeychainStore> store = c.refuseWrites
                                                     ? std::make_shared<RefusingKeychainStore>()
                                                     : std::make_shared<MemoryKeychainStore>();
    if (c.storedIdentity != nullptr) {
      ASSERT_TRUE(store->write(E2EEKeyStore::kService, "bob/identity", c.storedIdentity));
    }
    installDefaultKeychainStore(store);
    bool connected = false;
    auto bob = make("tok-b", "bob");
    bob->handlers().setOnConnect([&connected] { connected = true; });
    StdoutCapture out;
    ASSERT_TRUE(offMain([&] { return bob->connect(); }).ok());
    const std::string printed = out.finish();
    EXPECT_NE(printed.find(kCouldNotRead), std::string::npos) << printed;
    EXPECT_TRUE(pumpUntil([&connected] { return connected; }));
    EXPECT_EQ(state(bob), "");  // no session
    // What was stored stays as it was.
    const auto kept = store->read(E2EEKeyStore::kService, "bob/identity");
    if (c.storedIdentity != nullptr) {
      EXPECT_EQ(kept, QByteArray(c.storedIdentity));
    } else {
      EXPECT_FALSE(kept.has_value());
    }
    closeAndWait(bob);
  }
}

TEST_F(KandroClientE2EETest, TwoClientsExchangeASealedMessage) {
  auto alice = make("tok-a", "alice");
  auto bob = make("tok-b", "bob");
  std::vector<std::pair<std::string, std::string>> received;  // id, text
  bob->handlers().setOnMessage([&](const std::string& sender, const std::string&,
                                   const std::string& id, const std::string& body, int64_t,
                                   const std::vector<store::TextEntity>&) {
    if (sender == "alice") received.emplace_back(id, body);
  });

  StdoutCapture out;
  ASSERT_TRUE(offMain([&] { return alice->connect(); }).ok());
  ASSERT_TRUE(pumpUntil([&] { return state(alice) == "ready"; }));
  ASSERT_TRUE(offMain([&] { return bob->connect(); }).ok());
  ASSERT_TRUE(pumpUntil([&] { return state(bob) == "ready"; }));
  drainMainThread();
  EXPECT_EQ(testing_support::processE2EEEvents().status.client(), bob);  // the latest enabled
  EXPECT_EQ(testing_support::processE2EEEvents().status.state(), "ready");

  char* id = Kandro_SendTextMessage(alice->handle(), const_cast<char*>("bob"),
                                    const_cast<char*>("sealed hello"), const_cast<char*>("m-1"));
  ASSERT_NE(id, nullptr);
  Kandro_FreeString(id);
  ASSERT_TRUE(pumpUntil([&] { return !received.empty(); }));
  EXPECT_EQ(received.front(), (std::pair<std::string, std::string>{"m-1", "sealed hello"}));
  EXPECT_EQ(sdkText(Kandro_MessageSecurity(bob->handle(), const_cast<char*>("m-1"))), "encrypted");
  const std::string printed = out.finish();
  EXPECT_NE(printed.find("[Kandro] E2EE keys: ready\n"), std::string::npos) << printed;
  EXPECT_EQ(printed.find(kCouldNotRead), std::string::npos) << printed;

  // The service only ever held the sealed form.
  for (const std::string& stored : service->core().storedMessages("bob")) {
    EXPECT_EQ(stored.find("sealed hello"), std::string::npos);
  }

  // Each side's identity and chat keys are keychain items; what each knows of
  // the other is an owner-only file.
  for (const char* user : {"alice", "bob"}) {
    SCOPED_TRACE(user);
    const auto id = identity(user);
    ASSERT_TRUE(id.has_value());
    EXPECT_EQ(id->value("user", ""), user);
    EXPECT_TRUE(keychain->read(E2EEKeyStore::kService, QString(user) + "/chats").has_value());
  }
  EXPECT_TRUE(keychain->read(E2EEKeyStore::kService, "bob/chat.alice").has_value());
  const QString aliceKnowsBob = e2eeFolder() + "/alice_peer.bob.json";
  const QString bobKnowsAlice = e2eeFolder() + "/bob_peer.alice.json";
  for (const QString& path : {aliceKnowsBob, bobKnowsAlice}) {
    SCOPED_TRACE(path.toStdString());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_FALSE(nlohmann::json::parse(f.readAll().toStdString(), nullptr, false).is_discarded());
    EXPECT_EQ(modeOf(path), 0600u);
  }
  EXPECT_EQ(modeOf(e2eeFolder()), 0700u);
  EXPECT_FALSE(keychain->read(E2EEKeyStore::kService, "alice/peer.bob").has_value());
}

// A message whose key packet the service swallowed waits on bob's side: the
// marks keep its bytes (on disk) and the app hears of it once; the message
// still opens when the key comes on request, and after a restart the kept
// bytes go back to the SDK.
TEST_F(KandroClientE2EETest, AMessageWaitingForItsKeyIsMarkedAndHandedBackAfterARestart) {
  E2EEMessageMarks& marks = testing_support::processE2EEEvents().marks;
  marks.wipe();
  // The shared marks keep the folder of the test that first used them, which
  // may be gone by now.
  ASSERT_TRUE(QDir().mkpath(QFileInfo(marks.path()).path()));
  std::vector<std::string> waiting;
  testing_support::processE2EEEvents().status.setOnWaitingMessage(
      [&](const QString& sender, const QString& recipient, const QString& id, int64_t) {
        waiting.push_back((sender + ">" + recipient + ":" + id).toStdString());
      });
  auto alice = make("tok-a", "alice");
  auto bob = make("tok-b", "bob");
  std::vector<std::string> received;
  bob->handlers().setOnMessage([&](const std::string& sender, const std::string&,
                                   const std::string&, const std::string& body, int64_t,
                                   const std::vector<store::TextEntity>&) {
    if (sender == "alice") received.push_back(body);
  });
  ASSERT_TRUE(offMain([&] { return alice->connect(); }).ok());
  ASSERT_TRUE(pumpUntil([&] { return state(alice) == "ready"; }));
  ASSERT_TRUE(offMain([&] { return bob->connect(); }).ok());
  ASSERT_TRUE(pumpUntil([&] { return state(bob) == "ready"; }));
  // The key packet in front of alice's first message to bob goes missing.
  service->core().controls().swallowNext("alice", "e2e_key");
  ASSERT_TRUE(alice->messages().sendTextMessage("bob", "held back", "m-2"));
  ASSERT_TRUE(pumpUntil([&] { return received.size() == 1; }));
  EXPECT_EQ(received.back(), "held back");
  drainMainThread();

  ASSERT_TRUE(marks.isWaiting("m-2"));
  EXPECT_TRUE(marks.showsRow("m-2"));  // a text without a kind shows a row
  EXPECT_FALSE(marks.isLost("m-2"));
  EXPECT_EQ(waiting, std::vector<std::string>{"alice>bob:m-2"});
  const QList<QByteArray> payloads = E2EEMessageMarks(marks.path()).waitingPayloads();
  ASSERT_EQ(payloads.size(), 1);  // the file holds what memory holds

  closeAndWait(bob);
  auto bob2 = make("tok-b", "bob");
  ASSERT_TRUE(offMain([&] { return bob2->connect(); }).ok());
  ASSERT_TRUE(pumpUntil([&] { return state(bob2) == "ready"; }));
  EXPECT_TRUE(bob2->e2ee().submitHeld(payloads.front()));
  EXPECT_FALSE(bob2->e2ee().submitHeld(QByteArray()));
  testing_support::processE2EEEvents().status.setOnWaitingMessage({});
  marks.wipe();
}

// Bob's keys live in the key store only: a new client after a restart opens
// alice's next messages with them, and the peer files stay owner-only.
TEST_F(KandroClientE2EETest, AfterARestartTheStoredKeysOpenNewMessages) {
  auto alice = make("tok-a", "alice");
  auto bob = make("tok-b", "bob");
  // By wire id: the restarted client may be handed earlier messages again.
  std::map<std::string, std::string> received;
  const auto listen = [&received](KandroClient& c) {
    c.handlers().setOnMessage([&received](const std::string& sender, const std::string&,
                                          const std::string& id, const std::string& body, int64_t,
                                          const std::vector<store::TextEntity>&) {
      if (sender == "alice") received[id] = body;
    });
  };
  listen(*bob);
  ASSERT_TRUE(offMain([&] { return alice->connect(); }).ok());
  ASSERT_TRUE(pumpUntil([&] { return state(alice) == "ready"; }));
  ASSERT_TRUE(offMain([&] { return bob->connect(); }).ok());
  ASSERT_TRUE(pumpUntil([&] { return state(bob) == "ready"; }));
  ASSERT_TRUE(alice->messages().sendTextMessage("bob", "before", "r-1"));
  ASSERT_TRUE(pumpUntil([&] { return received.size() == 1; }));
  const auto device = identity("bob");
  ASSERT_TRUE(device.has_value());

  closeAndWait(bob);
  auto bob2 = make("tok-b", "bob");
  listen(*bob2);
  ASSERT_TRUE(offMain([&] { return bob2->connect(); }).ok());
  ASSERT_TRUE(pumpUntil([&] { return state(bob2) == "ready"; }));
  EXPECT_EQ(identity("bob")->value("device", ""), device->value("device", ""));  // the same device
  for (const char* text : {"after 1", "after 2"}) {
    ASSERT_TRUE(alice->messages().sendTextMessage("bob", text, std::string("r-") + text));
  }
  ASSERT_TRUE(pumpUntil([&] { return received.size() == 3; }));
  EXPECT_EQ(received, (std::map<std::string, std::string>{
                          {"r-1", "before"}, {"r-after 1", "after 1"}, {"r-after 2", "after 2"}}));
  EXPECT_EQ(sdkText(Kandro_MessageSecurity(bob2->handle(), const_cast<char*>("r-after 2"))),
            "encrypted");
  EXPECT_EQ(modeOf(e2eeFolder()), 0700u);
  EXPECT_EQ(modeOf(e2eeFolder() + "/bob_peer.alice.json"), 0600u);
}

}  // namespace
}  // namespace kandro::app
