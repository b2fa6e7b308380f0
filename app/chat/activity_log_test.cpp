#include "app/chat/activity_log.h"

#include <thread>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimeZone>

#include "app/chat/chat_test_support.h"
#include "app/diagnostics/diagnostic_log_store.h"

namespace kandro::chat {
namespace {

using testing::waitUntil;

// An installed log over a diagnostic store in a temporary folder.
class ActivityLogTest : public ::testing::Test {
 protected:
  static diagnostics::DiagnosticLogStore::Paths pathsIn(const QTemporaryDir& dir) {
    diagnostics::DiagnosticLogStore::Paths paths;
    paths.directory = (dir.path() + "/log").toStdString();
    paths.legacyFolder = dir.path().toStdString();
    return paths;
  }
  void SetUp() override { log_.install(); }
  std::string diagnosticText() { return store_.readAll(); }
  const QStringList& lines() const { return log_.panel().lines(); }

  QTemporaryDir dir_;
  diagnostics::DiagnosticLogStore store_{pathsIn(dir_), true};
  ActivityLog log_{&store_};
};

TEST_F(ActivityLogTest, LineIsTimeInBracketsThenMessageUnchanged) {
  const QDateTime at(QDate(2026, 3, 4), QTime(9, 5, 7));
  EXPECT_EQ(activityLine("✓ sent", at), "[09:05:07] ✓ sent");
  EXPECT_EQ(activityLine("", at), "[09:05:07] ");
}

TEST_F(ActivityLogTest, LineReachesTheStoreAndThePanel) {
  logActivity("✗ not connected (store and panel)");
  ASSERT_FALSE(lines().isEmpty());
  const QString line = lines().back();
  EXPECT_TRUE(line.endsWith("] ✗ not connected (store and panel)"));
  EXPECT_NE(diagnosticText().find(line.toStdString() + "\n"), std::string::npos);
}

TEST_F(ActivityLogTest, DisabledStoreStillFeedsThePanel) {
  store_.setEnabled(false);
  logActivity("only on screen");
  EXPECT_TRUE(lines().back().endsWith("] only on screen"));
  EXPECT_EQ(diagnosticText().find("only on screen"), std::string::npos);
}

TEST_F(ActivityLogTest, BackgroundLineReachesThePanelOnlyThroughTheMainQueue) {
  std::thread([] { logActivity("from a worker"); }).join();
  // Written to the file before the call returned, not yet shown.
  EXPECT_NE(diagnosticText().find("] from a worker\n"), std::string::npos);
  EXPECT_TRUE(lines().isEmpty());
  ASSERT_TRUE(waitUntil([this] { return !lines().isEmpty(); }));
  EXPECT_TRUE(lines().back().endsWith("] from a worker"));
}

TEST_F(ActivityLogTest, LinesGoToTheLastInstalledLogAndNowhereOnceItIsGone) {
  {
    ActivityLog other;
    other.install();
    logActivity("to the other");
    ASSERT_EQ(other.panel().lines().size(), 1);
    EXPECT_TRUE(other.panel().lines().back().endsWith("] to the other"));
    EXPECT_TRUE(lines().isEmpty());
  }
  // The log that was left is not installed again by itself.
  logActivity("to no log");
  std::thread([] { logActivity("to no log from a worker"); }).join();
  QCoreApplication::processEvents();
  EXPECT_TRUE(lines().isEmpty());
  EXPECT_EQ(diagnosticText().find("to no log"), std::string::npos);
}

TEST_F(ActivityLogTest, WorkerLinesQueuedToALogThatWentAreDropped) {
  auto other = std::make_unique<ActivityLog>();
  other->install();
  std::thread([] { logActivity("queued to a log that goes"); }).join();
  other.reset();
  // The queued append died with its panel.
  QCoreApplication::processEvents();
  EXPECT_TRUE(lines().isEmpty());
}

}  // namespace
}  // namespace kandro::chat
