// Drop, paste and clipboard decisions, with files in the test's private home
// and contents put through the (offscreen) clipboard.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPainter>
#include <QRegularExpression>
#include <QUrl>

#include "app/media/prep/file_drop_paste.h"
#include "app/media/prep/private_temp_folder.h"

namespace kandro::media {
namespace {

QString folder() {
  const QString dir = QDir::homePath() + "/drops";
  QDir().mkpath(dir);
  return dir;
}

QByteArray pngBytes(QColor colour = Qt::red) {
  QImage image(8, 6, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "png");
  return bytes;
}

QString writeFile(const QString& name, const QByteArray& bytes) {
  const QString path = folder() + "/" + name;
  QFile f(path);
  EXPECT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
  return path;
}

QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What the clipboard gives back after `data` was put on it.
const QMimeData& throughClipboard(QMimeData* data) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setMimeData(data);
  return *clipboard->mimeData();
}

bool isTempCopy(const QString& path, const QString& extension) {
  static const QRegularExpression uuid(
      "^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
  const QFileInfo info(path);
  return info.absolutePath() == privateTempFolder() &&
         uuid.match(info.completeBaseName()).hasMatch() && info.suffix() == extension;
}

TEST(FileDropPaste, ClassesByExtension) {
  struct Case {
    const char* name;
    FileClass kind;
  };
  const Case cases[] = {
      {"photo.JPG", FileClass::picture},  {"a.png", FileClass::picture},
      {"a.gif", FileClass::picture},      {"a.svg", FileClass::picture},
      {"clip.mov", FileClass::movie},     {"clip.MP4", FileClass::movie},
      {"clip.webm", FileClass::movie},    {"notes.txt", FileClass::other},
      {"doc.pdf", FileClass::other},      {"noextension", FileClass::other},
      {"a.unknownext", FileClass::other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the name counts: the file need not exist, and contents are ignored.
    EXPECT_EQ(fileClassOf(folder() + "/" + c.name), c.kind);
  }
  EXPECT_EQ(fileClassOf(writeFile("really-a-picture.txt", pngBytes())), FileClass::other);
}

TEST(FileDropPaste, TemporaryCopies) {
  const QString photo = writeFile("photo.JPG", pngBytes());
  auto copy = copyToTemporaryFile(photo);
  ASSERT_TRUE(copy);
  EXPECT_TRUE(isTempCopy(*copy, "JPG")) << copy->toStdString();
  EXPECT_EQ(readFile(*copy), readFile(photo));

  auto bare = copyToTemporaryFile(writeFile("bare", "x"));
  ASSERT_TRUE(bare);
  EXPECT_TRUE(isTempCopy(*bare, "png"));

  const QString link = folder() + "/link.JPG";
  QFile::remove(link);
  ASSERT_TRUE(QFile::link(photo, link));
  auto linked = copyToTemporaryFile(link);
  ASSERT_TRUE(linked);
  EXPECT_FALSE(QFileInfo(*linked).isSymLink());
  EXPECT_EQ(readFile(*linked), readFile(photo));

  EXPECT_FALSE(copyToTemporaryFile(folder() + "/missing.png"));
}

TEST(FileDropPaste, DropSendsMediaCopiesAndFilesInOrder) {
  const QString photo = writeFile("photo.JPG", pngBytes());
  const QString notes = writeFile("notes.txt", "hello");
  QImage dragged(5, 5, QImage::Format_RGB32);
  dragged.fill(Qt::green);

  auto* fromFiles = new QMimeData;
  fromFiles->setUrls({QUrl::fromLocalFile(photo), QUrl::fromLocalFile(folder() + "/gone.MOV"),
                      QUrl::fromLocalFile(notes), QUrl("https://example.org/x.png")});
  std::vector<DroppedItem> items = droppedItems(throughClipboard(fromFiles));
  ASSERT_EQ(items.size(), 3u);  // the remote link is not a dropped file
  auto* fromPicture = new QMimeData;
  fromPicture->setImageData(dragged);
  for (const DroppedItem& item : droppedItems(throughClipboard(fromPicture))) items.push_back(item);
  items.push_back({});  // neither a file nor a picture
  ASSERT_EQ(items.size(), 5u);

  QStringList calls;
  DropTarget target;
  target.sendMedia = [&](const QString& path, bool video) {
    calls << QStringLiteral("media %1 %2").arg(QFileInfo(path).suffix()).arg(video);
    EXPECT_TRUE(isTempCopy(path, QFileInfo(path).suffix()));
  };
  target.sendFile = [&](const QString& path) { calls << "file " + path; };
  target.logActivity = [&](const QString& line) { calls << "log " + line; };
  importDroppedItems(items, target);
  EXPECT_EQ(calls, QStringList({"media JPG 0", "log ✗ could not read file.mov", "file " + notes,
                                "media png 0"}));
}

TEST(FileDropPaste, PasteDecisions) {
  const QString picA = writeFile("a.png", pngBytes());
  const QString picB = writeFile("b.jpg", pngBytes(Qt::blue));
  const QString pdf = writeFile("doc.pdf", "%PDF-1.4");
  const QString text = writeFile("notes.txt", "hello");
  const QString kept = folder() + "/kept-by-other-app.png";  // named, not readable
  QByteArray gif = QByteArray("GIF89a") + QByteArray::fromHex("01000100800000000000ffffff") +
                   QByteArray::fromHex("2c0000000001000100000202440100") + ";";
  QImage picture(4, 4, QImage::Format_RGB32);
  picture.fill(Qt::yellow);

  struct Case {
    const char* name;
    QList<QUrl> urls;
    QString text;
    bool gifData;
    bool imageData;
    QStringList extensions;  // of the files returned
    bool hasMediaFiles;
  };
  const Case cases[] = {
      {"two pictures",
       {QUrl::fromLocalFile(picA), QUrl::fromLocalFile(picB)},
       {},
       false,
       false,
       {"png", "jpg"},
       true},
      {"only a pdf", {QUrl::fromLocalFile(pdf)}, {}, false, true, {}, false},
      {"picture and text file",
       {QUrl::fromLocalFile(picA), QUrl::fromLocalFile(text)},
       {},
       false,
       false,
       {"png"},
       true},
      {"words with picture data", {}, "look at this", true, true, {}, false},
      {"bare word", {}, "picture", false, true, {}, false},
      {"link with gif data", {}, "https://example.org/cat.gif", true, true, {"gif"}, false},
      {"link with picture data", {}, " https://example.org/cat.png\n", false, true, {"png"}, false},
      {"picture data alone", {}, {}, false, true, {"png"}, false},
      {"nothing", {}, {}, false, false, {}, false},
      {"unreadable picture file", {QUrl::fromLocalFile(kept)}, {}, false, false, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* data = new QMimeData;
    if (!c.urls.isEmpty()) data->setUrls(c.urls);
    if (!c.text.isEmpty()) data->setText(c.text);
    if (c.gifData) data->setData("image/gif", gif);
    if (c.imageData) data->setImageData(picture);
    const QMimeData& pasted = throughClipboard(data);
    const std::vector<QString> files = pastedMediaURLs(pasted);
    QStringList extensions;
    for (const QString& f : files) {
      EXPECT_TRUE(isTempCopy(f, QFileInfo(f).suffix())) << f.toStdString();
      EXPECT_TRUE(isUsableMediaFile(f));
      extensions << QFileInfo(f).suffix();
    }
    EXPECT_EQ(extensions, c.extensions);
    EXPECT_EQ(pasteboardHasMediaFiles(pasted), c.hasMediaFiles);
  }
}

TEST(FileDropPaste, ClipboardDataForAFile) {
  struct Case {
    const char* name;
    qint64 size;
    bool withBytes;
  };
  const Case cases[] = {
      {"limit.txt", 8'000'000, true},
      {"over.txt", 8'000'001, false},
      {"empty.txt", 0, false},
      {"small.unknownext", 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString path = writeFile(c.name, QByteArray(c.size, 'x'));
    const QMimeData& data = throughClipboard(clipboardDataForFile(path).release());
    ASSERT_EQ(data.urls().size(), 1);
    EXPECT_EQ(data.urls().front(), QUrl::fromLocalFile(path));
    EXPECT_EQ(data.hasFormat("text/plain"), c.withBytes);
    if (c.withBytes) {
      EXPECT_EQ(data.data("text/plain").size(), c.size);
    }
  }
}

}  // namespace
}  // namespace kandro::media
