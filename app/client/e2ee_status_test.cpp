// E2EEStatus and the encryption callbacks that feed it, without an SDK
// client: event order across threads, the stored ready flag, the pending
// phrases, what the operations do with no client, and the local wipe.
#include "app/client/e2ee_status.h"

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "app/client/app_notifications.h"
#include "app/client/client_test_support.h"
#include "app/client/e2ee_entries.h"
#include "app/client/e2ee_key_store.h"
#include "app/client/e2ee_message_marks.h"
#include "app/client/e2ee_test_support.h"
#include "app/client/kandro_client.h"
#include "app/platform/app_paths.h"
#include "app/platform/keychain_store.h"
#include "app/platform/stored_settings.h"

namespace kandro::app {
namespace {

using testing_support::drainMainThread;
using testing_support::pumpUntil;

char* c(QByteArray& b) { return b.data(); }

// The context the client wrapper registers the callbacks with, and its
// status.
void* sink() { return &testing_support::processE2EEEvents(); }
E2EEStatus& appStatus() { return testing_support::processE2EEEvents().status; }

// Runs first in this program: nothing was reported since launch yet.
TEST(E2EEStatusTest, DeviceReadyFollowsTheStoredFlagUntilAStateArrives) {
  ASSERT_EQ(appStatus().state(), "");
  openUserSettings()->setValue(app::stored::kDeviceReady.name(), true);
  EXPECT_TRUE(appStatus().deviceReady());

  entries::onE2EEState(nullptr, sink());  // NULL reads as ""
  drainMainThread();
  EXPECT_EQ(appStatus().state(), "");
  EXPECT_FALSE(openUserSettings()->value(app::stored::kDeviceReady.key).toBool());
  EXPECT_FALSE(appStatus().deviceReady());  // the flag that event stored

  QByteArray ready("ready");
  entries::onE2EEState(c(ready), sink());
  drainMainThread();
  EXPECT_TRUE(appStatus().deviceReady());
  EXPECT_TRUE(openUserSettings()->value(app::stored::kDeviceReady.key).toBool());
}

TEST(E2EEStatusTest, CallbacksFromFourThreadsReachTheMainThreadInPostingOrder) {
  E2EEStatus& status = appStatus();
  std::vector<QString> seen;
  std::vector<QString> posted;
  auto onError = QObject::connect(&status, &E2EEStatus::lastErrorChanged,
                                  [&] { seen.push_back("error " + status.lastErrorText()); });
  auto onBackup = QObject::connect(&status, &E2EEStatus::backupChanged,
                                   [&] { seen.push_back("backup " + status.backupEventText()); });

  // The posting order is the order in which the threads take `order`; each
  // posts while holding it, alternating two kinds of event.
  std::mutex order;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 250; ++i) {
        QByteArray name = QString("%1.%2").arg(t).arg(i).toUtf8();
        std::lock_guard<std::mutex> g(order);
        if (i % 2 == 0) {
          posted.push_back("error " + QString::fromUtf8(name));
          entries::onE2EEError(name.data(), 0, sink());
        } else {
          posted.push_back("backup " + QString::fromUtf8(name));
          entries::onE2EEBackup(name.data(), i, sink());
        }
        name.fill('x');  // the callbacks must have copied their strings
      }
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_TRUE(pumpUntil([&] { return seen.size() >= posted.size(); }));
  EXPECT_EQ(seen, posted);
  QObject::disconnect(onError);
  QObject::disconnect(onBackup);
}

TEST(E2EEStatusTest, WithoutAClientOperationsFailAndCallNothing) {
  E2EEStatus& status = appStatus();
  ASSERT_EQ(status.client(), nullptr);
  status.noteError("directory down");
  status.noteBackup("wrong_phrase", 30);
  EXPECT_EQ(status.backupRetryAfter(), 30);

  EXPECT_FALSE(status.useCodeword("alpha beta"));
  EXPECT_FALSE(status.backupEvent());  // cleared before the call
  EXPECT_EQ(status.backupState(), "none");
  EXPECT_FALSE(status.setCodeword("alpha", "pw"));
  EXPECT_FALSE(status.restoreBackup("alpha"));
  EXPECT_FALSE(status.resetKeys("pw"));
  EXPECT_FALSE(status.lastError());
  EXPECT_FALSE(status.linkCode());

  status.applyState("starting");
  status.refreshPeerState("bob");
  EXPECT_TRUE(status.peerStates().isEmpty());
}

TEST(E2EEStatusTest, PendingPhrasesWaitForTheirStateAndAClient) {
  E2EEStatus& status = appStatus();
  status.pendingPhrases().setPhrase(QString("new phrase"));
  status.pendingPhrases().setRestorePhrase(QString("old phrase"));

  status.applyState("ready");  // no client: the phrase stays for the next "ready"
  EXPECT_EQ(status.pendingPhrases().phrase(), QString("new phrase"));
  EXPECT_EQ(status.pendingPhrases().restorePhrase(), QString("old phrase"));  // not its state

  status.applyState("needs_link");  // the restore fails without a client
  EXPECT_EQ(status.pendingPhrases().restorePhrase(), QString("old phrase"));
  EXPECT_EQ(status.pendingPhrases().phrase(), QString("new phrase"));

  status.pendingPhrases().setPhrase(std::nullopt);
  status.pendingPhrases().setRestorePhrase(std::nullopt);
}

TEST(E2EEStatusTest, PendingPhrasesOutliveAQuitInTheKeychainUntilUsed) {
  auto keychain = std::make_shared<MemoryKeychainStore>();
  installDefaultKeychainStore(keychain);
  E2EEStatus& status = appStatus();
  const QString service = E2EEKeyStore::kService;

  // Recovered before any client exists: kept for the named user.
  status.pendingPhrases().setRestorePhrase(QString("old phrase"), "alice");
  status.pendingPhrases().setPhrase(QString("new phrase"), "alice");
  EXPECT_EQ(keychain->read(service, E2EEPendingPhrases::restorePhraseAccount("alice")),
            QByteArray("old phrase"));
  EXPECT_EQ(keychain->read(service, E2EEPendingPhrases::phraseAccount("alice")),
            QByteArray("new phrase"));

  // A quit: memory is gone (no owner known, so the items stay).
  status.pendingPhrases().setRestorePhrase(std::nullopt);
  status.pendingPhrases().setPhrase(std::nullopt);
  ASSERT_EQ(keychain->size(), 2u);

  // Another user's client loads nothing; alice's loads both, apart.
  auto clientOf = [](const QString& user) {
    KandroClient::Config cfg;
    cfg.userId = user;
    return std::make_shared<KandroClient>(cfg);
  };
  auto bob = clientOf("bob");
  status.setClient(bob);
  EXPECT_FALSE(status.pendingPhrases().restorePhrase());
  EXPECT_FALSE(status.pendingPhrases().phrase());
  auto alice = clientOf("alice");
  status.setClient(alice);
  EXPECT_EQ(status.pendingPhrases().restorePhrase(), QString("old phrase"));
  EXPECT_EQ(status.pendingPhrases().phrase(), QString("new phrase"));

  // Cleared through the client's user: the items go too.
  status.pendingPhrases().setRestorePhrase(std::nullopt);
  status.pendingPhrases().setPhrase(std::nullopt);
  EXPECT_EQ(keychain->size(), 0u);

  // The local wipe removes kept phrases with the key material.
  status.pendingPhrases().setRestorePhrase(QString("old phrase"));
  status.reset();
  EXPECT_EQ(keychain->size(), 0u);
  status.pendingPhrases().setRestorePhrase(std::nullopt);
  status.setClient({});
  installDefaultKeychainStore(nullptr);
}

TEST(E2EEStatusTest, TheRestorePhraseStaysUntilARestoreSucceeds) {
  auto keychain = std::make_shared<MemoryKeychainStore>();
  installDefaultKeychainStore(keychain);
  E2EEStatus& status = appStatus();
  KandroClient::Config cfg;
  cfg.userId = "alice";
  auto alice = std::make_shared<KandroClient>(cfg);
  status.setClient(alice);
  status.pendingPhrases().setRestorePhrase(QString("old phrase"));
  const auto kept = [&] {
    return keychain->read(E2EEKeyStore::kService,
                          E2EEPendingPhrases::restorePhraseAccount("alice"));
  };

  // Answers to restores this status did not start with the phrase (one the
  // user typed, say) leave it alone, even a wrong phrase's.
  for (const char* event :
       {"failed", "too_many_attempts", "invalid_codeword", "none", "uploaded"}) {
    SCOPED_TRACE(event);
    status.noteBackup(event, 0);
    EXPECT_EQ(status.pendingPhrases().restorePhrase(), QString("old phrase"));
    EXPECT_EQ(kept(), QByteArray("old phrase"));
  }
  status.noteBackup("restored", 0);
  EXPECT_FALSE(status.pendingPhrases().restorePhrase());
  EXPECT_FALSE(kept());

  status.setClient({});
  installDefaultKeychainStore(nullptr);
}

TEST(E2EEStatusTest, PeerKeyAndAccountKeyEvents) {
  E2EEStatus& status = appStatus();
  QByteArray bob("bob"), carol("carol"), changed("changed"), added("new");
  entries::onPeerKeys(c(bob), c(changed), sink());
  entries::onPeerKeys(c(carol), c(added), sink());
  entries::onPeerKeys(nullptr, c(changed), sink());  // dropped
  entries::onE2EEAccountKeyCreated(sink());
  drainMainThread();
  EXPECT_EQ(status.changedPeers(), QSet<QString>{"bob"});
  EXPECT_TRUE(status.showUpdateOtherDevices());
  status.setChangedPeers({});
  status.setShowUpdateOtherDevices(false);
}

TEST(E2EEStatusTest, PendingEventsRecordMarksAndOnlyRowKindsReachTheHook) {
  std::vector<QString> hooked;
  appStatus().setOnWaitingMessage(
      [&](const QString& sender, const QString& recipient, const QString& id, int64_t ts) {
        hooked.push_back(sender + ">" + recipient + ":" + id + "@" + QString::number(ts));
      });
  struct Case {
    const char* id;
    const char* kind;  // null: no kind
    bool showsRow;
  };
  const std::array cases{Case{"p-text", "text", false}, Case{"p-media", "media", true},
                         Case{"p-none", nullptr, true}, Case{"p-empty", "", true}};
  QByteArray a("alice"), b("bob");
  unsigned char bytes[] = {1, 2, 3};
  for (const Case& k : cases) {
    QByteArray id(k.id), kind(k.kind != nullptr ? k.kind : "");
    entries::onE2EEPending(c(a), c(b), c(id), k.kind != nullptr ? c(kind) : nullptr, 7, bytes, 3,
                           sink());
    entries::onE2EEPending(c(a), c(b), c(id), k.kind != nullptr ? c(kind) : nullptr, 7, bytes, 3,
                           sink());  // a second time: nothing
  }
  QByteArray none("p-nobytes");
  entries::onE2EEPending(c(a), c(b), c(none), nullptr, 7, bytes, 0, sink());
  drainMainThread();

  E2EEMessageMarks& marks = testing_support::processE2EEEvents().marks;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.id);
    EXPECT_TRUE(marks.isWaiting(k.id));
    EXPECT_EQ(marks.showsRow(k.id), k.showsRow);
  }
  EXPECT_FALSE(marks.isWaiting("p-nobytes"));
  EXPECT_EQ(hooked, (std::vector<QString>{"alice>bob:p-media@7", "alice>bob:p-none@7",
                                          "alice>bob:p-empty@7"}));

  QByteArray media("p-media");
  entries::onE2EELost(c(media), sink());
  entries::onE2EELost(nullptr, sink());
  EXPECT_TRUE(marks.isLost("p-media"));
  EXPECT_FALSE(marks.isLost("p-none"));
  appStatus().setOnWaitingMessage({});
}

TEST(E2EEStatusTest, SendFailedAndSealedMediaAreToldByTheSinksStatus) {
  std::vector<QString> got;
  E2EEStatus status;
  E2EEEventSink own{status, testing_support::processE2EEEvents().marks};
  QObject::connect(&status, &E2EEStatus::sendFailed,
                   [&](const QString& id, const QString& code) { got.push_back(id + "/" + code); });
  QObject::connect(&status, &E2EEStatus::sealedMediaSent,
                   [&](const QString& json) { got.push_back("sealed " + json); });
  QByteArray m1("m1"), m2("m2"), m3("m3"), reason("no_keys"), json("{\"id\":1}");
  entries::onE2EESendFailed(c(m1), nullptr, &own);
  entries::onE2EESendFailed(c(m2), c(reason), &own);
  entries::onE2EESendFailed(nullptr, c(reason), &own);
  entries::onSealedMediaSent(c(json), &own);
  entries::onSealedMediaSent(nullptr, &own);
  // Without a sink they are dropped; so are those queued for a status that
  // is gone before they run.
  entries::onE2EESendFailed(c(m3), c(reason), nullptr);
  entries::onSealedMediaSent(c(json), nullptr);
  {
    auto gone = std::make_unique<E2EEStatus>();
    E2EEEventSink goneSink{*gone, testing_support::processE2EEEvents().marks};
    QObject::connect(gone.get(), &E2EEStatus::sendFailed,
                     [&](const QString& id, const QString&) { got.push_back("gone " + id); });
    entries::onE2EESendFailed(c(m3), c(reason), &goneSink);
  }
  drainMainThread();
  EXPECT_EQ(got, (std::vector<QString>{"m1/failed", "m2/no_keys", "sealed {\"id\":1}"}));
}

TEST(E2EEStatusTest, ResetRemovesTheKeyStoresItemsAndPeerFolder) {
  auto keychain = std::make_shared<MemoryKeychainStore>();
  installDefaultKeychainStore(keychain);
  E2EEKeyStore store;
  ASSERT_TRUE(store.save("alice/identity", "id"));
  ASSERT_TRUE(store.save("alice/chat.bob", "chat"));
  ASSERT_TRUE(store.save("alice/peer.bob", "peer"));
  keychain->write("org.kandro.other", "keep", "x");

  appStatus().reset();
  EXPECT_FALSE(store.load("alice/identity"));
  EXPECT_FALSE(store.load("alice/chat.bob"));
  EXPECT_FALSE(store.load("alice/peer.bob"));
  EXPECT_FALSE(QDir(E2EEKeyStore::folder()).exists());
  EXPECT_EQ(keychain->read("org.kandro.other", "keep"), QByteArray("x"));

  // The store works again after the wipe.
  EXPECT_TRUE(store.save("alice/peer.bob", "again"));
  EXPECT_EQ(store.load("alice/peer.bob"), QByteArray("again"));
  installDefaultKeychainStore(nullptr);
}

}  // namespace
}  // namespace kandro::app
