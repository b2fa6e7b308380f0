#include "app/chat/activity_log.h"

#include <thread>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimeZone>

#include "app/chat/chat_test_support.h"
#include "app/diagnostics/diagnostic_log_store.h"

namespace kandro::chat {
namespace {

using testing::waitUntil;

std::string diagnosticText() { return diagnostics::DiagnosticLogStore::shared().readAll(); }

class ActivityLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LogPanel::shared().clear();
    diagnostics::DiagnosticLogStore::shared().setEnabled(true);
  }
  void TearDown() override { diagnostics::DiagnosticLogStore::shared().setEnabled(true); }
};

TEST_F(ActivityLogTest, LineIsTimeInBracketsThenMessageUnchanged) {
  const QDateTime at(QDate(2026, 3, 4), QTime(9, 5, 7));
  EXPECT_EQ(activityLine("✓ sent", at), "[09:05:07] ✓ sent");
  EXPECT_EQ(activityLine("", at), "[09:05:07] ");
}

TEST_F(ActivityLogTest, LineReachesTheStoreAndThePanel) {
  logActivity("✗ not connected (store and panel)");
  ASSERT_FALSE(LogPanel::shared().lines().isEmpty());
  const QString line = LogPanel::shared().lines().back();
  EXPECT_TRUE(line.endsWith("] ✗ not connected (store and panel)"));
  EXPECT_NE(diagnosticText().find(line.toStdString() + "\n"), std::string::npos);
}

TEST_F(ActivityLogTest, DisabledStoreStillFeedsThePanel) {
  diagnostics::DiagnosticLogStore::shared().setEnabled(false);
  logActivity("only on screen");
  EXPECT_TRUE(LogPanel::shared().lines().back().endsWith("] only on screen"));
  EXPECT_EQ(diagnosticText().find("only on screen"), std::string::npos);
}

TEST_F(ActivityLogTest, BackgroundLineReachesThePanelOnlyThroughTheMainQueue) {
  std::thread([] { logActivity("from a worker"); }).join();
  // Written to the file before the call returned, not yet shown.
  EXPECT_NE(diagnosticText().find("] from a worker\n"), std::string::npos);
  EXPECT_TRUE(LogPanel::shared().lines().isEmpty());
  ASSERT_TRUE(waitUntil([] { return !LogPanel::shared().lines().isEmpty(); }));
  EXPECT_TRUE(LogPanel::shared().lines().back().endsWith("] from a worker"));
}

}  // namespace
}  // namespace kandro::chat
