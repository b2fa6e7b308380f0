// A private temporary folder of the test's own and the files a user would
// pick, for the tests of draft files and picked files.
#pragma once

#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include "app/chat/activity_log.h"
#include "app/chat/activity_log_test_support.h"
#include "app/media/prep/private_temp_folder.h"

namespace kandro::chat::testing {

// The runtime folder (and with it the private temporary folder) inside
// `root` while it lives.
class PrivateRuntime {
 public:
  explicit PrivateRuntime(const QString& root) : before_(qgetenv("XDG_RUNTIME_DIR")) {
    const QString runtime = root + "/runtime";
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", runtime.toUtf8());
  }
  ~PrivateRuntime() {
    if (before_.isEmpty()) {
      qunsetenv("XDG_RUNTIME_DIR");
    } else {
      qputenv("XDG_RUNTIME_DIR", before_);
    }
  }
  PrivateRuntime(const PrivateRuntime&) = delete;
  PrivateRuntime& operator=(const PrivateRuntime&) = delete;

 private:
  QByteArray before_;
};

// The names in the private temporary folder, sorted.
inline QStringList temporaryEntries() {
  return QDir(media::privateTempFolder()).entryList(QDir::Files | QDir::NoDotAndDotDot);
}

class DraftFilesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

  // The activity log's lines without their time prefix.
  QStringList logMessages() const {
    QStringList out;
    for (const QString& line : activityLog_.lines()) out << line.section("] ", 1);
    return out;
  }

  // Writes `bytes` at `relative` below the test folder; its path.
  QString write(const QString& relative, const QByteArray& bytes) {
    const QString path = dir_.path() + "/" + relative;
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }

  // A small PNG picture at `relative`.
  QString picture(const QString& relative) {
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return write(relative, png);
  }

  // A temporary copy as picking or pasting leaves it.
  QString temporaryCopy(const QString& source) {
    const QString copy = media::newPrivateTempPath(QFileInfo(source).suffix());
    EXPECT_TRUE(QFile::copy(source, copy));
    return copy;
  }

  TestActivityLog activityLog_;
  QTemporaryDir dir_;
  PrivateRuntime runtime_{dir_.path()};
};

}  // namespace kandro::chat::testing
