#include "app/encryption/qr_reading.h"

#include <zbar.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include <QImageReader>

#include "app/client/confirmation_link.h"

namespace kandro::encryption {
namespace {

struct ScannerDeleter {
  void operator()(zbar::zbar_image_scanner_t* s) const { zbar::zbar_image_scanner_destroy(s); }
};
struct ImageDeleter {
  void operator()(zbar::zbar_image_t* i) const { zbar::zbar_image_destroy(i); }
};

struct Found {
  int top = INT_MAX;
  int bottom = INT_MIN;
  int left = INT_MAX;
  QString text;
};

// Reading order: codes that overlap the first of a row vertically belong to
// that row, rows from the top, and left to right within a row.
void sortInReadingOrder(std::vector<Found>& found) {
  std::stable_sort(found.begin(), found.end(),
                   [](const Found& a, const Found& b) { return a.top < b.top; });
  auto rowStart = found.begin();
  while (rowStart != found.end()) {
    const int rowBottom = rowStart->bottom;
    auto rowEnd = std::find_if(rowStart, found.end(),
                               [rowBottom](const Found& f) { return f.top > rowBottom; });
    std::stable_sort(rowStart, rowEnd,
                     [](const Found& a, const Found& b) { return a.left < b.left; });
    rowStart = rowEnd;
  }
}

}  // namespace

bool readableQRPictureSize(const QSize& size) {
  if (size.width() <= 0 || size.height() <= 0) return false;
  return static_cast<int64_t>(size.width()) * size.height() <= kQRMaxPixels;
}

QStringList qrPayloads(const QImage& image) {
  if (image.isNull() || !readableQRPictureSize(image.size())) return {};
  // zbar reads 8-bit grey ("Y800") rows without padding.
  const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
  const int w = grey.width();
  const int h = grey.height();
  std::vector<unsigned char> pixels(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    std::copy_n(grey.constScanLine(y), w, pixels.begin() + static_cast<ptrdiff_t>(y) * w);
  }

  std::unique_ptr<zbar::zbar_image_scanner_t, ScannerDeleter> scanner(
      zbar::zbar_image_scanner_create());
  zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, 0);
  zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
  // The bytes as encoded, not converted from a guessed character set.
  zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_BINARY, 1);

  std::unique_ptr<zbar::zbar_image_t, ImageDeleter> frame(zbar::zbar_image_create());
  zbar::zbar_image_set_format(frame.get(), zbar_fourcc('Y', '8', '0', '0'));
  zbar::zbar_image_set_size(frame.get(), static_cast<unsigned>(w), static_cast<unsigned>(h));
  // zbar does not own the rows: no cleanup handler.
  zbar::zbar_image_set_data(frame.get(), pixels.data(), pixels.size(), nullptr);
  if (zbar::zbar_scan_image(scanner.get(), frame.get()) <= 0) return {};

  std::vector<Found> found;
  for (const zbar::zbar_symbol_t* s = zbar::zbar_image_first_symbol(frame.get()); s != nullptr;
       s = zbar::zbar_symbol_next(s)) {
    if (zbar::zbar_symbol_get_type(s) != zbar::ZBAR_QRCODE) continue;
    Found one;
    one.text = QString::fromUtf8(zbar::zbar_symbol_get_data(s),
                                 static_cast<qsizetype>(zbar::zbar_symbol_get_data_length(s)));
    const unsigned points = zbar::zbar_symbol_get_loc_size(s);
    for (unsigned i = 0; i < points; ++i) {
      one.top = std::min(one.top, zbar::zbar_symbol_get_loc_y(s, i));
      one.bottom = std::max(one.bottom, zbar::zbar_symbol_get_loc_y(s, i));
      one.left = std::min(one.left, zbar::zbar_symbol_get_loc_x(s, i));
    }
    found.push_back(std::move(one));
  }
  sortInReadingOrder(found);
  QStringList texts;
  for (Found& f : found) texts.push_back(std::move(f.text));
  return texts;
}

std::optional<QString> firstConfirmationLink(const QImage& image) {
  for (const QString& text : qrPayloads(image)) {
    if (app::confirmationToken(text)) return text;
  }
  return std::nullopt;
}

std::optional<QString> firstConfirmationLinkInFile(const QString& path) {
  QImageReader reader(path);
  // A size the format reports is checked before anything is decoded; one it
  // cannot report is checked on the decoded picture.
  if (const QSize size = reader.size(); size.isValid() && !readableQRPictureSize(size)) {
    return std::nullopt;
  }
  const QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  return firstConfirmationLink(image);
}

}  // namespace kandro::encryption
