// `SafetyBoardPicture`: a chat's safety code as a chess position, eight rows
// of eight squares from the top left (light when row + column is even), each
// entry's piece over its square: white pieces white with a thin dark halo,
// black pieces near-black. The board's corners are rounded. Entries past the
// 64th are not drawn; squares past the end of a shorter list stay empty.
//
// Thread safety: a Qt Quick item: main thread, painted on the render thread
// by QQuickPaintedItem's rules. paintSafetyBoard() works on any thread.
#pragma once

#include <optional>
#include <vector>

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QQuickPaintedItem>
#include <QVariantList>

#include "app/encryption/safety_code.h"

class QPainter;

namespace kandro::encryption {

struct SafetyBoardColours {
  static QColor light();
  static QColor dark();
  static QColor blackPiece();
};

// Draws the board of `squares` as the largest square that fits `area`,
// centred.
void paintSafetyBoard(QPainter& painter, const QRectF& area,
                      const std::vector<std::optional<SafetySquare>>& squares);

class SafetyBoardPicture : public QQuickPaintedItem {
  Q_OBJECT
  QML_ELEMENT
  // safetySquare values (or {piece, white} objects); anything else is an
  // empty square.
  Q_PROPERTY(QVariantList squares READ squareList WRITE setSquares NOTIFY squaresChanged)

 public:
  explicit SafetyBoardPicture(QQuickItem* parent = nullptr);

  QVariantList squareList() const { return list_; }
  void setSquares(const QVariantList& squares);
  const std::vector<std::optional<SafetySquare>>& squares() const { return squares_; }

  void paint(QPainter* painter) override;

 signals:
  void squaresChanged();

 private:
  QVariantList list_;
  std::vector<std::optional<SafetySquare>> squares_;
};

}  // namespace kandro::encryption
