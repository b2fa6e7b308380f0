#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "app/account/log_export.h"
#include "app/chat/activity_log.h"
#include "app/chat/activity_log_test_support.h"
#include "app/diagnostics/diagnostic_log_store.h"

namespace kandro::account {
namespace {

using chat::logActivity;

// An export of an installed activity log over a diagnostic store in a
// temporary folder.
class ExportTest : public ::testing::Test {
 protected:
  static diagnostics::DiagnosticLogStore::Paths logPaths(const QTemporaryDir& dir) {
    diagnostics::DiagnosticLogStore::Paths paths;
    paths.directory = (dir.path() + "/log").toStdString();
    paths.legacyFolder = dir.path().toStdString();
    return paths;
  }
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    QDir().mkpath(dir_.path() + "/tmp");
  }
  QString exported() {
    auto path = export_.write(log_);
    EXPECT_TRUE(path.has_value());
    if (!path) return {};
    QFile f(*path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return QString::fromUtf8(f.readAll());
  }

  QTemporaryDir dir_;
  diagnostics::DiagnosticLogStore store_{logPaths(dir_), true};
  chat::testing::TestActivityLog log_{&store_};
  LogExport export_{dir_.path() + "/tmp"};
};

TEST_F(ExportTest, HeaderThenTheDiagnosticLogUnchanged) {
  logActivity("in the file");
  auto path = export_.write(log_);
  ASSERT_TRUE(path.has_value());
  const QString name = QFileInfo(*path).fileName();
  const QRegularExpression pattern("^kandro-logs-(\\d{4}-\\d{2}-\\d{2}_\\d{6})\\.log$");
  const auto match = pattern.match(name);
  ASSERT_TRUE(match.hasMatch()) << name.toStdString();
  QFile f(*path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
  ASSERT_GE(lines.size(), 12);
  EXPECT_EQ(lines[0], "=== Kandro Activity/Debug Log Export ===");
  EXPECT_TRUE(lines[1].startsWith("Device: "));
  EXPECT_TRUE(lines[2].startsWith("OS: "));
  EXPECT_TRUE(lines[3] == "CPU: x86_64 (Intel)" || lines[3] == "CPU: ARM64");
  EXPECT_EQ(lines[4], "Exported at: " + match.captured(1));
  EXPECT_EQ(lines[5], "App version: 2.4.0 (build unknown)");
  EXPECT_TRUE(QRegularExpression("^Commit: [0-9a-f]{8}$").match(lines[6]).hasMatch());
  EXPECT_TRUE(QRegularExpression("^Built: \\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} UTC$")
                  .match(lines[7])
                  .hasMatch());
  EXPECT_EQ(lines[8], "---");
  EXPECT_EQ(lines[9], "");
  EXPECT_EQ(lines[10], "--- [Log] ---");
  EXPECT_TRUE(lines[11].endsWith("] in the file"));
  // The log's own final line feed, nothing added.
  EXPECT_EQ(lines.size(), 13);
  EXPECT_EQ(lines[12], "");
}

TEST_F(ExportTest, WithoutADiagnosticLogThePanelOrANoteFollows) {
  store_.setEnabled(false);
  EXPECT_TRUE(exported().endsWith("--- [Log] ---\n(no logs)"));
  logActivity("on screen only");
  EXPECT_TRUE(exported().endsWith("--- [Log] ---\n" + log_.lines().join("\n") + "\n"));
  // A log without a store exports its lines the same way.
  chat::testing::TestActivityLog listedOnly;
  logActivity("listed only");
  const auto path = export_.write(listedOnly);
  ASSERT_TRUE(path.has_value());
  QFile f(*path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(QString::fromUtf8(f.readAll())
                  .endsWith("--- [Log] ---\n" + listedOnly.lines().join("\n") + "\n"));
}

TEST_F(ExportTest, UnwritableFolderLogsTheFailure) {
  QDir(dir_.path() + "/tmp").removeRecursively();
  QFile blocker(dir_.path() + "/tmp");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));  // a file where the folder should be
  EXPECT_FALSE(export_.write(log_).has_value());
  bool logged = false;
  for (const auto& l : log_.lines()) logged |= l.contains("✗ failed to export logs: ");
  EXPECT_TRUE(logged);
}

}  // namespace
}  // namespace kandro::account
