#include "app/library/avatar_sheet_file.h"

#include <gtest/gtest.h>

#include <QImage>

namespace kandro::library {
namespace {

SheetContents twoFrames() {
  SheetContents c;
  c.side = 4;
  c.grid = sheetGrid(2);
  c.delays = {30, 70};
  c.pixels = QImage(8, 4, QImage::Format_ARGB32_Premultiplied);
  c.pixels.fill(Qt::transparent);
  for (int y = 0; y < 4; ++y) c.pixels.setPixel(1, y, qRgba(10, 20, 30, 255));
  return c;
}

void setWord(QByteArray& file, int index, uint32_t value) {
  for (int b = 0; b < 4; ++b) file[index * 4 + b] = char((value >> (8 * b)) & 0xff);
}

TEST(SheetGrid, ColumnsAreTheRoundedUpRootAndRowsHoldTheRest) {
  struct Case {
    int count;
    SheetGrid grid;
  };
  for (const Case& c : {Case{2, {2, 1}}, Case{4, {2, 2}}, Case{5, {3, 2}}, Case{16, {4, 4}},
                        Case{30, {6, 5}}, Case{31, {6, 6}}}) {
    SCOPED_TRACE(c.count);
    EXPECT_EQ(sheetGrid(c.count), c.grid);
  }
}

TEST(SheetGrid, ManyFramesAtSmallSidesKeepEverySecondFrame) {
  EXPECT_EQ(chosenFrames(30, 64).size(), 30u);
  const auto halved = chosenFrames(31, 64);
  ASSERT_EQ(halved.size(), 16u);
  EXPECT_EQ(halved.front(), 0);
  EXPECT_EQ(halved.back(), 30);
  EXPECT_EQ(chosenFrames(31, 132).size(), 16u);
  EXPECT_EQ(chosenFrames(31, 133).size(), 31u);
}

TEST(SheetGrid, DelaysRoundHalvesAwayFromZero) {
  EXPECT_EQ(delayMilliseconds(0.02 + 0.12), 140u);  // just below 140 in binary
  EXPECT_EQ(delayMilliseconds(0.03 + 0.04), 70u);
  EXPECT_EQ(delayMilliseconds(0.0125), 13u);
  EXPECT_EQ(delayMilliseconds(0.1), 100u);
}

TEST(SheetFile, RoundTripsHeaderDelaysAndPixels) {
  const SheetContents c = twoFrames();
  const auto file = encodeSheetFile(c);
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->startsWith("ZQMA"));
  const auto back = decodeSheetFile(*file);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->side, 4);
  EXPECT_EQ(back->grid, (SheetGrid{2, 1}));
  EXPECT_EQ(back->delays, (std::vector<uint32_t>{30, 70}));
  EXPECT_EQ(back->pixels, c.pixels);
  // Memory order B, G, R, A in the decompressed grid.
  const uchar* p = back->pixels.constScanLine(0) + 4;
  EXPECT_EQ(p[0], 30);
  EXPECT_EQ(p[1], 20);
  EXPECT_EQ(p[2], 10);
  EXPECT_EQ(p[3], 255);
}

TEST(SheetFile, RejectsBrokenAndInconsistentFiles) {
  const QByteArray good = *encodeSheetFile(twoFrames());
  struct Case {
    const char* what;
    QByteArray file;
  };
  std::vector<Case> cases;
  {
    QByteArray f = good;
    setWord(f, 4, 1);
    cases.push_back({"count 1", f});
  }
  {
    QByteArray f = good;
    setWord(f, 2, 1);  // 1 × 1 cells for 2 frames
    cases.push_back({"cols × rows below count", f});
  }
  cases.push_back({"20 bytes", good.left(20)});
  cases.push_back({"header only", good.left(28)});
  {
    QByteArray f = good;
    f[0] = 'X';
    cases.push_back({"magic", f});
  }
  {
    QByteArray f = good;
    setWord(f, 5, 0);
    setWord(f, 6, 0);
    cases.push_back({"no duration", f});
  }
  cases.push_back({"payload cut", good.left(good.size() - 1)});
  {
    // Huge sizes must be refused before anything is allocated.
    QByteArray f = good;
    setWord(f, 1, 0xFFFFFFFF);
    setWord(f, 2, 0xFFFFFFFF);
    setWord(f, 3, 0xFFFFFFFF);
    cases.push_back({"sizes that overflow", f});
  }
  {
    QByteArray f = good;
    setWord(f, 4, 0xFFFFFFFF);
    setWord(f, 2, 0xFFFFFFFF);
    setWord(f, 3, 0xFFFFFFFF);
    cases.push_back({"count beyond the file", f});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(decodeSheetFile(c.file));
  }
}

TEST(SheetFile, RejectsAPayloadThatDecompressesOneByteShort) {
  // A header claiming twice the grid finds half of it.
  const SheetContents c = twoFrames();
  QByteArray doubled = *encodeSheetFile(c);
  setWord(doubled, 3, 2);
  EXPECT_FALSE(decodeSheetFile(doubled));

  // Stored LZ4 blocks (one literal run) of the grid and of the grid less its
  // last byte, behind the same header.
  const auto literalBlock = [](const QByteArray& raw) {
    QByteArray block(1, char(0xF0));
    int rest = static_cast<int>(raw.size()) - 15;
    for (; rest >= 255; rest -= 255) block.append(char(0xFF));
    block.append(char(rest));
    return block + raw;
  };
  const QByteArray header = doubled.left(28);
  QByteArray oneRow = header;
  setWord(oneRow, 3, 1);
  const QByteArray grid(reinterpret_cast<const char*>(c.pixels.constBits()),
                        c.pixels.sizeInBytes());
  EXPECT_TRUE(decodeSheetFile(oneRow + literalBlock(grid)));
  EXPECT_FALSE(decodeSheetFile(oneRow + literalBlock(grid.left(grid.size() - 1))));
}

}  // namespace
}  // namespace kandro::library
