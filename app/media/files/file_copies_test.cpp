// Saving a copy of a file and copying a file to the (offscreen) clipboard.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QUrl>

#include "app/media/files/file_copies.h"
#include "app/media/prep/gif_reencoding.h"
#include "app/media/prep/media_test_support.h"

namespace kandro::media {
namespace {

QString folder() { return QDir::homePath() + "/copies"; }

QString writeFile(const QString& name, const QByteArray& bytes) {
  return testing::writeHomeFile("copies", name, bytes);
}

using testing::readWholeFile;

QByteArray picture(const char* format) {
  QImage image(5, 4, QImage::Format_RGB32);
  image.fill(Qt::green);
  return testing::encodedPicture(image, format);
}

class SavePicker final : public FilePicker {
 public:
  QString answer;
  QString suggested;
  void pick(const FilePickRequest& request,
            std::function<void(const QStringList&)> chosen) override {
    EXPECT_EQ(request.mode, FilePickRequest::Mode::saveFile);
    suggested = request.suggestedName;
    if (!answer.isEmpty()) chosen({answer});
  }
};

TEST(FileCopies, SaveCopyReplacesAndNeverLosesTheSource) {
  const QString source = writeFile("report.pdf", "new contents");
  const QString existing = writeFile("old.pdf", "old contents");

  SavePicker picker;
  picker.answer = existing;
  saveFileCopy(picker, source);
  EXPECT_EQ(picker.suggested, "report.pdf");
  EXPECT_EQ(readWholeFile(existing), "new contents");
  EXPECT_EQ(readWholeFile(source), "new contents");

  picker.answer = source;  // the file itself
  saveFileCopy(picker, source);
  EXPECT_EQ(readWholeFile(source), "new contents");
  const QString link = folder() + "/link-to-report.pdf";
  ASSERT_TRUE(QFile::link(source, link));
  EXPECT_FALSE(copyFileOver(source, link)) << "a link to the source is the source";
  EXPECT_EQ(readWholeFile(source), "new contents");

  const QString untouched = writeFile("keep.pdf", "keep");
  picker.answer.clear();  // cancelled
  saveFileCopy(picker, untouched);
  EXPECT_EQ(readWholeFile(untouched), "keep");

  const QString fresh = folder() + "/fresh.pdf";
  EXPECT_TRUE(copyFileOver(source, fresh));
  EXPECT_EQ(readWholeFile(fresh), "new contents");
  EXPECT_FALSE(copyFileOver(folder() + "/missing.pdf", fresh));
  EXPECT_EQ(readWholeFile(fresh), "new contents") << "a failed copy keeps what was there";
  EXPECT_FALSE(copyFileOver(source, folder() + "/no-such-folder/x.pdf"));
  const QStringList left = QDir(folder()).entryList(QDir::Files | QDir::Hidden);
  EXPECT_TRUE(left.filter(".partial").isEmpty()) << left.join(", ").toStdString();
}

TEST(FileCopies, ClipboardGetsAPictureOrTheFile) {
  struct Case {
    const char* name;
    QByteArray bytes;
    bool asPicture;
  };
  const Case cases[] = {
      {"photo.png", picture("png"), true},
      {"photo.jpg", picture("jpeg"), true},
      {"anim.gif", writeGIF({{QImage::fromData(picture("png")), 0.1}}).value_or(QByteArray()),
       false},
      {"notes.txt", "some notes", false},
      {"broken.png", "not a picture", false},
      {"noextension", "bytes", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = writeFile(c.name, c.bytes);
    copyFileToPasteboard(path);
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->hasImage(), c.asPicture);
    if (c.asPicture) {
      EXPECT_FALSE(data->hasUrls()) << "the picture alone";
    } else {
      EXPECT_EQ(data->urls(), QList<QUrl>{QUrl::fromLocalFile(path)});
    }
  }
}

}  // namespace
}  // namespace kandro::media
