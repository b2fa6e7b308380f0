#include "app/encryption/qr_code_view.h"

#include <algorithm>
#include <cmath>

#include <QImageReader>
#include <QPainter>

namespace kandro::encryption {

QRCodeView::QRCodeView(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setAntialiasing(false);
  setFillColor(Qt::transparent);
}

void QRCodeView::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  symbol_ = makeQRImage(text_);
  // Implicitly one pixel per module; the screens give it a frame.
  const qreal side = symbol_ ? symbol_->modules : 0;
  setImplicitSize(side, side);
  emit textChanged();
  update();
}

QImage QRCodeView::mark(int side) {
  QImageReader reader(QStringLiteral(":/qt/qml/Kandro/Encryption/images/kandro_mark.svg"));
  if (side > 0) reader.setScaledSize(QSize(side, side));
  return reader.read();
}

void QRCodeView::paint(QPainter* painter) {
  if (!symbol_) return;
  const qreal side = std::min(width(), height());
  if (side <= 0) return;
  // The mark at the pixel size it is drawn at, so that it stays sharp.
  const int k = centrePatchModules(symbol_->modules);
  const qreal scale = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
  const int markSide = static_cast<int>(std::ceil(side * (k - 2) / symbol_->modules * scale));
  paintQRCode(*painter, QRectF(0, 0, width(), height()), *symbol_, mark(markSide));
}

}  // namespace kandro::encryption
