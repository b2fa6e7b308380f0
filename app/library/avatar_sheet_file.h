// The ".sheet" file of an avatar frame sheet and the grid arithmetic behind
// it.
//
// Layout (every word unsigned 32-bit little-endian): "ZQMA", side, cols, rows,
// count, then count frame delays in milliseconds, then the pixel grid as one
// raw LZ4 block. The grid is cols × side by rows × side pixels, top row first,
// 4 bytes a pixel in memory order B, G, R, A with premultiplied alpha (QImage's
// ARGB32_Premultiplied on a little-endian machine). Frame k sits in column
// k mod cols and row k div cols.
//
// The file is outside input (any program may write the cache folder): the
// reader checks every size with overflow-safe arithmetic before it allocates
// or decompresses anything.
//
// Thread safety: pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QImage>

namespace kandro::library {

inline constexpr char kSheetMagic[4] = {'Z', 'Q', 'M', 'A'};
inline constexpr int kSheetHeaderWords = 5;
// GIFs of this many frames or more keep every second frame at small sides.
inline constexpr int kSheetHalvingFrames = 31;
inline constexpr int kSheetFullSide = 133;

struct SheetGrid {
  int cols = 0;
  int rows = 0;
  bool operator==(const SheetGrid&) const = default;
};

// cols = ⌈√count⌉, rows = enough rows for count cells.
SheetGrid sheetGrid(int count);
// The source frames a sheet of `side` keeps out of `frameCount`: all of them,
// or every second one for 31 frames or more at a side of 132 or less.
std::vector<int> chosenFrames(int frameCount, int side);
// Seconds to whole milliseconds, halves away from zero.
uint32_t delayMilliseconds(double seconds);

struct SheetContents {
  int side = 0;
  SheetGrid grid;
  std::vector<uint32_t> delays;  // milliseconds, one per frame
  QImage pixels;                 // ARGB32_Premultiplied, cols × side by rows × side
};

// The file of `contents`; nothing when the picture does not match the grid or
// compression fails.
std::optional<QByteArray> encodeSheetFile(const SheetContents& contents);
// The contents of a file, or nothing when any check fails: length ≥ 21,
// magic, side, cols, rows ≥ 1, count ≥ 2, cols × rows ≥ count, a payload of at
// least one byte, a grid whose byte size fits, exact decompressed size, and a
// delay sum above zero.
std::optional<SheetContents> decodeSheetFile(QByteArrayView file);

}  // namespace kandro::library
