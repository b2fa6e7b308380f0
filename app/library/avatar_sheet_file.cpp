#include "app/library/avatar_sheet_file.h"

#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#include <lz4.h>

namespace kandro::library {
namespace {

uint32_t wordAt(QByteArrayView file, qsizetype index) {
  const auto* p = reinterpret_cast<const unsigned char*>(file.data()) + index * 4;
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void appendWord(QByteArray& out, uint32_t value) {
  const char bytes[4] = {char(value & 0xff), char((value >> 8) & 0xff), char((value >> 16) & 0xff),
                         char((value >> 24) & 0xff)};
  out.append(bytes, 4);
}

// a × b when it stays at or below `limit`.
std::optional<uint64_t> boundedProduct(uint64_t a, uint64_t b, uint64_t limit) {
  if (a != 0 && b > limit / a) return std::nullopt;
  return a * b;
}

}  // namespace

SheetGrid sheetGrid(int count) {
  if (count < 1) return {};
  const int cols = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count))));
  return {cols, (count + cols - 1) / cols};
}

std::vector<int> chosenFrames(int frameCount, int side) {
  const int step = frameCount >= kSheetHalvingFrames && side < kSheetFullSide ? 2 : 1;
  std::vector<int> chosen;
  for (int i = 0; i < frameCount; i += step) chosen.push_back(i);
  return chosen;
}

uint32_t delayMilliseconds(double seconds) {
  const double ms = std::round(seconds * 1000);
  if (!(ms > 0)) return 0;
  return ms >= double(UINT32_MAX) ? UINT32_MAX : static_cast<uint32_t>(ms);
}

std::optional<QByteArray> encodeSheetFile(const SheetContents& c) {
  const int count = static_cast<int>(c.delays.size());
  if (c.side < 1 || count < 2 || c.grid.cols < 1 || c.grid.rows < 1 ||
      int64_t(c.grid.cols) * c.grid.rows < count)
    return std::nullopt;
  const QImage image = c.pixels.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  if (image.width() != c.grid.cols * c.side || image.height() != c.grid.rows * c.side)
    return std::nullopt;
  const qsizetype row = qsizetype(image.width()) * 4;
  const qsizetype size = row * image.height();
  if (size > LZ4_MAX_INPUT_SIZE) return std::nullopt;
  QByteArray raw(size, Qt::Uninitialized);
  for (int y = 0; y < image.height(); ++y)
    std::memcpy(raw.data() + y * row, image.constScanLine(y), row);

  QByteArray out;
  out.append(kSheetMagic, 4);
  for (uint32_t w :
       {uint32_t(c.side), uint32_t(c.grid.cols), uint32_t(c.grid.rows), uint32_t(count)})
    appendWord(out, w);
  for (uint32_t d : c.delays) appendWord(out, d);
  const qsizetype header = out.size();
  const int bound = LZ4_compressBound(static_cast<int>(size));
  out.resize(header + bound);
  const int written =
      LZ4_compress_default(raw.constData(), out.data() + header, static_cast<int>(size), bound);
  if (written <= 0) return std::nullopt;
  out.resize(header + written);
  return out;
}

std::optional<SheetContents> decodeSheetFile(QByteArrayView file) {
  const auto length = static_cast<uint64_t>(file.size());
  if (length < 21 || std::memcmp(file.data(), kSheetMagic, 4) != 0) return std::nullopt;
  const uint32_t side = wordAt(file, 1), cols = wordAt(file, 2), rows = wordAt(file, 3),
                 count = wordAt(file, 4);
  if (side < 1 || cols < 1 || rows < 1 || count < 2) return std::nullopt;
  if (uint64_t(cols) * rows < count) return std::nullopt;
  const uint64_t headerBytes = (uint64_t(count) + kSheetHeaderWords) * 4;
  if (length <= headerBytes) return std::nullopt;

  // The grid must be a picture QImage can hold and a block LZ4 can produce.
  constexpr uint64_t kMaxBytes = LZ4_MAX_INPUT_SIZE;
  const auto width = boundedProduct(cols, side, INT_MAX / 4);
  const auto height = boundedProduct(rows, side, INT_MAX);
  if (!width || !height) return std::nullopt;
  const auto bytes = boundedProduct(*width * 4, *height, kMaxBytes);
  if (!bytes) return std::nullopt;
  const uint64_t payload = length - headerBytes;
  // A block expands at most about 255 times; a smaller payload cannot hold
  // the grid, so nothing is allocated for it.
  if (payload > uint64_t(INT_MAX) || *bytes > payload * 255 + 16) return std::nullopt;

  QImage image(static_cast<int>(*width), static_cast<int>(*height),
               QImage::Format_ARGB32_Premultiplied);
  if (image.isNull() || uint64_t(image.bytesPerLine()) != *width * 4) return std::nullopt;
  const int got =
      LZ4_decompress_safe(file.data() + headerBytes, reinterpret_cast<char*>(image.bits()),
                          static_cast<int>(payload), static_cast<int>(*bytes));
  if (got < 0 || uint64_t(got) != *bytes) return std::nullopt;

  SheetContents c;
  c.side = static_cast<int>(side);
  c.grid = {static_cast<int>(cols), static_cast<int>(rows)};
  c.delays.reserve(count);
  uint64_t sum = 0;
  for (uint32_t f = 0; f < count; ++f) {
    c.delays.push_back(wordAt(file, kSheetHeaderWords + f));
    sum += c.delays.back();
  }
  if (sum == 0) return std::nullopt;
  c.pixels = std::move(image);
  return c;
}

}  // namespace kandro::library
