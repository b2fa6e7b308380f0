// Saving a copy of a file and copying a file to the (offscreen) clipboard.
#include <gtest/gtest.h>
#include <sys/stat.h>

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
  QString startsIn;
  void pick(const FilePickRequest& request,
            std::function<void(const QStringList&)> chosen) override {
    EXPECT_EQ(request.mode, FilePickRequest::Mode::saveFile);
    suggested = request.suggestedName;
    startsIn = request.directory;
    if (!answer.isEmpty()) chosen({answer});
  }
};

// The save dialog starts in the user's own folders, never in the folder the
// app was started from: pictures and movies in Pictures, other files in
// Downloads, each falling back to Downloads and then the home folder when the
// folder is not there.
TEST(FileCopies, TheSaveDialogStartsInPicturesOrDownloads) {
  const QString home = QDir::homePath();
  const QString pictures = home + "/Pictures";
  const QString downloads = home + "/Downloads";
  struct Case {
    const char* name;
    bool havePictures, haveDownloads;
    const char* file;
    QString startsIn;
  };
  const Case cases[] = {
      {"a photo", true, true, "holiday.jpg", pictures},
      // Named as it is shown: the override would have it read "holidaygpj.exe"
      // as "holidayexe.jpg" in the dialog and on disk.
      {"a name with an override", true, true, "holiday\u202Egpj.exe", downloads},
      {"a movie", true, true, "clip.mp4", pictures},
      {"a document", true, true, "report.pdf", downloads},
      {"a photo without Pictures", false, true, "holiday.jpg", downloads},
      {"a document without Downloads", true, false, "report.pdf", home},
      {"a photo without either", false, false, "holiday.jpg", home},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(pictures).removeRecursively();
    QDir(downloads).removeRecursively();
    if (c.havePictures) ASSERT_TRUE(QDir().mkpath(pictures));
    if (c.haveDownloads) ASSERT_TRUE(QDir().mkpath(downloads));
    const QString source = writeFile(c.file, "bytes");
    SavePicker picker;  // cancels
    saveFileCopy(picker, source);
    EXPECT_EQ(picker.startsIn, c.startsIn);
    EXPECT_EQ(picker.suggested, QString::fromUtf8(c.file).remove(QChar(0x202E)));
    EXPECT_EQ(saveFolderFor(source), c.startsIn);
  }
  QDir(pictures).removeRecursively();
  QDir(downloads).removeRecursively();
}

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

// The app's own files are the user's alone (0600); a copy saved into the
// user's folders is an ordinary file of theirs, with the mode the umask gives.
TEST(FileCopies, ASavedCopyHasTheUsersModeNotTheAppsOwn) {
  const QString source = writeFile("private.jpg", "picture");
  ASSERT_TRUE(QFile::setPermissions(source, QFile::ReadOwner | QFile::WriteOwner));
  const mode_t before = ::umask(022);
  const QString saved = folder() + "/saved.jpg";
  const bool copied = copyFileOver(source, saved);
  ::umask(before);
  ASSERT_TRUE(copied);
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(saved).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0644u);
  EXPECT_EQ(readWholeFile(saved), "picture");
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
