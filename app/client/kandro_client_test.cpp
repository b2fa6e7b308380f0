#include "app/client/kandro_client.h"

#include <array>
#include <atomic>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>

#include "app/client/client_test_support.h"
#include "app/client/keychain_strings.h"
#include "sdk/mobile/kandro.h"
#include "testing/service/file_routes.h"
#include "testing/service/test_service.h"

namespace kandro::app {
namespace {

using testing_support::drainMainThread;
using testing_support::pumpUntil;

KandroClient::Config baseConfig() {
  KandroClient::Config cfg;
  cfg.addr = "127.0.0.1:1";
  cfg.token = "t";
  cfg.mode = "ws";
  cfg.insecure = true;
  cfg.downloadDir = "/tmp/d";
  cfg.debug = false;
  return cfg;
}

// Runs `fn` on a thread of its own while the main thread keeps delivering
// events, and answers its result.
template <typename F>
auto offMain(F fn) {
  auto future = std::async(std::launch::async, std::move(fn));
  EXPECT_TRUE(pumpUntil(
      [&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
      120000));
  return future.get();
}

bool onMainThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

TEST(KandroClientConfigTest, DocumentHasTheNineMembersInOrder) {
  KandroClient::Config cfg = baseConfig();
  cfg.userId = "alice";  // never part of the document
  cfg.autoDownload = true;
  cfg.echConfig = "AAE=";
  KandroClient client(cfg,
                      {std::make_shared<MemoryKeychainStore>(), [] { return QString("ds"); }, {}});
  EXPECT_EQ(client.configJSON(),
            R"({"addr":"127.0.0.1:1","token":"t","mode":"ws","insecure":true,)"
            R"("download_dir":"/tmp/d","debug":false,"groups":true,"device_secret":"ds",)"
            R"("ech_config":"AAE="})");
}

TEST(KandroClientConfigTest, EscapingTable) {
  struct Case {
    const char* name;
    QString value;
    const char* escaped;
  };
  const std::array cases{
      Case{"quotation mark", "a\"b", R"("a\"b")"},
      Case{"reverse solidus", "C:\\dir\\", R"("C:\\dir\\")"},
      Case{"short escapes", "\b\f\n\r\t", R"("\b\f\n\r\t")"},
      Case{"other controls", QString::fromUtf8("\x01\x1f", 2), R"("\u0001\u001f")"},
      Case{"nul", QString(QChar(0)), R"("\u0000")"},
      Case{"solidus and unicode kept", QString::fromUtf8("/\xc3\xa9\xe2\x80\xa8"),
           "\"/\xc3\xa9\xe2\x80\xa8\""},
      Case{"empty", "", R"("")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    KandroClient::Config cfg = baseConfig();
    cfg.token = c.value;
    cfg.echConfig = c.value;
    KandroClient client(cfg, {std::make_shared<MemoryKeychainStore>(), {}, {}});
    const std::string doc = client.configJSON().toStdString();
    EXPECT_NE(doc.find(std::string("\"token\":") + c.escaped + ","), std::string::npos) << doc;
    const nlohmann::json parsed = nlohmann::json::parse(doc, nullptr, false);
    ASSERT_FALSE(parsed.is_discarded()) << doc;
    EXPECT_EQ(parsed["token"].get<std::string>(), c.value.toStdString());
    EXPECT_EQ(parsed["ech_config"].get<std::string>(), c.value.toStdString());
    EXPECT_EQ(parsed["device_secret"], "");
  }
}

TEST(KandroClientRequestTest, VideoTargetUnpacksEveryField) {
  struct Case {
    const char* name;
    int64_t packed;
    VideoSendTarget expected;
  };
  const int64_t all = int64_t{1500000} | (int64_t{3} << 32) | (int64_t{1} << 40) |
                      (int64_t{5} << 41) | (int64_t{12} << 48) | (int64_t{24} << 56);
  const std::array cases{
      Case{"no target", -1, {0, 1, false, std::nullopt, 0, 0}},
      Case{"zero divisor reads one", 800000, {800000, 1, false, std::nullopt, 0, 0}},
      Case{"quality step one less", int64_t{1} << 41, {0, 1, false, 0u, 0, 0}},
      Case{"every field", all, {1500000, 3, true, 4u, 12, 24000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const VideoSendTarget t = decodeVideoTarget(c.packed);
    EXPECT_EQ(t.bitrate, c.expected.bitrate);
    EXPECT_EQ(t.frameDivisor, c.expected.frameDivisor);
    EXPECT_EQ(t.paused, c.expected.paused);
    EXPECT_EQ(t.qualityStep, c.expected.qualityStep);
    EXPECT_EQ(t.audioLossPercent, c.expected.audioLossPercent);
    EXPECT_EQ(t.audioBitrate, c.expected.audioBitrate);
  }
}

class KandroClientServiceTest : public ::testing::Test {
 protected:
  // A service of its own per test, so that nothing one test sent is
  // delivered in another.
  void SetUp() override {
    testing::ServiceOptions o;
    o.tokens = {{"tok-a", "alice"}, {"tok-b", "bob"}};
    service = std::make_unique<testing::TestService>(o);
  }

  std::shared_ptr<KandroClient> make(const char* token, const char* user,
                                     std::shared_ptr<KeychainStore> keychain = nullptr) {
    KandroClient::Config cfg = baseConfig();
    cfg.addr = QString::fromStdString(service->wsAddr());
    cfg.token = token;
    cfg.userId = user;
    cfg.downloadDir = downloads.path();
    return std::make_shared<KandroClient>(
        cfg, KandroClient::Services{keychain ? keychain : this->keychain, {}, {}});
  }

  // Closes and waits for the completion on the main thread.
  static void closeAndWait(const std::shared_ptr<KandroClient>& client) {
    bool done = false;
    client->close([&done] { done = true; });
    ASSERT_TRUE(pumpUntil([&done] { return done; }));
  }

  std::unique_ptr<testing::TestService> service;
  std::shared_ptr<MemoryKeychainStore> keychain = std::make_shared<MemoryKeychainStore>();
  QTemporaryDir downloads;
};

TEST_F(KandroClientServiceTest, ConnectFailuresCarryTheirTexts) {
  KandroClient::Config cfg = baseConfig();
  cfg.mode = "carrier-pigeon";
  auto bad = std::make_shared<KandroClient>(cfg, KandroClient::Services{keychain, {}, {}});
  Status st = bad->connect();
  ASSERT_FALSE(st.ok());
  ASSERT_NE(errors::as<KandroError>(st), nullptr);
  EXPECT_EQ(st.message(),
            "failed to create transport: transport mode not supported (ws/h2/h3/grpc/quic)");
  EXPECT_EQ(bad->handle(), 0u);

  auto rejected = make("tok-unknown", "");
  st = offMain([&] { return rejected->connect(); });
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.message().rfind("Connect failed (code -1): handshake failed: ", 0), 0u)
      << st.message();
  EXPECT_NE(rejected->handle(), 0u);  // kept for the owner to close
  closeAndWait(rejected);
  EXPECT_EQ(rejected->handle(), 0u);
}

TEST_F(KandroClientServiceTest, EventsReachTheMainThreadInOrderAndStopAtClose) {
  auto alice = make("tok-a", "alice");
  auto bob = make("tok-b", "bob");
  std::vector<std::string> aliceLog, bobLog;
  bool allOnMain = true;
  auto note = [&allOnMain](std::vector<std::string>& log, std::string line) {
    allOnMain = allOnMain && onMainThread();
    log.push_back(std::move(line));
  };
  // Handlers installed before connecting receive the first events.
  alice->setOnConnect([&] { note(aliceLog, "connect"); });
  alice->setOnMessageSent([&](const QString& id) { note(aliceLog, "sent " + id.toStdString()); });
  alice->setOnMessageEvent([&](const MessageEventPayload& e) {
    if (e.kind == "receipt" && e.body.receipt) {
      note(aliceLog, "receipt " + e.body.receipt->messageId + " " + e.body.receipt->status);
    }
  });
  alice->setOnPresence([&](const QString& user, bool online, const std::optional<QDateTime>&) {
    note(aliceLog, "presence " + user.toStdString() + (online ? " on" : " off"));
  });
  bob->setOnMessage([&](const QString& sender, const QString&, const QString& id,
                        const QString& body, int64_t, const std::vector<store::TextEntity>&) {
    if (sender != "alice") return;  // service notices that reach the plain form
    note(bobLog,
         "message " + id.toStdString() + " " + sender.toStdString() + " " + body.toStdString());
  });

  ASSERT_TRUE(offMain([&] { return alice->connect(); }).ok());
  ASSERT_TRUE(offMain([&] { return bob->connect(); }).ok());
  // The SDK raises the connected event on a task of its own; wait for it so
  // that the log's order is the order of the steps below.
  ASSERT_TRUE(pumpUntil([&] { return !aliceLog.empty(); }));

  char* id = Kandro_SendTextMessage(alice->handle(), const_cast<char*>("bob"),
                                    const_cast<char*>("hello \"bob\""), const_cast<char*>("m-1"));
  ASSERT_NE(id, nullptr);
  Kandro_FreeString(id);
  ASSERT_TRUE(pumpUntil([&] { return !bobLog.empty(); }));
  EXPECT_EQ(bobLog, std::vector<std::string>{"message m-1 alice hello \"bob\""});
  ASSERT_TRUE(pumpUntil([&] { return aliceLog.size() >= 2; }));

  char* receipt = Kandro_SendReceipt(bob->handle(), const_cast<char*>("alice"),
                                     const_cast<char*>("m-1"), const_cast<char*>("read"));
  ASSERT_NE(receipt, nullptr);
  Kandro_FreeString(receipt);
  ASSERT_TRUE(pumpUntil([&] { return aliceLog.size() >= 3; }));
  ASSERT_EQ(Kandro_QueryPresence(alice->handle(), const_cast<char*>("bob")), 0);
  ASSERT_TRUE(pumpUntil([&] { return aliceLog.size() >= 4; }));
  EXPECT_EQ(aliceLog, (std::vector<std::string>{"connect", "sent m-1", "receipt m-1 read",
                                                "presence bob on"}));
  EXPECT_TRUE(allOnMain);

  // After close nothing more reaches bob's handlers, whether the SDK raised
  // the event before or after the close.
  id = Kandro_SendTextMessage(alice->handle(), const_cast<char*>("bob"), const_cast<char*>("late"),
                              const_cast<char*>("m-2"));
  Kandro_FreeString(id);
  int completions = 0;
  bob->close([&] {
    EXPECT_TRUE(onMainThread());
    ++completions;
  });
  bob->close([&] { ++completions; });
  ASSERT_TRUE(pumpUntil([&] { return completions == 2; }));
  drainMainThread();
  ASSERT_FALSE(bobLog.empty());
  EXPECT_EQ(bobLog.front(), "message m-1 alice hello \"bob\"");
  for (const std::string& line : bobLog) EXPECT_EQ(line.find("m-2"), std::string::npos) << line;
  EXPECT_EQ(bob->handle(), 0u);

  // A handler set after close is neither installed nor kept.
  auto kept = std::make_shared<int>(0);
  bob->setOnMessageSent([kept](const QString&) {});
  EXPECT_EQ(kept.use_count(), 1);
  EXPECT_EQ(bob->onProgress(), nullptr);
  closeAndWait(alice);
}

TEST_F(KandroClientServiceTest, FormattedSendsAndEditsCarryTheirEntities) {
  auto alice = make("tok-a", "alice");
  auto bob = make("tok-b", "bob");
  std::vector<std::vector<TextEntity>> received;
  std::vector<MessageEventPayload::Edit> edits;
  bob->setOnMessage([&](const QString& sender, const QString&, const QString&, const QString&,
                        int64_t, const std::vector<TextEntity>& entities) {
    if (sender != "alice") return;
    received.push_back(entities);
  });
  bob->setOnMessageEvent([&](const MessageEventPayload& e) {
    if (e.kind == "edit" && e.body.edit) edits.push_back(*e.body.edit);
  });
  ASSERT_TRUE(offMain([&] { return alice->connect(); }).ok());
  ASSERT_TRUE(offMain([&] { return bob->connect(); }).ok());

  const std::string sent = R"([{"type":"bold","offset":0,"length":4},)"
                           R"({"type":"link","offset":5,"length":4,"url":"https://a.example/x"},)"
                           R"({"type":"spoiler","offset":10,"length":6}])";
  const auto id = alice->sendFormattedMessage("bob", "f-1", "bold link secret", sent);
  ASSERT_EQ(id, std::optional<std::string>("f-1"));
  ASSERT_TRUE(pumpUntil([&] { return !received.empty(); }));
  EXPECT_EQ(received.front(),
            (std::vector<TextEntity>{{"bold", 0, 4, std::nullopt},
                                     {"link", 5, 4, std::string("https://a.example/x")},
                                     {"spoiler", 10, 6, std::nullopt}}));

  const std::string changed = R"([{"type":"italic","offset":0,"length":4}])";
  ASSERT_TRUE(alice->sendFormattedEdit("bob", "f-1", "bold now", changed));
  ASSERT_TRUE(pumpUntil([&] { return !edits.empty(); }));
  EXPECT_EQ(edits.front().messageId, "f-1");
  EXPECT_EQ(edits.front().text, "bold now");
  ASSERT_TRUE(edits.front().entities);
  EXPECT_EQ(*edits.front().entities, (std::vector<TextEntity>{{"italic", 0, 4, std::nullopt}}));
  closeAndWait(bob);
  closeAndWait(alice);
}

TEST_F(KandroClientServiceTest, BlockingUploadReportsProgressAndCompletes) {
  auto alice = make("tok-a", "alice");
  auto bob = make("tok-b", "bob");
  std::vector<std::pair<int64_t, int64_t>> progress;
  QString lastKey;
  alice->setOnProgress(
      [&](const QString& key, const QString& direction, int64_t done, int64_t total) {
        if (direction == "upload") {
          progress.emplace_back(done, total);
          lastKey = key;
        }
      });
  ASSERT_TRUE(offMain([&] { return alice->connect(); }).ok());
  ASSERT_TRUE(offMain([&] { return bob->connect(); }).ok());

  QTemporaryDir dir;
  const QString path = dir.path() + "/report.bin";
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(300 * 1024, 'k'));
  }
  const QString fileId = QUuid::createUuid().toString(QUuid::WithoutBraces);
  const bool ok = offMain([&] { return alice->sendFileWithID(path, "bob", fileId); });
  EXPECT_TRUE(ok);
  ASSERT_FALSE(progress.empty());
  EXPECT_EQ(progress.back().first, progress.back().second);
  EXPECT_EQ(progress.back().second, 300 * 1024);
  EXPECT_EQ(lastKey, "report.bin|" + fileId);

  // Closing fails a waiting upload at once, whatever the SDK does.
  auto waiting = std::async(std::launch::async, [&] {
    return alice->sendFileWithID(dir.path() + "/missing.bin", "bob",
                                 QUuid::createUuid().toString(QUuid::WithoutBraces));
  });
  closeAndWait(alice);
  EXPECT_FALSE(offMain([&] { return waiting.get(); }));
  closeAndWait(bob);
}

TEST_F(KandroClientServiceTest, SameNamedUploadsAreSettledByTheirOwnIds) {
  auto alice = make("tok-a", "alice");
  auto bob = make("tok-b", "bob");
  ASSERT_TRUE(offMain([&] { return alice->connect(); }).ok());
  ASSERT_TRUE(offMain([&] { return bob->connect(); }).ok());

  // Two files both called image.jpg, held mid-way by the service.
  QTemporaryDir dir;
  std::array<QString, 2> paths{dir.path() + "/a/image.jpg", dir.path() + "/b/image.jpg"};
  std::array<QString, 2> ids;
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(QDir().mkpath(QFileInfo(paths[i]).path()));
    QFile f(paths[i]);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(2 << 20, char('a' + i)));
    ids[i] = QUuid::createUuid().toString(QUuid::WithoutBraces);
  }
  auto& files = service->core().files();
  files.holdUploadAcksFrom(1);
  auto first = std::async(std::launch::async,
                          [&] { return alice->sendFileWithID(paths[0], "bob", ids[0]); });
  auto second = std::async(std::launch::async,
                           [&] { return alice->sendFileWithID(paths[1], "bob", ids[1]); });
  ASSERT_TRUE(files.waitUntil([&] {
    return !files.uploadChunks(ids[0].toStdString()).empty() &&
           !files.uploadChunks(ids[1].toStdString()).empty();
  }));

  // Cancelling the first ends its wait only: the second still waits for its
  // own outcome (a wait keyed by name ended within a second, on its next
  // look at the table).
  std::string id0 = ids[0].toStdString(), id1 = ids[1].toStdString();
  EXPECT_EQ(Kandro_CancelUpload(alice->handle(), id0.data()), 0);
  EXPECT_FALSE(offMain([&] { return first.get(); }));
  EXPECT_EQ(second.wait_for(std::chrono::milliseconds(2500)), std::future_status::timeout);
  EXPECT_EQ(Kandro_CancelUpload(alice->handle(), id1.data()), 0);
  EXPECT_FALSE(offMain([&] { return second.get(); }));
  files.holdUploadAcksFrom(std::nullopt);

  // With nothing held, a same-named upload completes under its own id.
  const QString third = QUuid::createUuid().toString(QUuid::WithoutBraces);
  EXPECT_TRUE(offMain([&] { return alice->sendFileWithID(paths[1], "bob", third); }));
  EXPECT_FALSE(files.storedSHA256(third.toStdString()).empty());
  closeAndWait(alice);
  closeAndWait(bob);
}

TEST_F(KandroClientServiceTest, CursorsAreExportedOnCloseAndSeededOnTheNextConnect) {
  const KeychainStrings strings(keychain);
  // A client that received nothing leaves its empty cursors unwritten: no
  // "{}" and no 0.
  auto quiet = make("tok-a", "alice");
  ASSERT_TRUE(offMain([&] { return quiet->connect(); }).ok());
  closeAndWait(quiet);
  EXPECT_FALSE(strings.read(KeychainStrings::kSeqsService, "alice").has_value());
  EXPECT_FALSE(strings.read(KeychainStrings::kSeenFilesService, "alice").has_value());
  EXPECT_FALSE(strings.readCmdSeq("alice").has_value());
  EXPECT_FALSE(strings.readFileSeq("alice").has_value());

  // The next client of the same user starts from what was stored, and
  // exports it again when it closes.
  strings.writeCmdSeq(41, "alice");
  strings.writeFileSeq(9, "alice");
  auto again = make("tok-a", "alice");
  ASSERT_TRUE(offMain([&] { return again->connect(); }).ok());
  EXPECT_EQ(Kandro_ExportReceivedCmdSeq(again->handle()), 41u);
  EXPECT_EQ(Kandro_ExportReceivedFileSeq(again->handle()), 9u);
  keychain->remove(KeychainStrings::kCmdSeqService, "alice");
  keychain->remove(KeychainStrings::kFileSeqService, "alice");
  closeAndWait(again);
  EXPECT_EQ(strings.readCmdSeq("alice"), std::optional<uint64_t>(41));
  EXPECT_EQ(strings.readFileSeq("alice"), std::optional<uint64_t>(9));
}

// Counts the writes that reach the keychain.
class CountingKeychainStore : public MemoryKeychainStore {
 public:
  bool write(const QString& service, const QString& account, const QByteArray& data) override {
    {
      std::lock_guard lk(mu);
      written.push_back(service.toStdString() + "=" + data.toStdString());
    }
    ++writes;
    return MemoryKeychainStore::write(service, account, data);
  }
  // The services written so far with their values, in order.
  std::string log() {
    std::lock_guard lk(mu);
    std::string out;
    for (const auto& w : written) out += w + "\n";
    return out;
  }
  std::atomic<int> writes{0};
  std::mutex mu;
  std::vector<std::string> written;
};

TEST_F(KandroClientServiceTest, CursorTimerWritesOnlyWhatChanged) {
  concurrency::ManualClock clock;
  auto counting = std::make_shared<CountingKeychainStore>();
  KandroClient::Config cfg = baseConfig();
  cfg.addr = QString::fromStdString(service->wsAddr());
  cfg.token = "tok-b";
  cfg.userId = "bob";
  cfg.downloadDir = downloads.path();
  auto bob = std::make_shared<KandroClient>(cfg, KandroClient::Services{counting, {}, {}, &clock});
  // The first catch-up goes out after the connect returns, and its last
  // acknowledgement moves the resync cursor: the rounds below start once it
  // came, so that it cannot land in a quiet one.
  auto caughtUp = std::make_shared<std::atomic<bool>>(false);
  bob->setOnMessage([caughtUp](const QString& sender, const QString&, const QString&,
                               const QString& body, int64_t,
                               const std::vector<store::TextEntity>&) {
    if (!sender.isEmpty()) return;
    const auto notice = nlohmann::json::parse(body.toStdString(), nullptr, false);
    if (notice.is_object() && notice.value("type", "") == "history_ack" &&
        !notice.value("more", false)) {
      *caughtUp = true;
    }
  });
  auto alice = make("tok-a", "alice");
  ASSERT_TRUE(offMain([&] { return alice->connect(); }).ok());
  ASSERT_TRUE(offMain([&] { return bob->connect(); }).ok());
  ASSERT_TRUE(pumpUntil([&] { return caughtUp->load(); }));
  // The cursor timer is the only sleeper on this clock.
  ASSERT_TRUE(clock.waitForSleepers(1));

  auto seqs = [&] {
    char* text = Kandro_ExportReceivedSeqs(bob->handle());
    std::string out = text ? text : "";
    Kandro_FreeString(text);
    return out;
  };
  auto receive = [&](const char* id) {
    const std::string before = seqs();
    char* sent = Kandro_SendTextMessage(alice->handle(), const_cast<char*>("bob"),
                                        const_cast<char*>("hi"), const_cast<char*>(id));
    ASSERT_NE(sent, nullptr);
    Kandro_FreeString(sent);
    ASSERT_TRUE(pumpUntil([&] { return seqs() != before; }));
  };
  // One 10 s round of the timer, up to its next sleep.
  auto round = [&] {
    clock.advance(std::chrono::seconds(10));
    ASSERT_TRUE(clock.waitForSleeperUntil(clock.now() + std::chrono::seconds(10)));
  };
  const KeychainStrings strings(counting);

  receive("m-1");
  round();
  const int afterFirst = counting->writes.load();
  EXPECT_GT(afterFirst, 0);
  EXPECT_EQ(strings.read(KeychainStrings::kSeqsService, "bob"), QString::fromStdString(seqs()));

  // 30 s with nothing received: nothing written.
  for (int i = 0; i < 3; ++i) round();
  EXPECT_EQ(counting->writes.load(), afterFirst) << counting->log();

  receive("m-2");
  round();
  EXPECT_GT(counting->writes.load(), afterFirst);
  EXPECT_EQ(strings.read(KeychainStrings::kSeqsService, "bob"), QString::fromStdString(seqs()));

  closeAndWait(bob);
  closeAndWait(alice);
}

}  // namespace
}  // namespace kandro::app
