// The log viewer's send flow with a real client on the loopback service.
#include <QSignalSpy>

#include "app/chat/chat_e2e_fixture.h"
#include "app/diagnostic_screens/log_view_controller.h"
#include "app/diagnostics/diagnostic_log_store.h"
#include "testing/service/file_routes.h"

namespace kandro::diagnostics {
namespace {

// The controller over an installed activity log whose diagnostic store is in
// the test's folder.
class LogViewSendTest : public chat::testing::ChatE2eTest {
 protected:
  static DiagnosticLogStore::Paths logPaths(const QTemporaryDir& dir) {
    DiagnosticLogStore::Paths paths;
    paths.directory = (dir.path() + "/log").toStdString();
    paths.legacyFolder = dir.path().toStdString();
    return paths;
  }
  void SetUp() override {
    ChatE2eTest::SetUp();
    controller_.setActivityLog(&log_);
    controller_.setChatViewModel(vm_.get());
    controller_.setLogExport(account::LogExport(dir_.path() + "/tmp"));
  }
  bool sendAndWait() {
    QSignalSpy finished(&controller_, &LogViewController::sendFinished);
    controller_.sendToServer();
    return chat::testing::pumpUntil([&] { return finished.count() > 0; });
  }

  DiagnosticLogStore store_{logPaths(dir_), true};
  chat::testing::TestActivityLog log_{&store_};
  LogViewController controller_;
};

TEST_F(LogViewSendTest, WithoutAClientNothingIsSent) {
  chat::logActivity("kept");
  ASSERT_TRUE(sendAndWait());
  EXPECT_EQ(controller_.sendLogsResult(), "Not connected — connect first, then try again.");
  EXPECT_FALSE(controller_.isSendingLogsToServer());
  EXPECT_NE(store_.readAll().find("] kept\n"), std::string::npos);
}

TEST_F(LogViewSendTest, TheServiceGetsTheLogAndLinesLoggedMeanwhileStay) {
  signIn();
  chat::logActivity("before the upload");
  QSignalSpy finished(&controller_, &LogViewController::sendFinished);
  controller_.sendToServer();
  EXPECT_TRUE(controller_.isSendingLogsToServer());
  chat::logActivity("during the upload");
  ASSERT_TRUE(chat::testing::pumpUntil([&] { return finished.count() > 0; }));
  EXPECT_EQ(controller_.sendLogsResult(), "Logs sent to the server successfully.");
  EXPECT_FALSE(controller_.isSendingLogsToServer());

  const auto sent = service_->core().files().storedContents("alice", "diagnostic_log");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_NE(sent[0].find("] before the upload\n"), std::string::npos);
  EXPECT_EQ(sent[0].find("] during the upload\n"), std::string::npos);

  const std::string left = store_.readAll();
  EXPECT_EQ(left.find("] before the upload\n"), std::string::npos);
  EXPECT_NE(left.find("] during the upload\n"), std::string::npos);
  // The export copy went with the upload.
  EXPECT_TRUE(QDir(dir_.path() + "/tmp").entryList({"kandro-logs-*"}, QDir::Files).isEmpty());
}

}  // namespace
}  // namespace kandro::diagnostics
