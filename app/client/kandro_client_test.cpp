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

#include "app/client/client_service_fixture.h"
#include "app/client/client_test_support.h"
#include "sdk/mobile/kandro.h"

namespace kandro::app {
namespace {

using testing_support::baseConfig;
using testing_support::drainMainThread;
using testing_support::KandroClientServiceTest;
using testing_support::offMain;
using testing_support::pumpUntil;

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
  alice->handlers().setOnConnect([&] { note(aliceLog, "connect"); });
  alice->handlers().setOnMessageSent(
      [&](const QString& id) { note(aliceLog, "sent " + id.toStdString()); });
  alice->handlers().setOnMessageEvent([&](const MessageEventPayload& e) {
    if (e.kind == "receipt" && e.body.receipt) {
      note(aliceLog, "receipt " + e.body.receipt->messageId + " " + e.body.receipt->status);
    }
  });
  alice->handlers().setOnPresence(
      [&](const QString& user, bool online, const std::optional<QDateTime>&) {
        note(aliceLog, "presence " + user.toStdString() + (online ? " on" : " off"));
      });
  bob->handlers().setOnMessage([&](const std::string& sender, const std::string&,
                                   const std::string& id, const std::string& body, int64_t,
                                   const std::vector<store::TextEntity>&) {
    if (sender != "alice") return;  // service notices that reach the plain form
    note(bobLog, "message " + id + " " + sender + " " + body);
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
  bob->handlers().setOnMessageSent([kept](const QString&) {});
  EXPECT_EQ(kept.use_count(), 1);
  EXPECT_EQ(bob->handlers().onProgress(), nullptr);
  closeAndWait(alice);
}

TEST_F(KandroClientServiceTest, ACallStatusAnswerReachesItsHandler) {
  auto alice = make("tok-a", "alice");
  std::vector<std::pair<QString, QString>> answers;
  bool connected = false;
  alice->handlers().setOnConnect([&connected] { connected = true; });
  alice->handlers().setOnCallStatus([&answers](const QString& callId, const QString& state) {
    answers.emplace_back(callId, state);
  });
  ASSERT_TRUE(offMain([&] { return alice->connect(); }).ok());
  ASSERT_TRUE(pumpUntil([&connected] { return connected; }));

  // The service's answer to a status query of a ringing call.
  ASSERT_EQ(service->core().sendRaw("alice", 77, R"({"call_id":"call-7","state":"ended"})"), 1u);
  ASSERT_TRUE(pumpUntil([&answers] { return !answers.empty(); }));
  EXPECT_EQ(answers, (std::vector<std::pair<QString, QString>>{{"call-7", "ended"}}));
  closeAndWait(alice);
}

}  // namespace
}  // namespace kandro::app
