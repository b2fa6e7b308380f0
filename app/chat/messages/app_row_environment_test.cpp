// The app's row environment: a file row finds its file in the downloads
// folder of now after the folder moved.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <optional>
#include <string>

#include "app/chat/messages/app_row_environment.h"
#include "app/media/prep/media_folders.h"

namespace kandro::chat {
namespace {

TEST(AppRowEnvironment, AFileRowsPathFollowsTheDownloadsFolder) {
  const QString now = media::downloadsFolder() + "/sent/peer/doc.pdf";
  ASSERT_TRUE(QDir().mkpath(QFileInfo(now).absolutePath()));
  QFile file(now);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();

  const RowEnvironment env = appRowEnvironment();
  ASSERT_TRUE(env.downloadsPath);
  const struct {
    const char* name;
    std::string stored;
    std::optional<std::string> shown;
  } cases[] = {
      {"where it is", now.toStdString(), now.toStdString()},
      {"in a folder that moved", "/old/Documents/kandro-downloads/sent/peer/doc.pdf",
       now.toStdString()},
      {"gone", "/old/Documents/kandro-downloads/sent/peer/gone.pdf", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(env.downloadsPath(c.stored), c.shown);
  }
  QDir(media::downloadsFolder()).removeRecursively();
}

}  // namespace
}  // namespace kandro::chat
