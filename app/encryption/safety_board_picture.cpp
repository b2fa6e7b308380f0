#include "app/encryption/safety_board_picture.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPainterPath>
#include <QVariantMap>

#include "app/encryption/chess_pieces.h"
#include "app/encryption/tinted_picture.h"

namespace kandro::encryption {
namespace {

constexpr int kSide = 8;
constexpr qreal kCornerRadius = 8;
constexpr qreal kPieceInset = 4;
constexpr qreal kHaloRadius = 0.8;

std::optional<SafetySquare> squareOf(const QVariant& value) {
  if (value.canConvert<SafetySquare>() && value.metaType() == QMetaType::fromType<SafetySquare>()) {
    return value.value<SafetySquare>();
  }
  if (value.metaType() == QMetaType::fromType<QVariantMap>()) {
    const QVariantMap map = value.toMap();
    if (!map.contains(QStringLiteral("piece"))) return std::nullopt;
    return SafetySquare{map.value(QStringLiteral("piece")).toInt(),
                        map.value(QStringLiteral("white")).toBool()};
  }
  return std::nullopt;
}

}  // namespace

QColor SafetyBoardColours::light() {
  static const QColor c = QColor::fromRgbF(0.93f, 0.93f, 0.82f);
  return c;
}
QColor SafetyBoardColours::dark() {
  static const QColor c = QColor::fromRgbF(0.47f, 0.58f, 0.34f);
  return c;
}
QColor SafetyBoardColours::blackPiece() { return QColor::fromRgbF(0.11f, 0.11f, 0.12f); }

void paintSafetyBoard(QPainter& painter, const QRectF& area,
                      const std::vector<std::optional<SafetySquare>>& squares) {
  const qreal side = std::min(area.width(), area.height());
  if (side <= 0) return;
  const QRectF board(area.center().x() - side / 2, area.center().y() - side / 2, side, side);
  const qreal cell = side / kSide;
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;

  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, true);
  QPainterPath clip;
  clip.addRoundedRect(board, kCornerRadius, kCornerRadius);
  painter.setClipPath(clip);
  for (int r = 0; r < kSide; ++r) {
    for (int c = 0; c < kSide; ++c) {
      const QRectF square(board.left() + c * cell, board.top() + r * cell, cell, cell);
      // Edges rounded outwards so that neighbouring squares leave no seam.
      painter.fillRect(square.adjusted(0, 0, 0.5, 0.5),
                       (r + c) % 2 == 0 ? SafetyBoardColours::light() : SafetyBoardColours::dark());
    }
  }
  const qreal pieceSide = cell - 2 * kPieceInset;
  const int pixels = static_cast<int>(std::ceil(pieceSide * ratio));
  if (pieceSide > 0 && pixels > 0) {
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    const size_t shown = std::min<size_t>(squares.size(), kSide * kSide);
    for (size_t i = 0; i < shown; ++i) {
      if (!squares[i]) continue;
      const int r = static_cast<int>(i) / kSide;
      const int c = static_cast<int>(i) % kSide;
      const QRectF target(board.left() + c * cell + kPieceInset,
                          board.top() + r * cell + kPieceInset, pieceSide, pieceSide);
      const QString path = chessPicturePath(squares[i]->piece);
      const QImage piece = TintedPicture::tinted(
          path, QSize(pixels, pixels),
          squares[i]->white ? QColor(Qt::white) : SafetyBoardColours::blackPiece());
      if (piece.isNull()) continue;
      const QSizeF size = QSizeF(piece.size()) / ratio;
      const QRectF fitted(target.center().x() - size.width() / 2,
                          target.center().y() - size.height() / 2, size.width(), size.height());
      if (squares[i]->white) {
        const QImage halo = TintedPicture::tinted(path, QSize(pixels, pixels), Qt::black);
        painter.save();
        painter.setOpacity(0.7);
        for (const QPointF shift : {QPointF(-kHaloRadius, 0), QPointF(kHaloRadius, 0),
                                    QPointF(0, -kHaloRadius), QPointF(0, kHaloRadius)}) {
          painter.drawImage(fitted.translated(shift), halo);
        }
        painter.restore();
      }
      painter.drawImage(fitted, piece);
    }
  }
  painter.restore();
}

SafetyBoardPicture::SafetyBoardPicture(QQuickItem* parent) : QQuickPaintedItem(parent) {
  setFillColor(Qt::transparent);
  setAntialiasing(true);
}

void SafetyBoardPicture::setSquares(const QVariantList& squares) {
  list_ = squares;
  squares_.clear();
  squares_.reserve(static_cast<size_t>(squares.size()));
  for (const QVariant& entry : squares) squares_.push_back(squareOf(entry));
  emit squaresChanged();
  update();
}

void SafetyBoardPicture::paint(QPainter* painter) {
  paintSafetyBoard(*painter, QRectF(0, 0, width(), height()), squares_);
}

}  // namespace kandro::encryption
