#include "app/library/avatar_sheet.h"

#include <future>

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "app/library/avatar_sheet_file.h"
#include "app/media/prep/gif_reencoding.h"
#include "app/media/prep/image_helpers.h"

namespace kandro::library {
namespace {

// A GIF of `delays.size()` frames, each a different solid colour.
QByteArray gifOf(const std::vector<double>& delays, QSize size = {16, 16}) {
  std::vector<media::GifFrame> frames;
  for (std::size_t i = 0; i < delays.size(); ++i) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(QColor::fromHsv(static_cast<int>(i * 37 % 360), 200, 200));
    frames.push_back({image, delays[i]});
  }
  return *media::writeGIF(frames);
}

SheetPtr loadNow(AvatarSheetStore& store, const QByteArray& data, int side) {
  std::promise<SheetPtr> got;
  store.load(data, AvatarSheetStore::name(data, side), side, [&](SheetPtr s) { got.set_value(s); });
  return got.get_future().get();
}

class AvatarSheetStoreTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  AvatarSheetStore store{dir.path() + "/avatar-sheets"};
};

TEST(AvatarSheetName, IsHexOfTheDigestAndTheSide) {
  const QByteArray data = "any bytes";
  const QString name = AvatarSheetStore::name(data, 80);
  EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}-80$").match(name).hasMatch()) << name.toStdString();
  EXPECT_NE(AvatarSheetStore::name(data, 96), name);
  EXPECT_EQ(name.left(32),
            QString::fromLatin1(
                QCryptographicHash::hash(data, QCryptographicHash::Sha256).left(16).toHex()));
}

TEST(AvatarSheetBuild, GridsFollowTheFrameCountAndSide) {
  struct Case {
    int frames;
    int side;
    int cells;
    SheetGrid grid;
  };
  for (const Case& c :
       {Case{30, 64, 30, {6, 5}}, Case{31, 64, 16, {4, 4}}, Case{31, 133, 31, {6, 6}}}) {
    SCOPED_TRACE(c.frames * 1000 + c.side);
    const auto file = AvatarSheetStore::build(gifOf(std::vector<double>(c.frames, 0.05)), c.side);
    ASSERT_TRUE(file);
    const auto contents = decodeSheetFile(*file);
    ASSERT_TRUE(contents);
    EXPECT_EQ(contents->grid, c.grid);
    EXPECT_EQ(static_cast<int>(contents->delays.size()), c.cells);
    EXPECT_EQ(contents->pixels.size(), QSize(c.grid.cols * c.side, c.grid.rows * c.side));
  }
}

TEST(AvatarSheetBuild, CellsCarryTheDelaysOfTheFramesTheyStandFor) {
  // 31 frames at a small side: every second frame, each cell with two delays.
  std::vector<double> delays;
  for (int i = 0; i < 31; ++i) delays.push_back(i % 2 == 0 ? 0.02 : 0.12);
  const auto halved = decodeSheetFile(*AvatarSheetStore::build(gifOf(delays), 64));
  ASSERT_TRUE(halved);
  EXPECT_EQ(halved->delays.front(), 140u);
  EXPECT_EQ(halved->delays.back(), 20u);  // the odd last frame alone

  // Too short or missing delays play as 100 ms; 0.02 s stays 20 ms.
  const auto plain = decodeSheetFile(*AvatarSheetStore::build(gifOf({0, 0.01, 0.02}), 96));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->delays, (std::vector<uint32_t>{100, 100, 20}));
}

TEST(AvatarSheetBuild, AWideFrameFillsTheCellHeightCentred) {
  QImage wide(32, 16, QImage::Format_ARGB32);
  wide.fill(Qt::red);
  for (int y = 0; y < 16; ++y)
    for (int x = 16; x < 32; ++x) wide.setPixel(x, y, qRgb(0, 0, 255));
  const QByteArray gif = *media::writeGIF({{wide, 0.1}, {wide, 0.1}});
  const auto contents = decodeSheetFile(*AvatarSheetStore::build(gif, 64));
  ASSERT_TRUE(contents);
  const QImage cell = contents->pixels.copy(0, 0, 64, 64);
  EXPECT_GT(qRed(cell.pixel(8, 32)), 200);
  EXPECT_GT(qBlue(cell.pixel(56, 32)), 200);
  EXPECT_EQ(qAlpha(cell.pixel(2, 2)), 255);  // the whole cell is covered
}

TEST(AvatarSheetBuild, StillsAndSingleFramesMakeNoSheet) {
  QImage still(8, 8, QImage::Format_ARGB32);
  still.fill(Qt::green);
  EXPECT_FALSE(AvatarSheetStore::build(*media::pngData(still), 96));
  EXPECT_FALSE(AvatarSheetStore::build(gifOf({0.1}), 96));
  EXPECT_FALSE(AvatarSheetStore::build("not a picture", 96));
}

TEST(AvatarSheet, WindowsAndKeyTimesOfTwoFrames) {
  const SheetPtr sheet = AvatarSheet::fromFile(*AvatarSheetStore::build(gifOf({0.05, 0.15}), 96));
  ASSERT_TRUE(sheet);
  ASSERT_EQ(sheet->windows.size(), 3u);
  EXPECT_EQ(sheet->windows[0], QRectF(0, 0, 0.5, 1));
  EXPECT_EQ(sheet->windows[1], QRectF(0.5, 0, 0.5, 1));
  EXPECT_EQ(sheet->windows[2], sheet->windows[1]);
  EXPECT_EQ(sheet->times, (std::vector<double>{0, 0.25, 1}));
  EXPECT_DOUBLE_EQ(sheet->duration, 0.2);
  EXPECT_EQ(sheet->bytes, 96 * 192 * 4);
  EXPECT_TRUE(sheet->animates());
  EXPECT_EQ(sheet->frameAt(0.01), 0);
  EXPECT_EQ(sheet->frameAt(0.06), 1);
  EXPECT_EQ(sheet->frameAt(0.21), 0);  // the cycle repeats
}

TEST(AvatarSheet, BottomLeftWindowsBecomeTopLeftPixelRectangles) {
  // 3 frames: a 2 × 2 grid; frame 2 is the bottom-left cell.
  const SheetPtr sheet =
      AvatarSheet::fromFile(*AvatarSheetStore::build(gifOf({0.1, 0.1, 0.1}), 96));
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->windows[0], QRectF(0, 0.5, 0.5, 0.5));
  EXPECT_EQ(sheet->windows[2], QRectF(0, 0, 0.5, 0.5));
  EXPECT_EQ(sheet->pixelRect(0), QRectF(0, 0, 96, 96));
  EXPECT_EQ(sheet->pixelRect(2), QRectF(0, 96, 96, 96));
}

TEST_F(AvatarSheetStoreTest, StillOfAnyPictureAtTwiceTheSide) {
  QImage big(400, 200, QImage::Format_ARGB32);
  big.fill(Qt::blue);
  std::promise<std::optional<QImage>> got;
  const QByteArray png = *media::pngData(big);
  store.still(png, AvatarSheetStore::name(png, 96), 96, [&](auto still) { got.set_value(still); });
  const auto still = got.get_future().get();
  ASSERT_TRUE(still);
  EXPECT_EQ(still->size(), QSize(192, 96));
  EXPECT_TRUE(store.cachedStill(AvatarSheetStore::name(png, 96)));
}

TEST_F(AvatarSheetStoreTest, ThreeLoadsMakeOneBuildAndShareTheSheet) {
  const QByteArray gif = gifOf({0.1, 0.1, 0.1, 0.1});
  const QString name = AvatarSheetStore::name(gif, 96);
  std::vector<std::promise<SheetPtr>> got(3);
  for (auto& p : got) store.load(gif, name, 96, [&p](SheetPtr s) { p.set_value(s); });
  std::vector<SheetPtr> sheets;
  for (auto& p : got) sheets.push_back(p.get_future().get());
  ASSERT_TRUE(sheets[0]);
  EXPECT_EQ(sheets[1], sheets[0]);
  EXPECT_EQ(sheets[2], sheets[0]);
  EXPECT_EQ(store.buildsStarted(), 1);
  EXPECT_EQ(QDir(store.folder()).entryList(QDir::Files), QStringList{name + ".sheet"});
  EXPECT_EQ(loadNow(store, gif, 96), sheets[0]);  // from memory
  EXPECT_EQ(store.buildsStarted(), 1);

  // Another store over the same folder reads the file, building nothing.
  AvatarSheetStore again(store.folder());
  EXPECT_TRUE(loadNow(again, gif, 96));
  EXPECT_EQ(again.buildsStarted(), 0);
}

TEST_F(AvatarSheetStoreTest, AStillPictureGivesNoSheetAndNoFile) {
  const QByteArray gif = gifOf({0.1});
  EXPECT_FALSE(loadNow(store, gif, 96));
  EXPECT_FALSE(loadNow(store, gif, 96));
  EXPECT_EQ(store.buildsStarted(), 2);  // a failed build is not remembered
  EXPECT_TRUE(QDir(store.folder()).entryList(QDir::Files).isEmpty());
}

TEST_F(AvatarSheetStoreTest, ABrokenFileIsRebuiltAndOverwritten) {
  const QByteArray gif = gifOf({0.1, 0.2});
  const QString path = store.fileOf(AvatarSheetStore::name(gif, 96));
  QDir().mkpath(store.folder());
  QFile broken(path);
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("ZQMA and not much else");
  broken.close();
  EXPECT_TRUE(loadNow(store, gif, 96));
  EXPECT_EQ(store.buildsStarted(), 1);
  QFile rebuilt(path);
  ASSERT_TRUE(rebuilt.open(QIODevice::ReadOnly));
  EXPECT_TRUE(decodeSheetFile(rebuilt.readAll()));
}

TEST_F(AvatarSheetStoreTest, TrimRemovesTheLeastRecentlyUsedFirst) {
  QDir().mkpath(store.folder());
  const QDateTime now = QDateTime::currentDateTimeUtc();
  // Four files of 100 bytes, "a" oldest; "c" is then read (touched).
  for (int i = 0; i < 4; ++i) {
    QFile f(store.folder() + "/" + QChar('a' + i));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(100, 'x'));
    f.flush();
    f.setFileTime(now.addSecs(-1000 + i * 10), QFileDevice::FileModificationTime);
  }
  {
    QFile c(store.folder() + "/c");
    ASSERT_TRUE(c.open(QIODevice::ReadWrite));
    c.setFileTime(now, QFileDevice::FileModificationTime);
  }
  store.trim(250);
  EXPECT_EQ(QDir(store.folder()).entryList(QDir::Files, QDir::Name), (QStringList{"c", "d"}));
  store.trim(250);  // already within the bound
  EXPECT_EQ(QDir(store.folder()).entryList(QDir::Files).size(), 2);
}

TEST_F(AvatarSheetStoreTest, ReadingAFileTouchesIt) {
  const QByteArray gif = gifOf({0.1, 0.2});
  ASSERT_TRUE(loadNow(store, gif, 96));
  const QString path = store.fileOf(AvatarSheetStore::name(gif, 96));
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.setFileTime(QDateTime::currentDateTimeUtc().addDays(-3), QFileDevice::FileModificationTime);
  }
  AvatarSheetStore fresh(store.folder());
  ASSERT_TRUE(loadNow(fresh, gif, 96));
  EXPECT_GT(QFileInfo(path).lastModified(), QDateTime::currentDateTimeUtc().addSecs(-60));
}

}  // namespace
}  // namespace kandro::library
