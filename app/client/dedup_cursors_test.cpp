#include "app/client/dedup_cursors.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/client/client_service_fixture.h"
#include "app/platform/keychain_strings.h"
#include "sdk/mobile/kandro.h"

namespace kandro::app {
namespace {

using testing_support::baseConfig;
using testing_support::KandroClientServiceTest;
using testing_support::offMain;
using testing_support::pumpUntil;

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
  bob->handlers().setOnMessage([caughtUp](const std::string& sender, const std::string&,
                                          const std::string&, const std::string& body, int64_t,
                                          const std::vector<store::TextEntity>&) {
    if (!sender.empty()) return;
    const auto notice = nlohmann::json::parse(body, nullptr, false);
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
