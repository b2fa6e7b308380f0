#include "app/media/view/viewed_file_actions.h"

#include <gtest/gtest.h>

#include <array>

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>

#include "app/media/view/view_test_support.h"
#include "app/media/view/viewer_rules.h"

namespace kandro::media {
namespace {

// A 4 by 2 picture whose top-left pixel is red: it shows which way it went.
QImage marked() {
  QImage image(4, 2, QImage::Format_RGB32);
  image.fill(Qt::white);
  image.setPixelColor(0, 0, Qt::red);
  return image;
}

class ViewedFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    source = dir.filePath("photo.png");
    ASSERT_TRUE(marked().save(source, "PNG"));
  }
  QTemporaryDir dir;
  QString source;
};

TEST_F(ViewedFile, SaveCopiesTheFileOrWritesTheTurnedPictureOverAnOldOne) {
  const QString target = dir.filePath("saved.bin");
  ASSERT_TRUE(testing::writeBytes(target, "an older, longer file that must be replaced whole"));

  EXPECT_EQ(saveViewedFile(source, target, std::nullopt), SaveResult::saved);
  EXPECT_EQ(testing::fileBytes(target), testing::fileBytes(source));

  // After a turn: a JPEG of the turned picture, whatever the name says.
  EXPECT_EQ(saveViewedFile(source, target, turnedPicture(marked(), 1)), SaveResult::saved);
  QImageReader reader(target);
  EXPECT_EQ(reader.format(), "jpeg");
  EXPECT_EQ(reader.size(), QSize(2, 4));
  // No temporary file is left beside it.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

TEST_F(ViewedFile, SaveOntoTheViewedFileItselfIsRefusedAndLosesNothing) {
  const QByteArray before = testing::fileBytes(source);
  const QString link = dir.filePath("link.png");
  ASSERT_TRUE(QFile::link(source, link));
  for (const QString& target : {source, link, dir.path() + "/./photo.png",
                                dir.path() + "/../" + QDir(dir.path()).dirName() + "/photo.png"}) {
    SCOPED_TRACE(target.toStdString());
    EXPECT_EQ(saveViewedFile(source, target, std::nullopt), SaveResult::sameFile);
    EXPECT_EQ(saveViewedFile(source, target, marked()), SaveResult::sameFile);
    EXPECT_EQ(testing::fileBytes(source), before);
  }
}

TEST_F(ViewedFile, FailedSaveLeavesTheDestinationAsItWas) {
  const QString target = dir.filePath("keep.txt");
  ASSERT_TRUE(testing::writeBytes(target, "kept"));
  EXPECT_EQ(saveViewedFile(dir.filePath("missing.png"), target, std::nullopt), SaveResult::failed);
  EXPECT_EQ(testing::fileBytes(target), "kept");
  EXPECT_EQ(saveViewedFile(source, dir.filePath("no/such/folder/x.png"), std::nullopt),
            SaveResult::failed);
}

TEST_F(ViewedFile, OnlyPicturesAndVideosByContentOpenInTheDefaultApp) {
  struct Case {
    const char* name;
    QByteArray content;
    bool opens;
  };
  QByteArray jpeg;
  {
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    marked().save(&buffer, "JPEG");
  }
  QByteArray mp4(
      "\x00\x00\x00\x18"
      "ftypisom\x00\x00\x02\x00isomiso2",
      24);
  const std::array<Case, 5> cases{{
      {"a real JPEG", jpeg, true},
      {"an MPEG-4 video", mp4, true},
      {"a shell script", "#!/bin/sh\nrm -rf \"$HOME\"\n", false},
      {"a desktop entry", "[Desktop Entry]\nType=Application\nExec=sh -c evil\nName=x\n", false},
      {"nothing known", QByteArray("\x8f\x13\x77\xc2").repeated(16), false},
  }};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = dir.filePath("x.jpg");
    ASSERT_TRUE(testing::writeBytes(path, c.content));
    EXPECT_EQ(opensInDefaultApp(path), c.opens);
  }
  EXPECT_FALSE(opensInDefaultApp(dir.filePath("absent.jpg")));
  EXPECT_FALSE(opensInDefaultApp(dir.path()));
}

}  // namespace
}  // namespace kandro::media
