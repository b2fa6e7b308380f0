// `QRCodeView`: a text drawn as a QR code picture with the app's mark in the
// middle (qr_code_image.h), fitted into the item as a square with hard
// module edges. A text without a symbol draws nothing and has no implicit
// size; `drawn` tells the screens so.
//
// Thread safety: a Qt Quick item: main thread, painted on the render thread
// by QQuickPaintedItem's rules (the symbol is made on the main thread).
#pragma once

#include <optional>

#include <QtQml/qqmlregistration.h>
#include <QImage>
#include <QQuickPaintedItem>
#include <QString>

#include "app/encryption/qr_code_image.h"

namespace kandro::encryption {

class QRCodeView : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
  Q_PROPERTY(bool drawn READ drawn NOTIFY textChanged)
  // The symbol's width in modules, quiet zone included; 0 when not drawn.
  Q_PROPERTY(int modules READ modules NOTIFY textChanged)

 public:
  explicit QRCodeView(QQuickItem* parent = nullptr);

  QString text() const { return text_; }
  void setText(const QString& text);
  bool drawn() const { return symbol_.has_value(); }
  int modules() const { return symbol_ ? symbol_->modules : 0; }

  void paint(QPainter* painter) override;

  // The mark in the middle of every picture, drawn `side` pixels square.
  static QImage mark(int side);

 signals:
  void textChanged();

 private:
  QString text_;
  std::optional<QRSymbol> symbol_;
};

}  // namespace kandro::encryption
