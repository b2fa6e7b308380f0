#include "app/encryption/qr_code_image.h"

#include <qrencode.h>

#include <cmath>
#include <memory>

#include <QByteArray>
#include <QPainter>

namespace kandro::encryption {
namespace {

struct QRcodeDeleter {
  void operator()(QRcode* code) const { QRcode_free(code); }
};

}  // namespace

QColor qrDarkColour() {
  static const QColor dark(0x0B, 0x25, 0x47);
  return dark;
}

std::optional<QRSymbol> makeQRImage(const QString& text) {
  const QByteArray message = text.toUtf8();
  // The smallest symbol from version 3 up that holds the message; byte mode
  // for every character. The centre square is at least 7 modules wide, more
  // than level Q can correct in versions 1 and 2, whose pictures would not
  // scan.
  std::unique_ptr<QRcode, QRcodeDeleter> code(QRcode_encodeData(
      static_cast<int>(message.size()), reinterpret_cast<const unsigned char*>(message.constData()),
      kQRMinimumVersion, QR_ECLEVEL_Q));
  if (!code || code->width <= 0) return std::nullopt;

  const int width = code->width;
  const int n = width + 2 * kQRQuietZone;
  QImage image(n, n, QImage::Format_RGB32);
  image.fill(Qt::white);
  const QRgb dark = qrDarkColour().rgb();
  for (int y = 0; y < width; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y + kQRQuietZone));
    for (int x = 0; x < width; ++x) {
      // Bit 0 of each module's byte is its colour: 1 dark.
      if (code->data[y * width + x] & 1) line[x + kQRQuietZone] = dark;
    }
  }
  return QRSymbol{std::move(image), n};
}

int centrePatchModules(int n) {
  const int r = static_cast<int>(std::lround(0.24 * n));
  const int k = r | 1;
  return k < 8 ? 7 : k;
}

void paintQRCode(QPainter& painter, const QRectF& area, const QRSymbol& symbol,
                 const QImage& mark) {
  if (symbol.modules <= 0 || area.isEmpty()) return;
  const qreal side = std::min(area.width(), area.height());
  const QRectF square(area.center().x() - side / 2, area.center().y() - side / 2, side, side);

  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
  painter.drawImage(square, symbol.image);

  const int k = centrePatchModules(symbol.modules);
  const qreal box = side * k / symbol.modules;
  const qreal inner = box * (k - 2) / k;
  const QPointF centre = square.center();
  painter.fillRect(QRectF(centre.x() - box / 2, centre.y() - box / 2, box, box), Qt::white);
  if (!mark.isNull()) {
    QSizeF fitted = QSizeF(mark.size()).scaled(QSizeF(inner, inner), Qt::KeepAspectRatio);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(QRectF(centre.x() - fitted.width() / 2, centre.y() - fitted.height() / 2,
                             fitted.width(), fitted.height()),
                      mark);
  }
  painter.restore();
}

QImage renderQRCode(const QString& text, int side, const QImage& mark) {
  const std::optional<QRSymbol> symbol = makeQRImage(text);
  if (!symbol || side <= 0) return {};
  QImage picture(side, side, QImage::Format_RGB32);
  picture.fill(Qt::white);
  QPainter painter(&picture);
  paintQRCode(painter, QRectF(0, 0, side, side), *symbol, mark);
  painter.end();
  return picture;
}

}  // namespace kandro::encryption
